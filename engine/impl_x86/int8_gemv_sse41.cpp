// Int8 matrix-vector product with SSE4.1: blocks of 16 k, bytes sign-extended to 16 bits,
// pairs of products summed into 32-bit lanes.
#include <smmintrin.h>

#include "engine/impl_x86/int8_gemv.h"

namespace VexaMobile {
namespace x86 {

namespace {

int32_t laneSum(__m128i v) {
    // The first shuffle swaps the 64-bit halves and the second swaps neighbours within each half.
    // After both adds each lane holds the full sum, so reading lane 0 is enough.
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

// Takes a already widened, so that a group of four outputs widens each block of a only once.
__m128i blockProduct(__m128i alo, __m128i ahi, const int8_t* w) {
    const __m128i w16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i wlo = _mm_cvtepi8_epi16(w16);
    // The sign extension reads only the low 8 bytes of its operand, so the shift first brings
    // bytes 8 to 15 down.
    const __m128i whi = _mm_cvtepi8_epi16(_mm_srli_si128(w16, 8));
    return _mm_add_epi32(_mm_madd_epi16(alo, wlo), _mm_madd_epi16(ahi, whi));
}

}  // namespace

void gemvInt8Sse41Kernel(const Int8GemvArgs& p) {
    constexpr int S = kInt8BlockSse41;
    const int blocks = p.K / S;
    const int groups = p.N / 4;
    const int8_t* w = p.packed;
    for (int g = 0; g < groups; ++g) {
        __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                          _mm_setzero_si128()};
        // w runs through the packed weights once and is never rewound, so both loops must consume
        // them in exactly the packed order. With K = 32 and N = 6 the group takes 2 * 64 bytes and
        // outputs 4 and 5 take 32 each, 192 = N * K in total.
        for (int kb = 0; kb < blocks; ++kb, w += 4 * S) {
            const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.a + S * kb));
            const __m128i alo = _mm_cvtepi8_epi16(a16);
            const __m128i ahi = _mm_cvtepi8_epi16(_mm_srli_si128(a16, 8));
            for (int q = 0; q < 4; ++q) acc[q] = _mm_add_epi32(acc[q], blockProduct(alo, ahi, w + S * q));
        }
        for (int q = 0; q < 4; ++q) {
            const int t = 4 * g + q;
            // The bias joins the raw sum before requantize, so it is in the scale of the products,
            // not of the output bytes.
            const int32_t sum = p.bias ? addWrapping(laneSum(acc[q]), p.bias[t]) : laneSum(acc[q]);
            p.y[t] = requantize(sum, p.multiplier, p.shift);
        }
    }
    for (int t = groups * 4; t < p.N; ++t) {
        __m128i acc = _mm_setzero_si128();
        for (int kb = 0; kb < blocks; ++kb, w += S) {
            const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.a + S * kb));
            acc = _mm_add_epi32(acc, blockProduct(_mm_cvtepi8_epi16(a16),
                                                  _mm_cvtepi8_epi16(_mm_srli_si128(a16, 8)), w));
        }
        const int32_t sum = p.bias ? addWrapping(laneSum(acc), p.bias[t]) : laneSum(acc);
        p.y[t] = requantize(sum, p.multiplier, p.shift);
    }
}

}  // namespace x86
}  // namespace VexaMobile
