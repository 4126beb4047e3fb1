#!/bin/sh
# The host program on a stream that declares 16384x16384 frames (about 400 MB each), run under
# an address-space limit below that: it must name the problem in its one error line and exit 1,
# as for any other bad frame, instead of dying of the failed allocation.
#   large_frame_under_memory_limit.sh HOST_PROGRAM
set -u
host=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
rc=0
(
  ulimit -v 400000
  printf 'YUV4MPEG2 W16384 H16384 F30:1 Ip C420\nFRAME\nsome frame data' | "$host" - >/dev/null 2>"$err"
) || rc=$?
want='error: frame 0: not enough memory for a 16384x16384 frame'
if [ "$rc" -ne 1 ] || [ "$(cat "$err")" != "$want" ]; then
  echo "exit status $rc (want 1), standard error:"
  cat "$err"
  echo "(want: $want)"
  exit 1
fi
