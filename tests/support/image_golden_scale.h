// Scalar golden model of the image scalers: every row kernel's arithmetic, written per output,
// and every whole-image path (planes, I420 planes, packed pixels) written as plain loops over
// output samples, with no row buffers, rings or blocks. The scalers must agree with it bit for
// bit, with and without SSSE3.
//
// Two behaviours of the scalers are part of the model: an interpolation that reaches past the
// last pixel of a row reads the last pixel instead, and a step too large for int32 is held at
// INT32_MAX (only a single output sample can have one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace golden {

// An image of bpp-byte pixels; stride in bytes (may be negative).
struct Image {
    const uint8_t* data = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    int bpp = 1;
    const uint8_t* row(int64_t r) const { return data + ptrdiff_t(r) * stride; }
};

// ---- Per-output arithmetic ----
int blend(int a, int b, int f);             // f = 0: a; else (a*(256-f) + b*f + 128) >> 8
int bilinear7(int a, int b, int64_t xj);    // SSSE3 column weights, 127/128, no rounding
int bilinear16(int a, int b, int64_t xj);   // one-byte tail, 16-bit fraction
int bilinear6Rounded(int a, int b, int64_t xj);  // three-byte pairs
int bilinear7Rounded(int a, int b, int64_t xj);  // three-byte last outputs
int boxOnce(int a, int b, int c, int d);    // (a+b+c+d+2) >> 2
int boxTwice(int a, int b, int c, int d);   // rows first (a,c) (b,d), then the pair

// Column arithmetic of one output.
enum class ColKind { Point, Bilinear7, Bilinear16, Bilinear6R, Bilinear7R };
// Arithmetic the selected column row uses for output j of a row of `width` outputs.
ColKind selectedColKind(int filter, int bpp, int width, int j);
// Box arithmetic the selected 2:1 row uses for output j.
bool selectedBoxTwice(int bpp, int width, int j);

// width outputs of column scaling of one row of rowPixels pixels, each output j with `kind(j)`.
// The neighbour of the last pixel is the last pixel.
template <class KindOf>
std::vector<uint8_t> scaleCols(const uint8_t* row, int rowPixels, int bpp, int width, int32_t x,
                               int32_t dx, KindOf kindOf);
std::vector<uint8_t> scaleColsSelected(const uint8_t* row, int rowPixels, int bpp, int width,
                                       int32_t x, int32_t dx, int filter);
std::vector<uint8_t> blendRow(const uint8_t* row0, const uint8_t* row1, size_t bytes, int f);

// ---- Steps ----
struct Steps {
    int32_t x = 0, y = 0, dx = 0, dy = 0;
};
Steps steps(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int filter);

// ---- Whole images: dense results, dstWidth * bpp bytes per row ----
// Height-only scaling of `width` pixels from source column x >> 16 (fraction ignored), rows
// sampled from y in steps of dy.
std::vector<uint8_t> resizeVertical(const Image& src, int width, int dstHeight, int32_t x, int32_t y,
                                    int32_t dy, int filter);
std::vector<uint8_t> resizePlane(const Image& src, int dstWidth, int dstHeight, int filter);
std::vector<uint8_t> resizePacked(const Image& src, int dstWidth, int dstHeight, int filter);

// ---- Template body ----
int colValue(ColKind kind, int a, int b, int64_t xj);

template <class KindOf>
std::vector<uint8_t> scaleCols(const uint8_t* row, int rowPixels, int bpp, int width, int32_t x,
                               int32_t dx, KindOf kindOf) {
    std::vector<uint8_t> out(size_t(width) * bpp);
    for (int j = 0; j < width; ++j) {
        const int64_t xj = int64_t(x) + int64_t(j) * dx;
        const int64_t i = xj >> 16;
        const int64_t n = i + 1 < rowPixels ? i + 1 : rowPixels - 1;
        for (int c = 0; c < bpp; ++c)
            out[size_t(j) * bpp + c] =
                uint8_t(colValue(kindOf(j), row[i * bpp + c], row[n * bpp + c], xj));
    }
    return out;
}

}  // namespace golden
