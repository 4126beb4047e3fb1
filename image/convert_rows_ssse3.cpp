// SSSE3 conversion rows. Each works in whole blocks only: the selectors hand them widths that
// are multiples of their block, the any-width wrappers do the rest. Loads and stores are
// unaligned; no row reads or writes beyond the blocks it is given.
#include <tmmintrin.h>

#include <cstddef>
#include <cstring>

#include "image/convert_rows.h"

namespace VexaMobile {

namespace {

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
// Reads exactly 4 bytes, so the chroma of an 8-pixel block is not read past its end. memcpy allows
// p to have any alignment, and the upper 12 bytes of the result are zero.
inline __m128i load4(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
// Loads 16 bytes, which is only the first half of a 32-byte field of YuvToRgbCoefficients. That is
// enough because each field repeats its value.
inline __m128i loadCoefficients(const void* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// ---- YUV to packed ----

struct YuvConstants {
    __m128i c0, c1, c2, bias0, bias1, bias2, gain;
};

inline YuvConstants loadYuvConstants(const YuvToRgbCoefficients* c) {
    return {loadCoefficients(c->channel0), loadCoefficients(c->channel1),
            loadCoefficients(c->channel2), loadCoefficients(c->bias0),
            loadCoefficients(c->bias1),    loadCoefficients(c->bias2),
            loadCoefficients(c->gain)};
}

// Eight pixels: y8 holds Y samples doubled into words (y * 257), uv the (first, second) chroma
// pair of each pixel. Returns the three channels as saturated words.
inline void yuvToChannels8(__m128i y8, __m128i uv, const YuvConstants& k, __m128i& ch0,
                           __m128i& ch1, __m128i& ch2) {
    // Luma becomes (y * 257 * gain) >> 16, in units of 1/64 of an output level. With gain 18997, Y
    // 16 gives 1191 and Y 235 gives 17506, a distance of 16315 or almost 255 levels. The multiply
    // has to be unsigned, since y * 257 exceeds 32767 from Y 128 on.
    const __m128i yScaled = _mm_mulhi_epu16(y8, k.gain);
    // The chroma sum is subtracted, so a positive coefficient lowers its channel. maddubs reads
    // its first operand as unsigned and its second as signed, so uv must stay first. Adding luma
    // with saturation holds a bright pixel at 32767 instead of wrapping negative; the shift makes
    // that 511, and the callers' unsigned pack clamps it to 255.
    ch0 = _mm_srai_epi16(_mm_adds_epi16(_mm_sub_epi16(k.bias0, _mm_maddubs_epi16(uv, k.c0)), yScaled), 6);
    ch1 = _mm_srai_epi16(_mm_adds_epi16(_mm_sub_epi16(k.bias1, _mm_maddubs_epi16(uv, k.c1)), yScaled), 6);
    ch2 = _mm_srai_epi16(_mm_adds_epi16(_mm_sub_epi16(k.bias2, _mm_maddubs_epi16(uv, k.c2)), yScaled), 6);
}

// Sixteen pixels: 16 Y samples and 8 samples of each chroma row → three channels of 16 bytes.
inline void yuvToChannels16(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                            const YuvConstants& k, __m128i& b0, __m128i& b1, __m128i& b2) {
    const __m128i ys = load16(y);
    const __m128i uv = _mm_unpacklo_epi8(load8(first), load8(second));
    __m128i lo0, lo1, lo2, hi0, hi1, hi2;
    // Pairing a byte with itself gives the word y * 257. Repeating each chroma pair gives two
    // neighbouring pixels the same sample, without interpolation: pixels 0 and 1 take pair 0,
    // pixels 8 and 9 in the high half take pair 4.
    yuvToChannels8(_mm_unpacklo_epi8(ys, ys), _mm_unpacklo_epi16(uv, uv), k, lo0, lo1, lo2);
    yuvToChannels8(_mm_unpackhi_epi8(ys, ys), _mm_unpackhi_epi16(uv, uv), k, hi0, hi1, hi2);
    b0 = _mm_packus_epi16(lo0, hi0);
    b1 = _mm_packus_epi16(lo1, hi1);
    b2 = _mm_packus_epi16(lo2, hi2);
}

// Eight pixels: 8 Y samples and 4 of each chroma row → three channels in the low 8 bytes.
inline void yuvToChannels8Bytes(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                                const YuvConstants& k, __m128i& b0, __m128i& b1, __m128i& b2) {
    const __m128i ys = load8(y);
    const __m128i uv = _mm_unpacklo_epi8(load4(first), load4(second));
    __m128i c0, c1, c2;
    yuvToChannels8(_mm_unpacklo_epi8(ys, ys), _mm_unpacklo_epi16(uv, uv), k, c0, c1, c2);
    // Packing a register with itself leaves a copy of the 8 results in the upper half, so these
    // channels must be stored with half set.
    b0 = _mm_packus_epi16(c0, c0);
    b1 = _mm_packus_epi16(c1, c1);
    b2 = _mm_packus_epi16(c2, c2);
}

// Shuffle masks that interleave three 16-byte channels into 48 bytes of three-byte pixels:
// kInterleave3[part][channel] moves channel bytes into output bytes 16 * part ... + 15.
struct Interleave3Masks {
    int8_t m[3][3][16];
};

constexpr Interleave3Masks makeInterleave3() {
    Interleave3Masks r{};
    for (int part = 0; part < 3; ++part)
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 16; ++i) {
                const int byte = 16 * part + i;
                // Output byte n belongs to channel n % 3 of pixel n / 3. Part 1 with i 0 is byte
                // 16, so it takes byte 5 of channel 1, and the other two masks hold -128 there.
                // That set high bit makes the shuffle write zero, which lets interleave3Part join
                // the three results with OR.
                r.m[part][ch][i] = static_cast<int8_t>(byte % 3 == ch ? byte / 3 : -128);
            }
    return r;
}

constexpr Interleave3Masks kInterleave3 = makeInterleave3();

inline __m128i interleave3Part(__m128i a, __m128i b, __m128i c, int part) {
    const __m128i ma = loadCoefficients(kInterleave3.m[part][0]);
    const __m128i mb = loadCoefficients(kInterleave3.m[part][1]);
    const __m128i mc = loadCoefficients(kInterleave3.m[part][2]);
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, ma), _mm_shuffle_epi8(b, mb)),
                        _mm_shuffle_epi8(c, mc));
}

// Four-byte pixels from four byte columns: 16 pixels into 64 bytes (or the first 8 pixels when
// only the low halves are valid and `half` is set).
inline void storeQuads(uint8_t* dst, __m128i a, __m128i b, __m128i c, __m128i d, bool half) {
    // Interleaving bytes and then words puts a, b, c and d of one pixel side by side. The low
    // halves give pixels 0 to 7, the 32 bytes at which the half case stops.
    const __m128i ab = _mm_unpacklo_epi8(a, b);
    const __m128i cd = _mm_unpacklo_epi8(c, d);
    store16(dst, _mm_unpacklo_epi16(ab, cd));
    store16(dst + 16, _mm_unpackhi_epi16(ab, cd));
    if (half) return;
    const __m128i abHi = _mm_unpackhi_epi8(a, b);
    const __m128i cdHi = _mm_unpackhi_epi8(c, d);
    store16(dst + 32, _mm_unpacklo_epi16(abHi, cdHi));
    store16(dst + 48, _mm_unpackhi_epi16(abHi, cdHi));
}

template <int Layout>  // 0: c0 c1 c2; 1: c0 c1 c2 255; 2: 255 c0 c1 c2
inline void storePixels(uint8_t* dst, __m128i b0, __m128i b1, __m128i b2, bool half) {
    if (Layout == 0) {
        store16(dst, interleave3Part(b0, b1, b2, 0));
        if (half) {
            // Eight three-byte pixels are 24 bytes, so the second store is cut to 8. Its last
            // byte, 23, comes from channel byte 7, so the upper halves of the channels are not
            // used.
            store8(dst + 16, interleave3Part(b0, b1, b2, 1));
        } else {
            store16(dst + 16, interleave3Part(b0, b1, b2, 1));
            store16(dst + 32, interleave3Part(b0, b1, b2, 2));
        }
    } else {
        const __m128i opaque = _mm_set1_epi8(-1);
        if (Layout == 1)
            storeQuads(dst, b0, b1, b2, opaque, half);
        else
            storeQuads(dst, opaque, b0, b1, b2, half);
    }
}

template <int Layout>
void yuvRow(const uint8_t* y, const uint8_t* first, const uint8_t* second, uint8_t* dst,
            const YuvToRgbCoefficients* coefficients, int width) {
    constexpr ptrdiff_t bytes = Layout == 0 ? 3 : 4;
    const YuvConstants k = loadYuvConstants(coefficients);
    const ptrdiff_t n = width;
    ptrdiff_t j = 0;
    for (; j + 16 <= n; j += 16) {
        __m128i b0, b1, b2;
        yuvToChannels16(y + j, first + j / 2, second + j / 2, k, b0, b1, b2);
        storePixels<Layout>(dst + j * bytes, b0, b1, b2, false);
    }
    // A width that is a multiple of 8 leaves at most one such block after the loop, so no second
    // loop is needed: width 24 takes one pass of 16 and this one. Fewer than 8 leftover pixels are
    // not converted.
    if (j + 8 <= n) {
        __m128i b0, b1, b2;
        yuvToChannels8Bytes(y + j, first + j / 2, second + j / 2, k, b0, b1, b2);
        storePixels<Layout>(dst + j * bytes, b0, b1, b2, true);
    }
}

// ---- Packed to Y, U, V ----

// 16 three-byte pixels (48 bytes) widened into four registers of four pixels, with zero
// fourth bytes.
inline void widen3(const uint8_t* src, __m128i out[4]) {
    const __m128i mask = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m128i r0 = load16(src);
    const __m128i r1 = load16(src + 16);
    const __m128i r2 = load16(src + 32);
    out[0] = _mm_shuffle_epi8(r0, mask);
    // Four pixels are 12 bytes, so the groups start at bytes 0, 12, 24 and 36, and each is moved
    // to the bottom of a register for the shared mask. The last is shifted down from r2, because a
    // 16-byte load at 36 would read 4 bytes past the 48.
    out[1] = _mm_shuffle_epi8(_mm_alignr_epi8(r1, r0, 12), mask);
    out[2] = _mm_shuffle_epi8(_mm_alignr_epi8(r2, r1, 8), mask);
    out[3] = _mm_shuffle_epi8(_mm_srli_si128(r2, 4), mask);
}

template <int Bytes>
inline void loadPixels16(const uint8_t* src, __m128i out[4]) {
    if (Bytes == 3) {
        widen3(src, out);
    } else {
        for (int i = 0; i < 4; ++i) out[i] = load16(src + 16 * i);
    }
}

// 8 words of per-pixel dot products of two registers of four pixels.
inline __m128i dot8(__m128i p0, __m128i p1, __m128i coefficients) {
    // maddubs leaves two partial sums per pixel; the horizontal add joins them in pixel order, p0
    // first. Pixels are the unsigned operand and coefficients the signed one, so the arguments
    // cannot be swapped.
    return _mm_hadd_epi16(_mm_maddubs_epi16(p0, coefficients), _mm_maddubs_epi16(p1, coefficients));
}

template <int Bytes>
void yRow(const uint8_t* src, uint8_t* dstY, int width, const int8_t* coefficients) {
    const __m128i c = loadCoefficients(coefficients);
    const __m128i offset = _mm_set1_epi16(16);
    const ptrdiff_t n = width;
    for (ptrdiff_t j = 0; j + 16 <= n; j += 16) {
        __m128i p[4];
        loadPixels16<Bytes>(src + j * Bytes, p);
        // The shift by 7 removes the 1/128 unit of the coefficients: a dot product of 12800 gives
        // 100, and 116 with the offset. It is a logical shift, so a sum above 32767 still counts
        // as positive.
        const __m128i lo = _mm_add_epi16(_mm_srli_epi16(dot8(p[0], p[1], c), 7), offset);
        const __m128i hi = _mm_add_epi16(_mm_srli_epi16(dot8(p[2], p[3], c), 7), offset);
        store16(dstY + j, _mm_packus_epi16(lo, hi));
    }
}

// Rounded byte average of horizontally adjacent pixels: four pixels from two registers.
inline __m128i averagePairs(__m128i a, __m128i b) {
    const __m128 fa = _mm_castsi128_ps(a);
    const __m128 fb = _mm_castsi128_ps(b);
    // The float shuffle only picks whole 32-bit pixels from two registers; the casts change no
    // bits. even holds pixels 0 and 2 of a and then of b, odd their right-hand neighbours 1 and 3.
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_avg_epu8(even, odd);
}

inline __m128i chroma8(__m128i b0, __m128i b1, __m128i coefficients) {
    // The arithmetic shift keeps the sign and rounds down: a sum of -300 becomes -2, then 126.
    // Adding 128 centres the signed result in the byte range.
    return _mm_add_epi16(_mm_srai_epi16(dot8(b0, b1, coefficients), 8), _mm_set1_epi16(128));
}

template <int Bytes>
void uvRow(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
           const int8_t* uCoefficients, const int8_t* vCoefficients, int width) {
    const __m128i cu = loadCoefficients(uCoefficients);
    const __m128i cv = loadCoefficients(vCoefficients);
    const uint8_t* row1 = src + srcStride;
    const ptrdiff_t n = width;
    for (ptrdiff_t j = 0; j + 16 <= n; j += 16) {
        __m128i p[4], q[4];
        loadPixels16<Bytes>(src + j * Bytes, p);
        loadPixels16<Bytes>(row1 + j * Bytes, q);
        // Rows are averaged first, then neighbouring pixels, and each step rounds up. Values 0, 1
        // above 0, 0 thus end as 1, not 0, so a row that must give the same bytes has to round
        // twice as well.
        for (int i = 0; i < 4; ++i) p[i] = _mm_avg_epu8(p[i], q[i]);
        const __m128i b0 = averagePairs(p[0], p[1]);
        const __m128i b1 = averagePairs(p[2], p[3]);
        const __m128i u = chroma8(b0, b1, cu);
        const __m128i v = chroma8(b0, b1, cv);
        // One pack clamps both planes and leaves the 8 U samples in the low half and the 8 V
        // samples in the high half, ready for two 8-byte stores.
        const __m128i packed = _mm_packus_epi16(u, v);
        store8(dstU + j / 2, packed);
        store8(dstV + j / 2, _mm_srli_si128(packed, 8));
    }
}

// ---- Reordering, merging, splitting ----

// 16 three-byte pixels to four-byte pixels through a shuffle of each widened group, with the
// fourth byte set to 255.
inline void threeToFour(const uint8_t* src, uint8_t* dst, __m128i mask) {
    // x86 is little-endian, so 0xff000000 sets the fourth byte in memory. The mask decides the
    // order of the other three.
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i r0 = load16(src);
    const __m128i r1 = load16(src + 16);
    const __m128i r2 = load16(src + 32);
    store16(dst, _mm_or_si128(_mm_shuffle_epi8(r0, mask), opaque));
    store16(dst + 16, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(r1, r0, 12), mask), opaque));
    store16(dst + 32, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(r2, r1, 8), mask), opaque));
    store16(dst + 48, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(r2, 4), mask), opaque));
}

}  // namespace

void rowYuvToBgr(const uint8_t* y, const uint8_t* first, const uint8_t* second, uint8_t* dst,
                 const YuvToRgbCoefficients* coefficients, int width) {
    yuvRow<0>(y, first, second, dst, coefficients, width);
}
void rowYuvToBgra(const uint8_t* y, const uint8_t* first, const uint8_t* second, uint8_t* dst,
                  const YuvToRgbCoefficients* coefficients, int width) {
    yuvRow<1>(y, first, second, dst, coefficients, width);
}
void rowYuvToAbgr(const uint8_t* y, const uint8_t* first, const uint8_t* second, uint8_t* dst,
                  const YuvToRgbCoefficients* coefficients, int width) {
    yuvRow<2>(y, first, second, dst, coefficients, width);
}

// Both coefficient pointers must lead to 16 readable bytes, because each is loaded as a full
// vector.
void rowToUv4Bytes(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                   const int8_t* uCoefficients, const int8_t* vCoefficients, int width) {
    uvRow<4>(src, srcStride, dstU, dstV, uCoefficients, vCoefficients, width);
}

// The luma and chroma rows of one byte order (the four-byte chroma rows are rowToUv4Bytes).
#define VEXA_SSSE3_PACKED_ROWS(Order, bytes, coefficients)                                    \
    void row##Order##ToY(const uint8_t* src, uint8_t* dstY, int width) {                       \
        yRow<bytes>(src, dstY, width, coefficients.y);                                         \
    }                                                                                          \
    void row##Order##ToUv(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,     \
                          int width) {                                                         \
        uvRow<bytes>(src, srcStride, dstU, dstV, coefficients.u, coefficients.v, width);       \
    }

// The three-byte orders can use the four-byte tables because widen3 zeroes the fourth byte, so the
// coefficient at that position adds nothing.
VEXA_SSSE3_PACKED_ROWS(Rgba, 4, rgbaToYuvCoefficients)
VEXA_SSSE3_PACKED_ROWS(Bgra, 4, bgraToYuvCoefficients)
VEXA_SSSE3_PACKED_ROWS(Argb, 4, argbToYuvCoefficients)
VEXA_SSSE3_PACKED_ROWS(Abgr, 4, abgrToYuvCoefficients)
VEXA_SSSE3_PACKED_ROWS(Rgb, 3, rgbaToYuvCoefficients)
VEXA_SSSE3_PACKED_ROWS(Bgr, 3, bgraToYuvCoefficients)
#undef VEXA_SSSE3_PACKED_ROWS

void rowDropAlpha(const uint8_t* src, uint8_t* dst, int width) {
    // Gathers the first three bytes of each pixel in the low 12 bytes and zeroes the top 4, so
    // that neighbouring groups can be joined with OR.
    const __m128i mask = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    const ptrdiff_t n = width;
    for (ptrdiff_t j = 0; j + 16 <= n; j += 16) {
        const uint8_t* s = src + 4 * j;
        const __m128i c0 = _mm_shuffle_epi8(load16(s), mask);
        const __m128i c1 = _mm_shuffle_epi8(load16(s + 16), mask);
        const __m128i c2 = _mm_shuffle_epi8(load16(s + 32), mask);
        const __m128i c3 = _mm_shuffle_epi8(load16(s + 48), mask);
        uint8_t* d = dst + 3 * j;
        // Four runs of 12 bytes fill three registers of 16, split as 12 + 4, 8 + 8 and 4 + 12. The
        // byte shifts fill with zeros, so the parts joined by OR do not disturb each other.
        store16(d, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
        store16(d + 16, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
        store16(d + 32, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    }
}

void rowAddAlpha(const uint8_t* src, uint8_t* dst, int width) {
    const __m128i mask = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const ptrdiff_t n = width;
    for (ptrdiff_t j = 0; j + 16 <= n; j += 16) threeToFour(src + 3 * j, dst + 4 * j, mask);
}

void rowRgbToBgra(const uint8_t* src, uint8_t* dst, int width) {
    // Swaps the first and third byte of each pixel and leaves the middle one; this order is the
    // only difference from rowAddAlpha.
    const __m128i mask = _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
    const ptrdiff_t n = width;
    for (ptrdiff_t j = 0; j + 16 <= n; j += 16) threeToFour(src + 3 * j, dst + 4 * j, mask);
}

void rowMergeUv(const uint8_t* first, const uint8_t* second, uint8_t* dstPairs, int pairs) {
    const ptrdiff_t n = pairs;
    for (ptrdiff_t i = 0; i + 16 <= n; i += 16) {
        const __m128i a = load16(first + i);
        const __m128i b = load16(second + i);
        // The low unpack yields pairs 0 to 7 and the high one pairs 8 to 15, so the 32 output
        // bytes stay in order.
        store16(dstPairs + 2 * i, _mm_unpacklo_epi8(a, b));
        store16(dstPairs + 2 * i + 16, _mm_unpackhi_epi8(a, b));
    }
}

void rowSplitUv(const uint8_t* srcPairs, uint8_t* dstFirst, uint8_t* dstSecond, int pairs) {
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    const ptrdiff_t n = pairs;
    for (ptrdiff_t i = 0; i + 16 <= n; i += 16) {
        const __m128i a = load16(srcPairs + 2 * i);
        const __m128i b = load16(srcPairs + 2 * i + 16);
        // The pack saturates, so each word must first be brought into 0..255. The mask keeps the
        // first byte of a pair and the logical shift the second. Without the mask, the pair 1, 2
        // would be the word 0x0201 and pack to 255.
        store16(dstFirst + i, _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes)));
        store16(dstSecond + i, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
}

}  // namespace VexaMobile
