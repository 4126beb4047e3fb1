#!/usr/bin/env bash
# Runs the kernel, network and classifier tests and the host program on its built-in clip under
# emulated older processors (qemu user mode). An instruction a model lacks stops the program,
# so a kernel chosen wrongly for a processor cannot hide.
#   tools/run-under-cpu-models.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
bin=$build/bin
command -v qemu-x86_64 >/dev/null || { echo "qemu-x86_64 is not installed"; exit 1; }
models=(qemu64 Conroe Nehalem SandyBridge Haswell)
status=0
for model in "${models[@]}"; do
  echo "== processor model $model"
  for t in test_engine test_kernels test_model test_image test_extension; do
    [ -x "$bin/$t" ] || continue
    # The full sweeps run natively; under emulation each family runs its level-dependent cases.
    if ! qemu-x86_64 -cpu "$model" "$bin/$t" --gtest_brief=1 ${QEMU_GTEST_FILTER:+--gtest_filter=$QEMU_GTEST_FILTER} \
         2> >(grep -v "TCG doesn't support" >&2); then
      echo "FAILED: $t under $model"
      status=1
    fi
  done
  if ! qemu-x86_64 -cpu "$model" "$bin/content-inspect-host" 2> >(grep -v "TCG doesn't support" >&2); then
    echo "FAILED: content-inspect-host under $model"
    status=1
  fi
done
exit $status
