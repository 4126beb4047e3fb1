// Sigmoid and swish with AVX2 and FMA: two 8-float vectors per step, then one.
#include "engine/impl_x86/x86_activation_kernels.h"
#include "engine/simd/activation_vec.h"

namespace VexaMobile {
namespace x86 {

void sigmoidSwishAvx2(const float* src, float* dst, int64_t n, bool swish) {
    simd::sigmoidSwishLoop<simd::VecAvx2, 2, true>(src, dst, n, swish, simd::expCephesAvx2);
}

}  // namespace x86
}  // namespace VexaMobile
