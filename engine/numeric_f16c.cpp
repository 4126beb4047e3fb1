// Eight-at-a-time binary16 conversion with the F16C instructions.
#include <immintrin.h>

#include "engine/numeric.h"

namespace VexaMobile {
namespace f16c {

// The unaligned loads and stores let both arrays start at any element; with zero blocks neither is
// touched.
void halfToFloatBlocks(const uint16_t* src, float* dst, size_t blocks) {
    for (size_t b = 0; b < blocks; ++b) {
        const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * b));
        _mm256_storeu_ps(dst + 8 * b, _mm256_cvtph_ps(half));
    }
}

void floatToHalfBlocks(const float* src, uint16_t* dst, size_t blocks) {
    for (size_t b = 0; b < blocks; ++b) {
        const __m256 value = _mm256_loadu_ps(src + 8 * b);
        // The rounding mode comes from this operand, not from the thread's MXCSR setting. A tie
        // goes to the even pattern: 1 + 2^-11 becomes 1.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8 * b),
                         _mm256_cvtps_ph(value, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
}

}  // namespace f16c
}  // namespace VexaMobile
