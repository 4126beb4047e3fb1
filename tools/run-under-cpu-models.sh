#!/usr/bin/env bash
# Runs the engine, kernel, network, image, classifier and extension tests and the host program on
# its built-in clip under emulated older processors (qemu user mode). An instruction a model lacks
# stops the program with SIGILL, so a kernel chosen wrongly for a processor cannot hide.
#   tools/run-under-cpu-models.sh BUILD_DIR
#
# Models: qemu64 (SSE2 and SSE3 only, no SSSE3), Conroe (SSSE3), Nehalem (SSE4.1), SandyBridge
# (AVX without FMA, F16C or AVX2) and Haswell (AVX2, FMA, F16C). For each model the log shows the
# kernel sets the engine and the image module chose (the tests CpuInfo.ReportsTheKernelSetsInUse
# and ImageRowSet.ReportsTheRowSetInUse print them) and the host program's scores.
#
# The host's per-frame scores under every model must agree with a native run of the same build
# within an absolute 1e-4 per score. The 128-bit kernels multiply and then add, the 256-bit ones
# use fused multiply-add, and the binary16 weights are widened in hardware or in software; between
# processor levels the scores move by a few 1e-6, so 1e-4 leaves ample room while any wrong kernel
# (a missed tail, a wrong block) moves them by far more.
#
# Left out under emulation, because they only repeat deterministic arithmetic already proven by
# the native and sanitizer runs and would take a good part of the time here:
#   *ConvertRowsYuvExhaustive*  every one of the 2^24 YUV triples through each conversion row
#                               (ConvertRowsYuvWidths still runs every row, SSSE3 ones included).
# The sweep over every binary16 pattern (NumericHalfLevels.HalfToFloatEveryPattern) is cheap and
# stays. Tests of forced processor levels the model cannot execute are left out by the test
# programs themselves.
#
# Environment: QEMU_GTEST_FILTER (a gtest filter for every test program, combined with the
# exclusions above), QEMU_JOBS (programs run at once, default: the number of processors),
# QEMU_TIMEOUT (seconds per program, default 1200).
set -euo pipefail
build=${1:-build}
bin=$build/bin
command -v qemu-x86_64 >/dev/null || { echo "qemu-x86_64 is not installed"; exit 1; }
[ -x "$bin/content-inspect-host" ] || { echo "no $bin/content-inspect-host: build first"; exit 1; }

models=(qemu64 Conroe Nehalem SandyBridge Haswell)
# Longest first, so that the parallel runs end close together.
programs=(test_kernels test_model test_image test_extension content-inspect-host test_engine test_classifier)
tolerance=1e-4
excluded='*ConvertRowsYuvExhaustive*'
filter=${QEMU_GTEST_FILTER:-*}
case $filter in
  *-*) filter="$filter:$excluded" ;;
  *) filter="$filter-$excluded" ;;
esac
jobs=${QEMU_JOBS:-$(nproc)}
limit=${QEMU_TIMEOUT:-1200}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One program under one model; output and "exit-status seconds" go to files of their own.
run_one() {
  local model=$1 prog=$2 start=$SECONDS rc=0
  local args=(--gtest_brief=1 "--gtest_filter=$filter")
  [ "$prog" = content-inspect-host ] && args=()
  timeout "$limit" qemu-x86_64 -cpu "$model" "$bin/$prog" "${args[@]}" >"$logs/$model.$prog.log" 2>&1 || rc=$?
  echo "$rc $((SECONDS - start))" >"$logs/$model.$prog.rc"
}

# A program's output without qemu's notes on features it does not emulate, and with gtest's
# skip notices folded into one count per reason.
tidy() {
  awk '/TCG doesn.t support/ { next }
       /: Skipped$/ { skipping = 1; next }
       skipping { skipping = 0; if (!($0 in skips)) order[n++] = $0; skips[$0]++; next }
       { print }
       END { for (i = 0; i < n; i++) printf "(skipped %d: %s)\n", skips[order[i]], order[i] }' "$1"
}

# Compares the "frame N: true a b c" lines of a model's host run with the native run; prints the
# largest difference and fails when a frame is missing, failed or differs by more than tolerance.
compare_scores() {
  awk -v tol="$tolerance" '
    function abs(x) { return x < 0 ? -x : x }
    $1 == "frame" && FNR == NR { native[$2] = $4 " " $5 " " $6; nframes++; next }
    $1 == "frame" {
      seen++
      if ($3 != "true") { print "  frame " $2 " failed"; bad = 1; next }
      if (!($2 in native)) { print "  frame " $2 " is not in the native run"; bad = 1; next }
      split(native[$2], want, " ")
      for (i = 1; i <= 3; i++) {
        d = abs($(i + 3) - want[i])
        if (d > worst) worst = d
        if (d > tol) { printf "  frame %s score %d: %s, native %s\n", $2, i, $(i + 3), want[i]; bad = 1 }
      }
    }
    END {
      if (nframes == 0 || seen != nframes) { printf "  %d frames scored, the native run scored %d\n", seen, nframes; bad = 1 }
      printf "host scores: %d frames, largest difference from the native run %.3g (tolerance %s)%s\n",
             seen, worst, tol, bad ? ": MISMATCH" : ""
      exit bad
    }' "$logs/native.host.log" "$1"
}

echo "== native host run (reference scores)"
"$bin/content-inspect-host" >"$logs/native.host.log" 2>&1 || { cat "$logs/native.host.log"; echo "FAILED: native host run"; exit 1; }
grep '^frame ' "$logs/native.host.log"

echo "== ${#models[@]} processor models, ${#programs[@]} programs each, $jobs at a time (filter $filter)"
started=$SECONDS
running=0
for prog in "${programs[@]}"; do
  [ -x "$bin/$prog" ] || { echo "missing: $bin/$prog"; exit 1; }
  for model in "${models[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    run_one "$model" "$prog" &
    running=$((running + 1))
  done
done
wait || true
elapsed=$((SECONDS - started))

status=0
summary=()
for model in "${models[@]}"; do
  echo
  echo "== processor model $model"
  for prog in "${programs[@]}"; do
    read -r rc secs <"$logs/$model.$prog.rc"
    echo "-- $prog under $model: exit $rc, ${secs}s"
    tidy "$logs/$model.$prog.log"
    if [ "$rc" -ne 0 ]; then
      case $rc in
        132) why="illegal instruction" ;;
        124) why="timed out after ${limit}s" ;;
        *) why="exit status $rc" ;;
      esac
      echo "FAILED: $prog under $model ($why)"
      status=1
    fi
  done
  engine=$(grep -m1 '^processor "' "$logs/$model.test_engine.log" || true)
  rows=$(grep -m1 '^image rows: ' "$logs/$model.test_image.log" || true)
  if [ -z "$engine" ] || [ -z "$rows" ]; then
    echo "FAILED: the kernel sets under $model were not reported"
    status=1
  fi
  if ! scores=$(compare_scores "$logs/$model.content-inspect-host.log"); then
    status=1
  fi
  echo "$scores"
  summary+=("$model: ${engine#processor }; ${rows:-image rows not reported}; ${scores##*$'\n'}")
done

echo
echo "== summary (emulated runs took ${elapsed}s)"
printf '%s\n' "${summary[@]}"
[ "$status" -eq 0 ] && echo "all processor models passed" || echo "FAILED under at least one processor model"
exit $status
