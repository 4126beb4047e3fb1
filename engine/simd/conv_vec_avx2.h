// 256-bit vector operations of the convolution kernels (AVX2 with fused multiply-add), in the
// form the free templates of conv_blocked.h expect. Include only from *_avx2.cpp files.
#pragma once

#if !defined(__AVX2__) || !defined(__FMA__)
#error "conv_vec_avx2.h belongs to files built with AVX2 and FMA"
#endif

#include <immintrin.h>

#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {
namespace avx2 {

struct ConvOps {
    using Reg = __m256;
    static constexpr int W = 8;

    static __m256 load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
    static __m256 zero() { return _mm256_setzero_ps(); }
    static __m256 broadcast(const float* p) { return _mm256_broadcast_ss(p); }
    static __m256 madd(__m256 acc, __m256 x, __m256 w) { return _mm256_fmadd_ps(x, w, acc); }
    static __m256 apply(__m256 x, const PostOp& p) { return postOpAvx2(p, x); }
};

}  // namespace avx2
}  // namespace simd
}  // namespace VexaMobile
