// Coefficient records and the portable conversion rows. The portable rows follow the SSSE3
// rows step for step (16-bit sums with the same saturation and wrapping), so that both give
// the same bytes for every input.
#include "image/convert_rows.h"

#include <cstddef>

namespace VexaMobile {

namespace {

constexpr YuvToRgbCoefficients makeYuvToRgb(int c0a, int c0b, int c1a, int c1b, int c2a, int c2b,
                                            int bias0, int bias1, int bias2, int gain) {
    YuvToRgbCoefficients r{};
    for (int i = 0; i < 16; ++i) {
        r.channel0[2 * i] = static_cast<int8_t>(c0a);
        r.channel0[2 * i + 1] = static_cast<int8_t>(c0b);
        r.channel1[2 * i] = static_cast<int8_t>(c1a);
        r.channel1[2 * i + 1] = static_cast<int8_t>(c1b);
        r.channel2[2 * i] = static_cast<int8_t>(c2a);
        r.channel2[2 * i + 1] = static_cast<int8_t>(c2b);
        r.bias0[i] = static_cast<int16_t>(bias0);
        r.bias1[i] = static_cast<int16_t>(bias1);
        r.bias2[i] = static_cast<int16_t>(bias2);
        r.gain[i] = static_cast<int16_t>(gain);
    }
    return r;
}

// Places the R, G, B coefficients at the byte positions of one four-byte order; the byte
// position of A gets 0.
constexpr void placeOrder(int8_t* out, int rPos, int gPos, int bPos, int r, int g, int b) {
    for (int i = 0; i < 16; i += 4) {
        for (int k = 0; k < 4; ++k) out[i + k] = 0;
        out[i + rPos] = static_cast<int8_t>(r);
        out[i + gPos] = static_cast<int8_t>(g);
        out[i + bPos] = static_cast<int8_t>(b);
    }
}

constexpr PackedToYuvCoefficients makePackedToYuv(int rPos, int gPos, int bPos) {
    PackedToYuvCoefficients c{};
    placeOrder(c.y, rPos, gPos, bPos, 33, 65, 13);
    placeOrder(c.u, rPos, gPos, bPos, -38, -74, 112);
    placeOrder(c.v, rPos, gPos, bPos, 112, -94, -18);
    return c;
}

// 16-bit lane arithmetic as the vector instructions do it.
inline int sat16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
inline int wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline uint8_t satU8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t avgU8(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Byte multiply-add of unsigned samples and signed coefficients: pairs saturated to 16 bits,
// the two pair sums added in 16 bits with wrap-around.
inline int dot4(const uint8_t* p, const int8_t* c) {
    return wrap16(sat16(p[0] * c[0] + p[1] * c[1]) + sat16(p[2] * c[2] + p[3] * c[3]));
}

inline uint8_t lumaFromDot(int dot) {
    return satU8(wrap16((static_cast<uint16_t>(dot) >> 7) + 16));
}

inline uint8_t chromaFromDot(int dot) { return satU8(wrap16((dot >> 8) + 128)); }

// The coefficient record's values, read once per row.
struct YuvTerms {
    int pair[3][2];
    int bias[3];
    uint32_t gain;

    explicit YuvTerms(const YuvToRgbCoefficients* c)
        : pair{{c->channel0[0], c->channel0[1]},
               {c->channel1[0], c->channel1[1]},
               {c->channel2[0], c->channel2[1]}},
          bias{c->bias0[0], c->bias1[0], c->bias2[0]},
          gain(static_cast<uint16_t>(c->gain[0])) {}

    // Channel k before the luma: bias - (first, second) . pair, in 16 bits.
    void chroma(int first, int second, int out[3]) const {
        for (int k = 0; k < 3; ++k)
            out[k] = wrap16(bias[k] - sat16(first * pair[k][0] + second * pair[k][1]));
    }
    // Luma sample doubled into a word, times the gain, high half.
    int luma(int y) const { return static_cast<int>((static_cast<uint32_t>(y * 257) * gain) >> 16); }
};

template <int Layout>  // 0: c0 c1 c2; 1: c0 c1 c2 255; 2: 255 c0 c1 c2
inline void storeYuvPixel(uint8_t* d, const int chroma[3], int yScaled) {
    uint8_t* c = Layout == 2 ? d + 1 : d;
    for (int k = 0; k < 3; ++k) c[k] = satU8(sat16(chroma[k] + yScaled) >> 6);
    if (Layout == 1) d[3] = 255;
    if (Layout == 2) d[0] = 255;
}

template <int Layout>
void yuvRowPortable(const uint8_t* y, const uint8_t* first, const uint8_t* second, uint8_t* dst,
                    const YuvToRgbCoefficients* coefficients, int width) {
    constexpr ptrdiff_t bytes = Layout == 0 ? 3 : 4;
    const YuvTerms terms(coefficients);
    const ptrdiff_t n = width;
    // Pixels 2i and 2i + 1 share chroma sample i.
    for (ptrdiff_t j = 0; j < n; j += 2) {
        int chroma[3];
        terms.chroma(first[j >> 1], second[j >> 1], chroma);
        storeYuvPixel<Layout>(dst + j * bytes, chroma, terms.luma(y[j]));
        if (j + 1 < n) storeYuvPixel<Layout>(dst + (j + 1) * bytes, chroma, terms.luma(y[j + 1]));
    }
}

// Reads pixel j of a three- or four-byte row as four bytes (zero fourth byte for three).
template <int Bytes>
inline void loadPixel(const uint8_t* row, ptrdiff_t j, uint8_t out[4]) {
    const uint8_t* p = row + j * Bytes;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = Bytes == 4 ? p[3] : 0;
}

template <int Bytes>
void yRowPortable(const uint8_t* src, uint8_t* dstY, int width, const int8_t* coefficients) {
    for (ptrdiff_t j = 0; j < width; ++j) {
        uint8_t p[4];
        loadPixel<Bytes>(src, j, p);
        dstY[j] = lumaFromDot(dot4(p, coefficients));
    }
}

// Chroma sample m averages the two rows byte by byte, then pixels 2m and 2m + 1 (pixel 2m
// alone, averaged with itself, at the end of an odd width).
template <int Bytes>
void uvRowPortable(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV, int width,
                   const PackedToYuvCoefficients& c) {
    const uint8_t* row1 = src + srcStride;
    const ptrdiff_t samples = (static_cast<ptrdiff_t>(width) + 1) / 2;
    for (ptrdiff_t m = 0; m < samples; ++m) {
        const ptrdiff_t left = 2 * m;
        const ptrdiff_t right = left + 1 < width ? left + 1 : left;
        uint8_t a0[4], b0[4], a1[4], b1[4], mean[4];
        loadPixel<Bytes>(src, left, a0);
        loadPixel<Bytes>(row1, left, b0);
        loadPixel<Bytes>(src, right, a1);
        loadPixel<Bytes>(row1, right, b1);
        for (int k = 0; k < 4; ++k) mean[k] = avgU8(avgU8(a0[k], b0[k]), avgU8(a1[k], b1[k]));
        dstU[m] = chromaFromDot(dot4(mean, c.u));
        dstV[m] = chromaFromDot(dot4(mean, c.v));
    }
}

}  // namespace

const YuvToRgbCoefficients bt601Coefficients =
    makeYuvToRgb(-128, 0, 25, 52, 0, -102, -17544, 8696, -14216, 18997);
const YuvToRgbCoefficients bt601CoefficientsSwapped =
    makeYuvToRgb(-102, 0, 52, 25, 0, -128, -14216, 8696, -17544, 18997);

const PackedToYuvCoefficients rgbaToYuvCoefficients = makePackedToYuv(0, 1, 2);
const PackedToYuvCoefficients bgraToYuvCoefficients = makePackedToYuv(2, 1, 0);
const PackedToYuvCoefficients argbToYuvCoefficients = makePackedToYuv(1, 2, 3);
const PackedToYuvCoefficients abgrToYuvCoefficients = makePackedToYuv(3, 2, 1);

void rowYuvToBgrPortable(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                         uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width) {
    yuvRowPortable<0>(y, first, second, dst, coefficients, width);
}
void rowYuvToBgraPortable(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                          uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width) {
    yuvRowPortable<1>(y, first, second, dst, coefficients, width);
}
void rowYuvToAbgrPortable(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                          uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width) {
    yuvRowPortable<2>(y, first, second, dst, coefficients, width);
}

// The luma and chroma rows of one byte order.
#define VEXA_PORTABLE_PACKED_ROWS(Order, bytes, coefficients)                          \
    void row##Order##ToYPortable(const uint8_t* src, uint8_t* dstY, int width) {        \
        yRowPortable<bytes>(src, dstY, width, coefficients.y);                          \
    }                                                                                   \
    void row##Order##ToUvPortable(const uint8_t* src, int srcStride, uint8_t* dstU,     \
                                  uint8_t* dstV, int width) {                           \
        uvRowPortable<bytes>(src, srcStride, dstU, dstV, width, coefficients);          \
    }

VEXA_PORTABLE_PACKED_ROWS(Rgba, 4, rgbaToYuvCoefficients)
VEXA_PORTABLE_PACKED_ROWS(Bgra, 4, bgraToYuvCoefficients)
VEXA_PORTABLE_PACKED_ROWS(Argb, 4, argbToYuvCoefficients)
VEXA_PORTABLE_PACKED_ROWS(Abgr, 4, abgrToYuvCoefficients)
VEXA_PORTABLE_PACKED_ROWS(Rgb, 3, rgbaToYuvCoefficients)
VEXA_PORTABLE_PACKED_ROWS(Bgr, 3, bgraToYuvCoefficients)
#undef VEXA_PORTABLE_PACKED_ROWS

void rowDropAlphaPortable(const uint8_t* src, uint8_t* dst, int width) {
    for (ptrdiff_t j = 0; j < width; ++j) {
        dst[3 * j] = src[4 * j];
        dst[3 * j + 1] = src[4 * j + 1];
        dst[3 * j + 2] = src[4 * j + 2];
    }
}

void rowAddAlphaPortable(const uint8_t* src, uint8_t* dst, int width) {
    for (ptrdiff_t j = 0; j < width; ++j) {
        dst[4 * j] = src[3 * j];
        dst[4 * j + 1] = src[3 * j + 1];
        dst[4 * j + 2] = src[3 * j + 2];
        dst[4 * j + 3] = 255;
    }
}

void rowRgbToBgraPortable(const uint8_t* src, uint8_t* dst, int width) {
    for (ptrdiff_t j = 0; j < width; ++j) {
        dst[4 * j] = src[3 * j + 2];
        dst[4 * j + 1] = src[3 * j + 1];
        dst[4 * j + 2] = src[3 * j];
        dst[4 * j + 3] = 255;
    }
}

void rowMergeUvPortable(const uint8_t* first, const uint8_t* second, uint8_t* dstPairs,
                        int pairs) {
    for (ptrdiff_t i = 0; i < pairs; ++i) {
        dstPairs[2 * i] = first[i];
        dstPairs[2 * i + 1] = second[i];
    }
}

void rowSplitUvPortable(const uint8_t* srcPairs, uint8_t* dstFirst, uint8_t* dstSecond,
                        int pairs) {
    for (ptrdiff_t i = 0; i < pairs; ++i) {
        dstFirst[i] = srcPairs[2 * i];
        dstSecond[i] = srcPairs[2 * i + 1];
    }
}

void rowRgbToYScalar(const uint8_t* src, uint8_t* dstY, int width) {
    for (ptrdiff_t j = 0; j < width; ++j) {
        const uint8_t* p = src + 3 * j;
        dstY[j] = static_cast<uint8_t>((66 * p[0] + 129 * p[1] + 25 * p[2] + 0x1080) >> 8);
    }
}

}  // namespace VexaMobile
