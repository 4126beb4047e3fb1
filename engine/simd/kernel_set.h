// The choice every simd forward makes between its 128-bit kernels and its wider set.
#pragma once

#include "engine/run_env.h"

namespace VexaMobile {
namespace simd {

// Whether a forward runs its wider kernel set: never in the run environment's halfPrecisionMode
// (the 128-bit set serves it then), otherwise when the processor offers the set (`offered`, read
// from the CpuInfo predicates on every call).
inline bool useWideKernels(const core::RunEnv* env, bool offered) {
    return !(env && env->halfPrecisionMode) && offered;
}

}  // namespace simd
}  // namespace VexaMobile
