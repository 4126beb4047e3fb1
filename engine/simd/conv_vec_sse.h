// 128-bit vector operations of the convolution kernels (SSE2, multiply then add), in the form
// the free templates of conv_blocked.h expect. Baseline files only.
#pragma once

#include <emmintrin.h>

#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {
namespace convsse {

struct Ops {
    using Reg = __m128;
    static constexpr int W = 4;

    static __m128 load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, __m128 v) { _mm_storeu_ps(p, v); }
    static __m128 zero() { return _mm_setzero_ps(); }
    static __m128 broadcast(const float* p) { return _mm_set1_ps(*p); }
    static __m128 madd(__m128 acc, __m128 x, __m128 w) { return _mm_add_ps(acc, _mm_mul_ps(x, w)); }
    static __m128 apply(__m128 x, const PostOp& p) { return postOpSse(p, x); }
};

}  // namespace convsse
}  // namespace simd
}  // namespace VexaMobile
