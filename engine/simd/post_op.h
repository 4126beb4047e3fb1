// The fused-activation epilogue shared by every producer kernel (convolution, depthwise,
// grouped, gemm, binary Add ...).
//
// A producer layer lists the activation layers that follow it in `fusedActivations`. A kernel
// that can apply an activation while storing its output looks at the FIRST entry only, accepts
// it when it is a simd::Activation (or a class derived from it) whose kind lies in the kernel's
// accepted set, marks it `fusedByProducer` (so Net::run skips it) and applies the epilogue to
// every accumulator before the store. A kind it does not accept is left untouched and runs as
// an ordinary layer afterwards.
//
// API
//   struct PostOp { kind, cap, alpha }       kind 0 none, 1 Relu, 2 BoundedRelu (cap),
//                                            6 LeakyRelu (alpha); a plain struct that can be
//                                            passed into any instruction-set kernel.
//   PostOpKindsSimd                          accepted set of the simd kernels: {1, 2, 6}
//   PostOpKindsReluOnly                      accepted set of the x86 fast paths: {1}
//   PostOp acceptPostOp(Layer& producer, unsigned acceptedKinds)
//                                            baseline code, call from the forward (dispatch)
//                                            side, once per call, before the kernel runs; the
//                                            returned kind is 0 when nothing was accepted.
//                                            Sets fusedByProducer on acceptance.
//   float  postOpScalar(const PostOp&, float x)      scalar form (tails of any kernel)
//   __m128 postOpSse(const PostOp&, __m128 x)        SSE2, multiply then add for kind 6
//   __m256 postOpAvx2(const PostOp&, __m256 x)       only in files built with AVX2+FMA
//                                                    (*_avx2.cpp): one fused multiply-add
//                                                    for kind 6
//   simd::avx2::postOp8 / postOp8x4 / postOp16 / postOp16x4
//                                            out-of-line, in place on floats in memory:
//                                            one 8-float vector, four 8-float vectors, one
//                                            16-float pair, four 16-float pairs. Built with
//                                            AVX2+FMA: call only when hasAvx2Fma() holds
//                                            (normally from another *_avx2.cpp kernel). The
//                                            simd::Activation::applyPostOp* members forward
//                                            to these.
//
// Formulas per float x (NaN-safe forms: a NaN accumulator gives 0 for kinds 1 and 6 and
// min(0, cap) for kind 2):
//   kind 1: x > 0 ? x : 0
//   kind 2: m = (x > 0 ? x : 0); m < cap ? m : cap
//   kind 6: (x > 0 ? x : 0) + alpha * (x < 0 ? x : 0)
//   others: x unchanged
//
// The inline helpers below have internal linkage (static inline), so a copy compiled into an
// instruction-set object can never be merged with a baseline copy.
#pragma once

#include <cstdint>
#include <emmintrin.h>
#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

namespace VexaMobile {

class Layer;

namespace simd {

struct PostOp {
    int32_t kind = 0;  // 0 none, 1 Relu, 2 BoundedRelu, 6 LeakyRelu
    float cap = 0.0f;
    float alpha = 0.0f;
};

constexpr unsigned PostOpKindsSimd = (1u << 1) | (1u << 2) | (1u << 6);
constexpr unsigned PostOpKindsReluOnly = 1u << 1;

// Takes the first fused activation of `producer`; when it is a simd::Activation whose kind is a
// member of `acceptedKinds` (bit k set for kind k), marks it fusedByProducer and returns its
// epilogue. Otherwise returns kind 0 and changes nothing.
PostOp acceptPostOp(Layer& producer, unsigned acceptedKinds);

static inline float postOpScalar(const PostOp& op, float x) {
    switch (op.kind) {
    case 1:
        return x > 0.0f ? x : 0.0f;
    case 2: {
        const float m = x > 0.0f ? x : 0.0f;
        return m < op.cap ? m : op.cap;
    }
    case 6: {
        const float pos = x > 0.0f ? x : 0.0f;
        const float neg = x < 0.0f ? x : 0.0f;
        return pos + op.alpha * neg;
    }
    default:
        return x;
    }
}

static inline __m128 postOpSse(const PostOp& op, __m128 x) {
    const __m128 zero = _mm_setzero_ps();
    switch (op.kind) {
    case 1:
        return _mm_and_ps(x, _mm_cmpgt_ps(x, zero));
    case 2:
        return _mm_min_ps(_mm_and_ps(x, _mm_cmpgt_ps(x, zero)), _mm_set1_ps(op.cap));
    case 6: {
        const __m128 pos = _mm_and_ps(x, _mm_cmpgt_ps(x, zero));
        const __m128 neg = _mm_and_ps(x, _mm_cmplt_ps(x, zero));
        return _mm_add_ps(pos, _mm_mul_ps(_mm_set1_ps(op.alpha), neg));
    }
    default:
        return x;
    }
}

#if defined(__AVX2__) && defined(__FMA__)
static inline __m256 postOpAvx2(const PostOp& op, __m256 x) {
    const __m256 zero = _mm256_setzero_ps();
    switch (op.kind) {
    case 1:
        return _mm256_and_ps(x, _mm256_cmp_ps(x, zero, _CMP_GT_OQ));
    case 2:
        return _mm256_min_ps(_mm256_and_ps(x, _mm256_cmp_ps(x, zero, _CMP_GT_OQ)),
                             _mm256_set1_ps(op.cap));
    case 6: {
        const __m256 pos = _mm256_and_ps(x, _mm256_cmp_ps(x, zero, _CMP_GT_OQ));
        const __m256 neg = _mm256_and_ps(x, _mm256_cmp_ps(x, zero, _CMP_LT_OQ));
        return _mm256_fmadd_ps(_mm256_set1_ps(op.alpha), neg, pos);
    }
    default:
        return x;
    }
}
#endif

// In place on floats in memory, AVX2+FMA (defined in activation_avx2.cpp).
namespace avx2 {
void postOp8(const PostOp& op, float* p);
void postOp8x4(const PostOp& op, float* p0, float* p1, float* p2, float* p3);
void postOp16(const PostOp& op, float* p);
void postOp16x4(const PostOp& op, float* p0, float* p1, float* p2, float* p3);
}  // namespace avx2

}  // namespace simd
}  // namespace VexaMobile
