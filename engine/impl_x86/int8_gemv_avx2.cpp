// Int8 matrix-vector product with AVX2 integer instructions: blocks of 32 k, bytes
// sign-extended to 16 bits, pairs of products summed into 32-bit lanes.
#include <immintrin.h>

#include "engine/impl_x86/int8_gemv.h"

namespace VexaMobile {
namespace x86 {

namespace {

// Folds eight lanes to four, then two, then one. The adds wrap modulo 2^32, so the result equals a
// wrapped scalar sum whatever the order of the lanes.
int32_t laneSum(__m256i v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

struct Widened {
    __m256i lo, hi;
};

Widened widen(const int8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return {_mm256_cvtepi8_epi16(_mm256_castsi256_si128(v)),
            _mm256_cvtepi8_epi16(_mm256_extracti128_si256(v, 1))};
}

// A madd lane adds two products of signed bytes, at most 2 * 128 * 128 = 32768 in magnitude, which
// is too large for 16 bits but fits in 32. Which k lands in which lane does not matter, because
// laneSum adds them all.
__m256i blockProduct(const Widened& a, const int8_t* w) {
    const Widened b = widen(w);
    return _mm256_add_epi32(_mm256_madd_epi16(a.lo, b.lo), _mm256_madd_epi16(a.hi, b.hi));
}

}  // namespace

void gemvInt8Avx2Kernel(const Int8GemvArgs& p) {
    constexpr int S = kInt8BlockAvx2;
    const int blocks = p.K / S;
    const int groups = p.N / 4;
    const int8_t* w = p.packed;
    for (int g = 0; g < groups; ++g) {
        __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                          _mm256_setzero_si256()};
        // One widened block of a serves four outputs, so for each kb the packed weights hold 32
        // bytes for each of the four in turn. With K = 64 and N = 5 the group takes 256 bytes and
        // the fifth output the last 64.
        for (int kb = 0; kb < blocks; ++kb, w += 4 * S) {
            const Widened a = widen(p.a + S * kb);
            for (int q = 0; q < 4; ++q) acc[q] = _mm256_add_epi32(acc[q], blockProduct(a, w + S * q));
        }
        for (int q = 0; q < 4; ++q) {
            const int t = 4 * g + q;
            const int32_t sum = p.bias ? addWrapping(laneSum(acc[q]), p.bias[t]) : laneSum(acc[q]);
            p.y[t] = requantize(sum, p.multiplier, p.shift);
        }
    }
    // The N % 4 outputs left over read on from where the groups left w; their blocks are
    // contiguous, not interleaved.
    for (int t = groups * 4; t < p.N; ++t) {
        __m256i acc = _mm256_setzero_si256();
        for (int kb = 0; kb < blocks; ++kb, w += S) {
            acc = _mm256_add_epi32(acc, blockProduct(widen(p.a + S * kb), w));
        }
        const int32_t sum = p.bias ? addWrapping(laneSum(acc), p.bias[t]) : laneSum(acc);
        p.y[t] = requantize(sum, p.multiplier, p.shift);
    }
}

}  // namespace x86
}  // namespace VexaMobile
