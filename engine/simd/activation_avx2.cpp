// The 256-bit activation kernels (AVX2 with fused multiply-add) and the fused epilogue members.
#include "engine/simd/activation.h"
#include "engine/simd/activation_vec.h"
#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {

// Values that do not fill a whole vector step go through the scalar formulas, so the tail of a
// sigmoid uses expf and an exact division.
void activationAvx2(const ActivationArgs& args) { activationKernel<VecAvx2>(args, expCephesAvx2); }

// With n = 20, elements 0 to 15 are written and dst[16] to dst[19] stay as they were.
void expVectorAvx2(const float* src, float* dst, int64_t n) {
    for (int64_t i = 0; i + 8 <= n; i += 8)
        _mm256_storeu_ps(dst + i, expCephesAvx2(_mm256_loadu_ps(src + i)));
}

// The PostOp is filled from the layer's fields on each call, so a changed cap or alpha applies
// from the next call on.
void Activation::applyPostOp4(float* p0, float* p1, float* p2, float* p3) const {
    const PostOp op{activationType, cap, alpha};
    avx2::postOp8x4(op, p0, p1, p2, p3);
}

void Activation::applyPostOp1(float* p) const {
    const PostOp op{activationType, cap, alpha};
    avx2::postOp8(op, p);
}

void Activation::applyPostOp4x2(float* p0, float* p1, float* p2, float* p3) const {
    const PostOp op{activationType, cap, alpha};
    avx2::postOp16x4(op, p0, p1, p2, p3);
}

void Activation::applyPostOp1x2(float* p) const {
    const PostOp op{activationType, cap, alpha};
    avx2::postOp16(op, p);
}

}  // namespace simd
}  // namespace VexaMobile
