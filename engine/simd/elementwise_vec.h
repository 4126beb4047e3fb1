// Register traits of the element-wise kernels: one struct per instruction set with the same
// operations, so that one loop template serves both widths. Internal linkage only (anonymous
// namespace); the 256-bit traits exist only in files compiled with AVX (VecAvx) or with AVX2
// and FMA (VecAvx2).
#pragma once

#include <emmintrin.h>
#if defined(__AVX__)
#include <immintrin.h>
#endif

#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {
namespace {

struct VecSse {
    using Reg = __m128;
    static constexpr int W = 4;
    static Reg load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, Reg v) { _mm_storeu_ps(p, v); }
    static Reg set1(float v) { return _mm_set1_ps(v); }
    static Reg zero() { return _mm_setzero_ps(); }
    static Reg add(Reg a, Reg b) { return _mm_add_ps(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm_sub_ps(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm_mul_ps(a, b); }
    static Reg min(Reg a, Reg b) { return _mm_min_ps(a, b); }  // a < b ? a : b
    static Reg max(Reg a, Reg b) { return _mm_max_ps(a, b); }  // a > b ? a : b
    static Reg madd(Reg a, Reg b, Reg c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static Reg rcp(Reg a) { return _mm_rcp_ps(a); }
    static Reg post(const PostOp& op, Reg v) { return postOpSse(op, v); }
};

#if defined(__AVX__)
// 256-bit float operations that AVX alone has.
struct VecAvx {
    using Reg = __m256;
    static constexpr int W = 8;
    static Reg load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
    static Reg set1(float v) { return _mm256_set1_ps(v); }
    static Reg zero() { return _mm256_setzero_ps(); }
    static Reg add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm256_sub_ps(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
    static Reg min(Reg a, Reg b) { return _mm256_min_ps(a, b); }
    static Reg max(Reg a, Reg b) { return _mm256_max_ps(a, b); }
    static Reg rcp(Reg a) { return _mm256_rcp_ps(a); }
};
#endif

#if defined(__AVX2__) && defined(__FMA__)
// With FMA: one rounding for multiply-add, and the fused epilogue.
struct VecAvx2 : VecAvx {
    static Reg madd(Reg a, Reg b, Reg c) { return _mm256_fmadd_ps(a, b, c); }
    static Reg post(const PostOp& op, Reg v) { return postOpAvx2(op, v); }
};
#endif

}  // namespace
}  // namespace simd
}  // namespace VexaMobile
