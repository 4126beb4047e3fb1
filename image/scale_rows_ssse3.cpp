// SSSE3 scale rows. Each works in whole blocks only; the selectors hand them out for whole
// multiples of their block. Loads and stores are unaligned and stay inside the bytes a row owns.
#include <tmmintrin.h>

#include <cstring>

#include "image/scale_rows.h"

namespace VexaMobile {

namespace {

inline __m128i load32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline __m128i load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Writes the low four bytes only, so a twelve-byte group can be finished without touching what
// follows it.
inline void store32(uint8_t* p, __m128i v) {
    const int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
}

// Bytes (127 - f, f) of the 7-bit column weight of position xj, as one 16-bit lane.
inline int weight7(int64_t xj) {
    // The weights sum to 127, not 128, because _mm_maddubs_epi16 reads them as signed bytes, where
    // 128 would become -128. Position 0x18000 has f = 64 and gives the pair (63, 64).
    const int f = int((xj >> 9) & 127);
    return (127 - f) | (f << 8);
}

// The 6-bit counterpart takes f from bits 10-15. Both bytes fit a signed byte even when they sum
// to a full 64; position 0x18000 gives (32, 32).
inline int weight6(int64_t xj) {
    const int f = int((xj >> 10) & 63);
    return (64 - f) | (f << 8);
}

}  // namespace

// Mixes a row with the one stride bytes further on, weighted 256 - f to f. widthBytes has to be a
// multiple of 16, since the last block is loaded and stored whole.
void rowBlend(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t widthBytes, int f) {
    // A zero fraction copies the row without reading the second one, so it also works on the last
    // row of an image.
    if (f == 0) {
        for (ptrdiff_t i = 0; i < widthBytes; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        return;
    }
    const uint8_t* row1 = src + stride;
    // Equal weights reduce to the rounded byte average: (128a + 128b + 128) >> 8 equals (a + b +
    // 1) >> 1, the same bytes as the general path.
    if (f == 128) {
        for (ptrdiff_t i = 0; i < widthBytes; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_avg_epu8(a, b));
        }
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16(int16_t(256 - f));
    const __m128i wb = _mm_set1_epi16(int16_t(f));
    const __m128i round = _mm_set1_epi16(128);
    for (ptrdiff_t i = 0; i < widthBytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + i));
        // a * (256 - f) + b * f + 128 stays below 65536: the sums are exact in unsigned words.
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wa),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wa),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
        // Adding 128 rounds to nearest: a = 10, b = 20, f = 64 gives 1920 + 1280 + 128 = 3328, and
        // 3328 >> 8 = 13. The shift is logical because sums can exceed 32767.
        lo = _mm_srli_epi16(_mm_add_epi16(lo, round), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, round), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
}

// Needs widthBytes to be a multiple of 32; a remainder would be read and written past the end of
// the row.
void rowCopy(const uint8_t* src, uint8_t* dst, ptrdiff_t widthBytes) {
    for (ptrdiff_t i = 0; i < widthBytes; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    }
}

// Resamples one-byte pixels along a row. x and dx are 16.16 fixed point: the bits above the low
// sixteen pick the left pixel, the low sixteen say how far the sample lies toward the right one.
// The byte after the left pixel is read even at fraction zero, so the last position needs a
// neighbour inside the row.
void scaleColsBilinear8(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx) {
    const __m128i mask7 = _mm_set1_epi16(127);
    int64_t xj = x;
    for (int j = 0; j < width; j += 8) {
        // Gather the eight neighbour pairs by index, one 16-bit lane each.
        int32_t pos[8];
        int pair[8];
        for (int k = 0; k < 8; ++k, xj += dx) {
            uint16_t v;
            // One load fetches both neighbours; on little-endian x86 the left pixel lands in the
            // low byte, opposite the weight 127 - f.
            std::memcpy(&v, srcRow + (xj >> 16), 2);
            pair[k] = v;
            pos[k] = int32_t(xj & 0xffff);
        }
        const __m128i pairs = _mm_setr_epi16(int16_t(pair[0]), int16_t(pair[1]), int16_t(pair[2]),
                                             int16_t(pair[3]), int16_t(pair[4]), int16_t(pair[5]),
                                             int16_t(pair[6]), int16_t(pair[7]));
        // Weights (127 - f, f) with f = bits 9-15 of the position.
        const __m128i fractions = _mm_setr_epi16(int16_t(pos[0]), int16_t(pos[1]), int16_t(pos[2]),
                                                 int16_t(pos[3]), int16_t(pos[4]), int16_t(pos[5]),
                                                 int16_t(pos[6]), int16_t(pos[7]));
        const __m128i f = _mm_and_si128(_mm_srli_epi16(fractions, 9), mask7);
        // With fraction 0x8000, f is 64 and the weights are 63 and 64; neighbours 100 and 200 then
        // sum to 19100, and 19100 >> 7 gives 149.
        const __m128i weights = _mm_or_si128(_mm_sub_epi16(mask7, f), _mm_slli_epi16(f, 8));
        // a * (127 - f) + b * f in one byte multiply-add per pair; at most 255 * 127.
        const __m128i sums = _mm_srli_epi16(_mm_maddubs_epi16(pairs, weights), 7);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(sums, sums));
    }
}

// The filter of scaleColsBilinear8 for four-byte pixels, with four outputs per pass made in two
// halves. An eight-byte load brings a pixel and its right neighbour, and one weight pair serves
// all four channels.
void scaleColsBilinear32(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx) {
    // Interleave the channels of a pixel and its right neighbour: a0 b0 a1 b1 a2 b2 a3 b3.
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const int whole = width - width % 4;
    int64_t xj = x;
    for (int j = 0; j < whole; j += 4) {
        __m128i halves[2];
        for (int h = 0; h < 2; ++h) {
            const int64_t x0 = xj, x1 = xj + dx;
            xj += 2 * int64_t(dx);
            const __m128i p = _mm_unpacklo_epi64(load64(srcRow + (x0 >> 16) * 4),
                                                 load64(srcRow + (x1 >> 16) * 4));
            const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(weight7(x0))),
                                                 _mm_set1_epi16(int16_t(weight7(x1))));
            halves[h] = _mm_srli_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(p, interleave), w), 7);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + ptrdiff_t(j) * 4),
                         _mm_packus_epi16(halves[0], halves[1]));
    }
}

// Resamples three-byte pixels two at a time with 6-bit weights, then finishes the row singly with
// 7-bit weights. The two round differently, so moving the point where one hands over to the other
// can change output bytes.
void scaleColsBilinear24(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx) {
    // Each vector store writes two bytes beyond its pair, so at least one pixel must be left for
    // the scalar loop. Even widths leave two and odd widths one: widths 6 and 5 both do 4 outputs
    // in pairs, width 2 does none.
    int pairs = 0;
    if (width >= 4 && width % 2 == 0) pairs = width - 2;
    if (width >= 3 && width % 2 == 1) pairs = width - 1;
    // From the bytes p0 p1 p2 p3 | p2 p3 p4 p5 of two loads per output: (p0,p3) (p1,p4) (p2,p5)
    // for the first output of the pair, then the same for the second; the last two words zero.
    const __m128i interleave =
        _mm_setr_epi8(0, 3, 1, 6, 2, 7, 8, 11, 9, 14, 10, 15, -1, -1, -1, -1);
    const __m128i round = _mm_set1_epi16(32);
    int64_t xj = x;
    int j = 0;
    for (; j < pairs; j += 2) {
        const int64_t x0 = xj, x1 = xj + dx;
        xj += 2 * int64_t(dx);
        const uint8_t* s0 = srcRow + (x0 >> 16) * 3;
        const uint8_t* s1 = srcRow + (x1 >> 16) * 3;
        // Overlapping four-byte loads at 0 and 2 cover exactly the six bytes of both pixels; an
        // eight-byte load would read two bytes past the right neighbour.
        const __m128i b0 = _mm_unpacklo_epi32(load32(s0), load32(s0 + 2));
        const __m128i b1 = _mm_unpacklo_epi32(load32(s1), load32(s1 + 2));
        const __m128i p = _mm_shuffle_epi8(_mm_unpacklo_epi64(b0, b1), interleave);
        const int w0 = weight6(x0), w1 = weight6(x1);
        const __m128i w = _mm_setr_epi16(int16_t(w0), int16_t(w0), int16_t(w0), int16_t(w1),
                                         int16_t(w1), int16_t(w1), 0, 0);
        const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(p, w), round), 6);
        // Six result bytes and two more, which the next pair or the last outputs overwrite.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + ptrdiff_t(j) * 3), _mm_packus_epi16(v, v));
    }
    for (; j < width; ++j, xj += dx) {
        const uint8_t* s = srcRow + (xj >> 16) * 3;
        const int f7 = int((xj >> 9) & 127);
        for (int c = 0; c < 3; ++c) {
            const int a = s[c], b = s[c + 3];
            // The difference may be negative, and the arithmetic shift rounds it down: a = 200, b
            // = 100, f7 = 64 gives -6336 >> 7 = -50, hence 150.
            dst[ptrdiff_t(j) * 3 + c] = uint8_t(a + ((f7 * (b - a) + 64) >> 7));
        }
    }
}

// Halves a one-byte plane in both directions, each output being the mean of a 2x2 block. width
// counts output pixels and must be a multiple of 16.
void scaleDown2Box8(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    const uint8_t* row1 = src + stride;
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i two = _mm_set1_epi16(2);
    for (int j = 0; j < width; j += 16) {
        const uint8_t* s0 = src + ptrdiff_t(j) * 2;
        const uint8_t* s1 = row1 + ptrdiff_t(j) * 2;
        __m128i sum[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 16 * h));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 16 * h));
            // Multiplying by one adds horizontal neighbours into words. All four pixels are
            // summed, at most 1020, before the single rounding, so 0, 0, 0, 1 gives (1 + 2) >> 2 =
            // 0.
            const __m128i s = _mm_add_epi16(_mm_maddubs_epi16(a, ones), _mm_maddubs_epi16(c, ones));
            sum[h] = _mm_srli_epi16(_mm_add_epi16(s, two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(sum[0], sum[1]));
    }
}

// Halves three-byte pixels by averaging the rows first and the columns after. _mm_avg_epu8 rounds
// up at both steps, so a block of 0, 0, 0, 1 can yield 1 where scaleDown2Box8 yields 0.
void scaleDown2Box24(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    const uint8_t* row1 = src + stride;
    // 24 source bytes (eight pixels) as the 16 bytes at 0 and the 16 at 8: the even pixels'
    // bytes and the odd pixels' bytes, twelve each.
    const __m128i evenLo = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1);
    // Source bytes 18 to 20 lie beyond the first load and appear at 10 to 12 of the second. An
    // index of -1 clears its slot, which lets the two shuffles be joined with OR.
    const __m128i evenHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 10, 11, 12, -1, -1, -1, -1);
    const __m128i oddLo = _mm_setr_epi8(3, 4, 5, 9, 10, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i oddHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, 8, 9, 13, 14, 15, -1, -1, -1, -1);
    for (int j = 0; j < width; j += 16) {
        const uint8_t* s0 = src + ptrdiff_t(j) * 6;
        const uint8_t* s1 = row1 + ptrdiff_t(j) * 6;
        uint8_t* d = dst + ptrdiff_t(j) * 3;
        for (int q = 0; q < 4; ++q) {  // four output pixels (twelve bytes) per step
            const ptrdiff_t o = 24 * q;
            const __m128i lo = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + o)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + o)));
            // Starting at 8 rather than 16 makes this load end with the group's 24th byte, so the
            // last step stays inside the source row.
            const __m128i hi = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + o + 8)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + o + 8)));
            const __m128i even = _mm_or_si128(_mm_shuffle_epi8(lo, evenLo), _mm_shuffle_epi8(hi, evenHi));
            const __m128i odd = _mm_or_si128(_mm_shuffle_epi8(lo, oddLo), _mm_shuffle_epi8(hi, oddHi));
            const __m128i r = _mm_avg_epu8(even, odd);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12 * q), r);
            store32(d + 12 * q + 8, _mm_srli_si128(r, 8));
        }
    }
}

// Averages rows, then columns, with the same double rounding up as scaleDown2Box24.
void scaleDown2Box32(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    const uint8_t* row1 = src + stride;
    for (int j = 0; j < width; j += 4) {
        const uint8_t* s0 = src + ptrdiff_t(j) * 8;
        const uint8_t* s1 = row1 + ptrdiff_t(j) * 8;
        const __m128i r0 = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1)));
        const __m128i r1 = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 16)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 16)));
        // The shuffle reorders pixels 0 1 2 3 to 0 2 1 3, so the low halves hold the even pixels
        // and the high halves the odd ones, ready for the unpacks.
        const __m128i even = _mm_unpacklo_epi64(_mm_shuffle_epi32(r0, _MM_SHUFFLE(3, 1, 2, 0)),
                                                _mm_shuffle_epi32(r1, _MM_SHUFFLE(3, 1, 2, 0)));
        const __m128i odd = _mm_unpackhi_epi64(_mm_shuffle_epi32(r0, _MM_SHUFFLE(3, 1, 2, 0)),
                                               _mm_shuffle_epi32(r1, _MM_SHUFFLE(3, 1, 2, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + ptrdiff_t(j) * 4), _mm_avg_epu8(even, odd));
    }
}

// Halves a plane by picking instead of averaging: output j is source byte 2j + 1 of the first row.
// The stride is ignored because the second row has no part in the result.
void scaleDown2Point8(const uint8_t* src, ptrdiff_t, uint8_t* dst, int width) {
    for (int j = 0; j < width; j += 16) {
        const uint8_t* s = src + ptrdiff_t(j) * 2;
        // Shifting each little-endian word right by 8 keeps its high byte, the odd-numbered pixel.
        const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), 8);
        const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(a, b));
    }
}

}  // namespace VexaMobile
