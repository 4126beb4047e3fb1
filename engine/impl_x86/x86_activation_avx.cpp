// Sigmoid and swish with AVX (no FMA, no 256-bit integer operations): 8 floats per step through
// exp256.
#include "engine/impl_x86/x86_activation_kernels.h"
#include "engine/simd/activation_vec.h"

namespace VexaMobile {
namespace x86 {

__m256 exp256(float* v) {
    using namespace simd;
    __m256 x = _mm256_loadu_ps(v);
    // The limits keep n in a range the exponent field can hold. Both instructions return their
    // second operand when a lane is NaN, so a NaN becomes kExpHi here.
    x = _mm256_min_ps(x, _mm256_set1_ps(kExpHi));
    x = _mm256_max_ps(x, _mm256_set1_ps(kExpLo));
    _mm256_storeu_ps(v, x);
    // Splits e^x into 2^n * e^r with n the integer nearest x / ln 2. For x = 1, fx is about 1.94,
    // n = 1 and r is about 0.307; e^r is about 1.359, and doubling it gives 2.718.
    const __m256 fx = _mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(kLog2e)), _mm256_set1_ps(0.5f));
    const __m256 n = _mm256_round_ps(fx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    // ln 2 is subtracted in two parts, kExpC1 and kExpC2, to keep more precision in r than one
    // rounded constant would.
    __m256 r = _mm256_sub_ps(x, _mm256_mul_ps(n, _mm256_set1_ps(kExpC1)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(n, _mm256_set1_ps(kExpC2)));
    _mm256_storeu_ps(v, r);
    const __m256 z = _mm256_mul_ps(r, r);
    // Horner steps for q, so that e^r is approximated by 1 + r + r^2 * q.
    __m256 q = _mm256_set1_ps(kExpP0);
    q = _mm256_add_ps(_mm256_mul_ps(q, r), _mm256_set1_ps(kExpP1));
    q = _mm256_add_ps(_mm256_mul_ps(q, r), _mm256_set1_ps(kExpP2));
    q = _mm256_add_ps(_mm256_mul_ps(q, r), _mm256_set1_ps(kExpP3));
    q = _mm256_add_ps(_mm256_mul_ps(q, r), _mm256_set1_ps(kExpP4));
    q = _mm256_add_ps(_mm256_mul_ps(q, r), _mm256_set1_ps(kExpP5));
    const __m256 e = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(q, z), r), _mm256_set1_ps(1.0f));
    // int(n) + 127, shifted into the exponent field, in two 4-lane halves.
    const __m256i k = _mm256_cvttps_epi32(n);
    const __m128i bias = _mm_set1_epi32(127);
    // For n = 1 the field is 128, and 128 << 23 is the bit pattern of 2.0f.
    const __m128i lo = _mm_slli_epi32(_mm_add_epi32(_mm256_castsi256_si128(k), bias), 23);
    const __m128i hi = _mm_slli_epi32(_mm_add_epi32(_mm256_extractf128_si256(k, 1), bias), 23);
    const __m256 pow2n = _mm256_castsi256_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1));
    return _mm256_mul_ps(e, pow2n);
}

namespace {

// The exponential of the AVX steps, through a scratch copy of the argument.
inline __m256 expScratch(__m256 v) {
    // _mm256_store_ps needs a 32-byte aligned address; exp256 itself accepts an unaligned one.
    alignas(32) float scratch[8];
    _mm256_store_ps(scratch, v);
    return exp256(scratch);
}

}  // namespace

void exp256Vector(const float* src, float* dst, int64_t n) {
    // With n = 20 this writes dst[0] to dst[15] and leaves the last four untouched.
    for (int64_t i = 0; i + 8 <= n; i += 8) {
        float scratch[8];
        std::memcpy(scratch, src + i, sizeof(scratch));
        _mm256_storeu_ps(dst + i, exp256(scratch));
    }
}

void sigmoidSwishAvx(const float* src, float* dst, int64_t n, bool swish) {
    simd::sigmoidSwishLoop<simd::VecAvx, 1, false>(src, dst, n, swish, expScratch);
}

}  // namespace x86
}  // namespace VexaMobile
