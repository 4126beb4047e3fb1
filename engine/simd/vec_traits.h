// Register traits of the vector kernels, one struct per instruction set with the same operations,
// so that one loop template serves every width: the convolution, depthwise and grouped kernels,
// pooling, concatenation, the element-wise binary operations and the activations.
//
// Internal linkage only (anonymous namespace): every file that instantiates a template with one
// of these gets its own copy, so a 256-bit instantiation never meets a baseline one at link time.
// The 256-bit traits exist only in files compiled with AVX (VecAvx) or with AVX2 and FMA
// (VecAvx2).
//
// Operations: Reg (register type) and W (floats per register); load, store (unaligned); set1,
// broadcast (one float from memory), zero; add, sub, mul; min(a, b) = a < b ? a : b and
// max(a, b) = a > b ? a : b; rcp (the estimate); madd(a, b, c) = a*b + c and
// accumulate(acc, x, w) = acc + x*w, each one fused multiply-add in VecAvx2 and a multiply then
// an add (in the order written) in VecSse; post, the fused-activation epilogue of post_op.h.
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
    static Reg broadcast(const float* p) { return _mm_set1_ps(*p); }
    static Reg zero() { return _mm_setzero_ps(); }
    static Reg add(Reg a, Reg b) { return _mm_add_ps(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm_sub_ps(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm_mul_ps(a, b); }
    static Reg min(Reg a, Reg b) { return _mm_min_ps(a, b); }  // a < b ? a : b
    static Reg max(Reg a, Reg b) { return _mm_max_ps(a, b); }  // a > b ? a : b
    static Reg madd(Reg a, Reg b, Reg c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static Reg accumulate(Reg acc, Reg x, Reg w) { return _mm_add_ps(acc, _mm_mul_ps(x, w)); }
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
    static Reg broadcast(const float* p) { return _mm256_broadcast_ss(p); }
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
    static Reg accumulate(Reg acc, Reg x, Reg w) { return _mm256_fmadd_ps(x, w, acc); }
    static Reg post(const PostOp& op, Reg v) { return postOpAvx2(op, v); }
};
#endif

}  // namespace
}  // namespace simd
}  // namespace VexaMobile
