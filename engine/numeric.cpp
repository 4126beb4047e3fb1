/*
 * Provides aligned memory and number conversions in which wide steps do the bulk of an array and
 * scalar code finishes it. alignedCalloc and alignedFree are tied together by a pointer hidden in
 * front of the block. The binary16 converters choose their wide path at run time through
 * convertArray, while the byte normalisers use SSE2 directly and share normalizeOne for their
 * tails.
 */
#include "engine/numeric.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

#include "engine/cpu_info.h"

namespace VexaMobile {

void* alignedCalloc(size_t bytes, size_t align, int extra) {
    // Zero is not a power of two: it would place the block before the raw allocation.
    if (align == 0 || (align & (align - 1)) != 0) return nullptr;
    // The rounding below can skip up to `align` bytes, so the slack must cover at least that.
    size_t slack = extra < 0 ? 2 * align : static_cast<size_t>(extra);
    if (slack < align) slack = align;
    // The limit is tested by subtraction because bytes + slack + 8 could itself wrap around and
    // pass as a small request.
    if (bytes > SIZE_MAX - slack - 8) return nullptr;
    void* raw = std::calloc(bytes + slack + 8, 1);
    if (!raw) return nullptr;
    // Skips 8 bytes for the stored pointer, then moves to the next multiple of align. With align
    // 64, a raw address of 0x1010 gives (0x1018 | 0x3F) + 1 = 0x1040. If raw + 8 is already a
    // multiple, a full align bytes are skipped, which is why slack may not be smaller than align.
    uintptr_t result = ((reinterpret_cast<uintptr_t>(raw) + 8) | (align - 1)) + 1;
    // Copied with memcpy because the slot can be misaligned for a pointer: with align 1 it starts
    // at raw + 1.
    std::memcpy(reinterpret_cast<void*>(result - 8), &raw, sizeof(raw));
    return reinterpret_cast<void*>(result);
}

void alignedFree(void* block) {
    if (!block) return;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(block) - 8, sizeof(raw));
    std::free(raw);
}

float halfToFloatOne(uint16_t half) {
    const uint32_t s = half >> 15;
    const uint32_t e = (half >> 10) & 0x1F;
    const uint32_t m = half & 0x3FF;
    uint32_t bits;
    if (e == 31) {
        bits = m != 0 ? 0x7FC00000u : ((s << 31) | 0x7F800000u);
    } else if (e == 0) {
        // Also covers zero: m = 0 gives 0, and the negation below keeps the sign of -0.
        float value = static_cast<float>(m) * 5.9604644775390625e-08f;  // m * 2^-24, exact
        return s ? -value : value;
    } else {
        // Rebiases the exponent from 15 to 127 and widens the fraction from 10 to 23 bits: 0x3C00
        // has e = 15 and becomes 0x3F800000, which is 1.0.
        bits = (s << 31) | ((e - 15 + 127) << 23) | (m << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint16_t floatToHalfOne(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Without the sign bit, the patterns order like the magnitudes, so the range tests below can
    // compare integers.
    const uint32_t a = bits & 0x7FFFFFFFu;
    if (a > 0x7F800000u) return 0x7FFF;
    if (a == 0x7F800000u) return static_cast<uint16_t>(sign | 0x7C00u);
    if (a < 0x38800000u) {  // below 2^-14: subnormal half, fraction truncated
        const uint32_t shift = 113 - (a >> 23);
        // Such small values leave no bits, so only the sign remains. Returning here also keeps the
        // shift below 32, beyond which it would be undefined; zero would give 113.
        if (shift >= 24) return static_cast<uint16_t>(sign);
        // Restores the implicit leading 1 before shifting. For 2^-15 the shift is 1 and the result
        // 0x200, that is 512 * 2^-24.
        return static_cast<uint16_t>(sign | ((((1u << 23) | (a & 0x7FFFFFu)) >> shift) >> 13));
    }
    // Subtracting 112 from the exponent field changes the bias from 127 to 15: 0x3F800000 becomes
    // 0x3C00.
    if (a <= 0x477FE000u) return static_cast<uint16_t>(sign | ((a - (112u << 23)) >> 13));
    // Finite but beyond the largest half (65504): overflow to infinity, as the F16C path does.
    return static_cast<uint16_t>(sign | 0x7C00u);
}

namespace {

// The first whole groups of eight through the F16C converter when the processor has it, the
// rest one by one.
template <class Src, class Dst>
void convertArray(const Src* src, Dst* dst, size_t n, void (*blocks)(const Src*, Dst*, size_t),
                  Dst (*one)(Src)) {
    size_t i = 0;
    if (hasF16c()) {
        blocks(src, dst, n / 8);
        // With n = 19, two groups cover 16 values and the loop below converts the last 3; without
        // F16C it converts all 19.
        i = n / 8 * 8;
    }
    for (; i < n; ++i) dst[i] = one(src[i]);
}

}  // namespace

void halfToFloat(const uint16_t* src, float* dst, size_t n) {
    convertArray(src, dst, n, f16c::halfToFloatBlocks, halfToFloatOne);
}

// Position can decide the result: 65510 becomes 65504 within a group of eight, but infinity in the
// one-by-one tail.
void floatToHalf(const float* src, uint16_t* dst, size_t n) {
    convertArray(src, dst, n, f16c::floatToHalfBlocks, floatToHalfOne);
}

namespace {

inline __m128 normalize4(__m128i bytesAsInt32, __m128 mean, __m128 scale) {
    return _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(bytesAsInt32), mean), scale);
}

inline float normalizeOne(uint8_t value, float mean, float scale) {
    return (static_cast<float>(value) - mean) * scale;
}

}  // namespace

void normalizeU8(const uint8_t* src, float* dst, size_t n, float mean, float scale) {
    const __m128 vmean = _mm_set1_ps(mean);
    const __m128 vscale = _mm_set1_ps(scale);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Interleaving with zero widens unsigned bytes to 16 and then 32 bits without changing
        // their order, so the four stores match the source positions.
        const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_ps(dst + i, normalize4(_mm_unpacklo_epi16(lo, zero), vmean, vscale));
        _mm_storeu_ps(dst + i + 4, normalize4(_mm_unpackhi_epi16(lo, zero), vmean, vscale));
        _mm_storeu_ps(dst + i + 8, normalize4(_mm_unpacklo_epi16(hi, zero), vmean, vscale));
        _mm_storeu_ps(dst + i + 12, normalize4(_mm_unpackhi_epi16(hi, zero), vmean, vscale));
    }
    for (; i + 4 <= n; i += 4) {
        int32_t four;
        // Reads exactly four bytes, so the load never passes the end of src.
        std::memcpy(&four, src + i, sizeof(four));
        const __m128i bytes = _mm_cvtsi32_si128(four);
        const __m128i words = _mm_unpacklo_epi8(bytes, zero);
        _mm_storeu_ps(dst + i, normalize4(_mm_unpacklo_epi16(words, zero), vmean, vscale));
    }
    for (; i < n; ++i) dst[i] = normalizeOne(src[i], mean, scale);
}

void stageRgbRowPlanar(const uint8_t* row, float* planes, int width, float mean, float scale,
                       int offset) {
    // The spacing depends on width alone, so offset must be 0 or 1: with 2, the closing zero would
    // land in the next plane.
    const size_t stride = static_cast<size_t>(width > 0 ? width : 0) + 2;
    float* plane0 = planes + offset;
    float* plane1 = planes + stride + offset;
    float* plane2 = planes + 2 * stride + offset;
    const __m128 vmean = _mm_set1_ps(mean);
    const __m128 vscale = _mm_set1_ps(scale);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const uint8_t* p = row + 3 * x;
        const __m128 r = _mm_setr_ps(p[0], p[3], p[6], p[9]);
        const __m128 g = _mm_setr_ps(p[1], p[4], p[7], p[10]);
        const __m128 b = _mm_setr_ps(p[2], p[5], p[8], p[11]);
        _mm_storeu_ps(plane0 + x, _mm_mul_ps(_mm_sub_ps(r, vmean), vscale));
        _mm_storeu_ps(plane1 + x, _mm_mul_ps(_mm_sub_ps(g, vmean), vscale));
        _mm_storeu_ps(plane2 + x, _mm_mul_ps(_mm_sub_ps(b, vmean), vscale));
    }
    for (; x < width; ++x) {
        plane0[x] = normalizeOne(row[3 * x], mean, scale);
        plane1[x] = normalizeOne(row[3 * x + 1], mean, scale);
        plane2[x] = normalizeOne(row[3 * x + 2], mean, scale);
    }
    const int end = width > 0 ? width : 0;
    for (int k = 0; k < 3; ++k) {
        float* plane = planes + k * stride;
        // For width 5 and offset 1, a plane has 7 cells: pixels in 1 to 5, zeros in 0 and 6. With
        // offset 0, pixels fill 0 to 4, cell 5 is zeroed and cell 6 is left unwritten.
        plane[offset + end] = 0.0f;
        if (offset == 1) plane[0] = 0.0f;
    }
}

}  // namespace VexaMobile
