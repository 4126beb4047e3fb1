#!/usr/bin/env bash
# Checks a build tree: no baseline object holds a VEX- or EVEX-encoded instruction, and no
# instruction-set object defines a weak (inline or template) symbol that a baseline object
# defines too, which the linker could otherwise pick for baseline callers.
set -euo pipefail
build=${1:-build}
isa='_(ssse3|sse41|avx|avxfma|avx2|f16c)\.cpp\.o$'
mapfile -t objects < <(find "$build" -path '*/CMakeFiles/*' -name '*.o' | grep -v -E '/CMakeFiles/(CMake|[^/]*CompilerId)' | sort)
[ ${#objects[@]} -gt 0 ] || { echo "no objects under $build"; exit 1; }
bad=0
weak_isa=$(mktemp) weak_base=$(mktemp)
trap 'rm -f "$weak_isa" "$weak_base"' EXIT
for o in "${objects[@]}"; do
  if [[ $o =~ $isa ]]; then
    nm --defined-only "$o" | awk '$2 ~ /^[WVu]$/ {print $3}' >> "$weak_isa"
    continue
  fi
  nm --defined-only "$o" | awk '$2 ~ /^[WVu]$/ {print $3}' >> "$weak_base"
  # VEX/EVEX instructions disassemble as v-mnemonics (VMX's vm*/verr/verw aside) or mask ops.
  hits=$(objdump -d --no-show-raw-insn "$o" | awk -F'\t' 'NF>=2 {print $2}' |
         grep -E '^(v[a-z0-9]+|k(mov|and|or|xor|not|add|shift|test|unpck)[a-z]*)\b' |
         grep -v -E '^(verr|verw|vm(call|launch|resume|xon|xoff|read|write|clear|ptrld|ptrst|func|load|save|run|mcall))\b' | head -3 || true)
  if [ -n "$hits" ]; then
    echo "baseline object with VEX/EVEX code: $o"
    echo "$hits" | sed 's/^/    /'
    bad=1
  fi
done
shared=$(sort -u "$weak_isa" | comm -12 - <(sort -u "$weak_base") | head -20)
if [ -n "$shared" ]; then
  echo "weak symbols defined by both instruction-set and baseline objects:"
  echo "$shared" | c++filt | sed 's/^/    /'
  bad=1
fi
[ $bad -eq 0 ] && echo "baseline check: ${#objects[@]} objects, no VEX/EVEX code in baseline objects"
exit $bad
