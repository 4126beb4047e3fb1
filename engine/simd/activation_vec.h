// Vector building blocks of the activation kernels: the scalar formulas of the remainders, the
// Cephes exponential in its SSE2 and AVX2+FMA variants and the element loops (the register
// traits are those of vec_traits.h, which also brings the intrinsics). Everything here has
// internal linkage (anonymous namespace), so the copy that an instruction-set file compiles never
// meets a baseline copy at link time. The AVX2 parts exist only in files compiled with AVX2 and
// FMA.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/simd/activation_kernels.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {
namespace {

// Constants of the Cephes single-precision exponential.
constexpr float kExpHi = 88.3762589f;
constexpr float kExpLo = -88.3762589f;
constexpr float kLog2e = 1.44269502f;
constexpr float kExpC1 = 0.693359375f;
constexpr float kExpC2 = -2.12194442e-4f;
constexpr float kNegLn2 = -0.693147182f;
constexpr float kExpP0 = 1.98756912e-4f;
constexpr float kExpP1 = 1.39819994e-3f;
constexpr float kExpP2 = 8.33345205e-3f;
constexpr float kExpP3 = 4.16657962e-2f;
constexpr float kExpP4 = 1.66666657e-1f;
constexpr float kExpP5 = 0.5f;

// Scalar forms (remainders of the vector loops); multiply and add are separate roundings.
inline float reluOne(float x) { return x > 0.0f ? x : 0.0f; }
inline float boundedReluOne(float x, float cap) {
    const float m = x < cap ? x : cap;
    return m > 0.0f ? m : 0.0f;
}
inline float leakyReluOne(float x, float alpha) {
    const float pos = x > 0.0f ? x : 0.0f;
    const float neg = x < 0.0f ? x : 0.0f;
    return alpha * neg + pos;
}
inline float hardSigmoidOne(float x) {
    float t = 0.2f * x + 0.5f;
    t = t < 1.0f ? t : 1.0f;
    return t > 0.0f ? t : 0.0f;
}
inline float sigmoidOne(float x) { return 1.0f / (1.0f + expf(-x)); }
inline float swishOne(float x) { return x / (1.0f + expf(-x)); }

// SSE2 exponential: n = floor(v*log2e + 0.5) by truncation and correction, two-part ln 2.
inline __m128 expCephesSse(__m128 v) {
    const __m128 one = _mm_set1_ps(1.0f);
    v = _mm_min_ps(v, _mm_set1_ps(kExpHi));
    v = _mm_max_ps(v, _mm_set1_ps(kExpLo));
    const __m128 fx = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(kLog2e)), _mm_set1_ps(0.5f));
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
    const __m128 n = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, fx), one));
    __m128 r = _mm_sub_ps(v, _mm_mul_ps(n, _mm_set1_ps(kExpC1)));
    r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(kExpC2)));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 q = _mm_set1_ps(kExpP0);
    q = _mm_add_ps(_mm_mul_ps(q, r), _mm_set1_ps(kExpP1));
    q = _mm_add_ps(_mm_mul_ps(q, r), _mm_set1_ps(kExpP2));
    q = _mm_add_ps(_mm_mul_ps(q, r), _mm_set1_ps(kExpP3));
    q = _mm_add_ps(_mm_mul_ps(q, r), _mm_set1_ps(kExpP4));
    q = _mm_add_ps(_mm_mul_ps(q, r), _mm_set1_ps(kExpP5));
    const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(q, z), r), one);
    const __m128i k = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(e, _mm_castsi128_ps(k));
}

#if defined(__AVX2__) && defined(__FMA__)
// AVX2+FMA exponential: n = round-to-nearest-even(v*log2e), one fused reduction step, Horner
// with seven fused multiply-adds.
inline __m256 expCephesAvx2(__m256 v) {
    v = _mm256_min_ps(v, _mm256_set1_ps(kExpHi));
    v = _mm256_max_ps(v, _mm256_set1_ps(kExpLo));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(v, _mm256_set1_ps(kLog2e)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 r = _mm256_fmadd_ps(n, _mm256_set1_ps(kNegLn2), v);
    __m256 e = _mm256_set1_ps(kExpP0);
    e = _mm256_fmadd_ps(e, r, _mm256_set1_ps(kExpP1));
    e = _mm256_fmadd_ps(e, r, _mm256_set1_ps(kExpP2));
    e = _mm256_fmadd_ps(e, r, _mm256_set1_ps(kExpP3));
    e = _mm256_fmadd_ps(e, r, _mm256_set1_ps(kExpP4));
    e = _mm256_fmadd_ps(e, r, _mm256_set1_ps(kExpP5));
    e = _mm256_fmadd_ps(e, r, _mm256_set1_ps(1.0f));
    e = _mm256_fmadd_ps(e, r, _mm256_set1_ps(1.0f));
    const __m256i k =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(e, _mm256_castsi256_ps(k));
}
#endif

// dst[i] = vf(src[i]) over whole steps of Unroll vectors, then (when OneMore) a single vector
// step, then sf one element at a time. src may equal dst: every vector is loaded before the
// store of the same position.
template <class V, int Unroll, bool OneMore, class VecF, class ScalarF>
inline void mapLoop(const float* src, float* dst, int64_t n, VecF vf, ScalarF sf) {
    constexpr int step = Unroll * V::W;
    int64_t i = 0;
    for (; i + step <= n; i += step) {
        typename V::Reg r[Unroll];
        for (int u = 0; u < Unroll; ++u) r[u] = V::load(src + i + u * V::W);
        for (int u = 0; u < Unroll; ++u) V::store(dst + i + u * V::W, vf(r[u]));
    }
    if (OneMore && i + V::W <= n) {
        V::store(dst + i, vf(V::load(src + i)));
        i += V::W;
    }
    for (; i < n; ++i) dst[i] = sf(src[i]);
}

// Sigmoid (swish false) or swish of n floats: vector steps through the exponential `exp` and an
// unrefined reciprocal estimate, remainders through expf and an exact division.
template <class V, int Unroll, bool OneMore, class ExpF>
inline void sigmoidSwishLoop(const float* src, float* dst, int64_t n, bool swish, ExpF exp) {
    const typename V::Reg one = V::set1(1.0f);
    if (swish) {
        mapLoop<V, Unroll, OneMore>(
            src, dst, n,
            [&](typename V::Reg x) {
                return V::mul(V::rcp(V::add(one, exp(V::sub(V::zero(), x)))), x);
            },
            swishOne);
    } else {
        mapLoop<V, Unroll, OneMore>(
            src, dst, n,
            [&](typename V::Reg x) { return V::rcp(V::add(one, exp(V::sub(V::zero(), x)))); },
            sigmoidOne);
    }
}

// Every activation kind at the widths of V, with the exponential `exp` of that set.
template <class V, class ExpF>
inline void activationKernel(const ActivationArgs& a, ExpF exp) {
    using Reg = typename V::Reg;
    const Reg zero = V::zero();
    const Reg one = V::set1(1.0f);
    const Reg c02 = V::set1(0.2f);
    const Reg c05 = V::set1(0.5f);
    const float* src = a.src;
    float* dst = a.dst;
    const int64_t n = a.count;
    switch (a.kind) {
    case 1:  // Relu
        mapLoop<V, 4, false>(src, dst, n, [&](Reg x) { return V::max(x, zero); }, reluOne);
        break;
    case 2: {  // BoundedRelu
        const Reg cap = V::set1(a.cap);
        const float capOne = a.cap;
        mapLoop<V, 1, false>(src, dst, n, [&](Reg x) { return V::max(V::min(x, cap), zero); },
                             [&](float x) { return boundedReluOne(x, capOne); });
        break;
    }
    case 3: {  // PRelu, one at a time
        const int64_t c = a.channels;
        for (int64_t p = 0; p < a.pixels; ++p) {
            const float* s = src + p * c;
            float* d = dst + p * c;
            for (int64_t ch = 0; ch < c; ++ch) {
                const float x = s[ch];
                d[ch] = x < 0.0f ? x * a.slopes[ch] : x;
            }
        }
        break;
    }
    case 4:  // Tanh, the runtime's tanhf one at a time
        for (int64_t i = 0; i < n; ++i) dst[i] = tanhf(src[i]);
        break;
    case 5:
        sigmoidSwishLoop<V, 1, false>(src, dst, n, false, exp);
        break;
    case 6: {  // LeakyRelu: alpha * min(x, 0) + max(x, 0)
        const Reg alpha = V::set1(a.alpha);
        const float alphaOne = a.alpha;
        mapLoop<V, 1, false>(src, dst, n,
                             [&](Reg x) { return V::madd(alpha, V::min(x, zero), V::max(x, zero)); },
                             [&](float x) { return leakyReluOne(x, alphaOne); });
        break;
    }
    case 7:
        sigmoidSwishLoop<V, 1, false>(src, dst, n, true, exp);
        break;
    case 8:  // HardSigmoid
        mapLoop<V, 4, false>(
            src, dst, n, [&](Reg x) { return V::max(V::min(V::madd(x, c02, c05), one), zero); },
            hardSigmoidOne);
        break;
    case 9:  // HardSwish
        mapLoop<V, 4, false>(
            src, dst, n,
            [&](Reg x) { return V::mul(x, V::max(V::min(V::madd(x, c02, c05), one), zero)); },
            [](float x) { return x * hardSigmoidOne(x); });
        break;
    default:  // any other kind copies; in place there is nothing to do
        if (src != dst && n > 0) std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(float));
        break;
    }
}

}  // namespace
}  // namespace simd
}  // namespace VexaMobile
