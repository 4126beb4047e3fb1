// Scalar golden model of the image module's colour conversions: every output byte computed on
// its own from the fixed-point formulas of the BT.601 limited-range transform, without rows,
// blocks or selectors. The library's rows (SSSE3, any-width and portable) must match it bit for
// bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "tests/support/guarded_buffer.h"

namespace testsupport {
namespace golden {

struct Rgb {
    uint8_t r, g, b;
};

// I420 sample to colour: luma gain 18997 * 257 / 65536 (about 74.5 / 64), chroma gains of
// 2.0 (U to blue), -0.391 and -0.8125 (U, V to green), 1.594 (V to red), rounded by 32 and
// shifted by 6 with clipping to 0..255.
Rgb yuvToRgb(int y, int u, int v);

// ((33 R + 65 G + 13 B) >> 7) + 16: the luma of codes 6, 8, 9 and 10-15.
uint8_t luma(int r, int g, int b);
// (66 R + 129 G + 25 B + 0x1080) >> 8: the luma of code 7.
uint8_t lumaRounded(int r, int g, int b);
// Chroma of one (already averaged) pixel: ((c_R R + c_G G + c_B B) >> 8) + 128 with
// (-38, -74, 112) for U and (112, -94, -18) for V.
uint8_t chromaU(int r, int g, int b);
uint8_t chromaV(int r, int g, int b);

// Rounded byte mean (a + b + 1) >> 1.
inline uint8_t mean(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Byte orders of the packed side of a code, in memory order ("RGB", "BGRA", "ARGB", ...; A is
// ignored on input and written as 255 on output). Empty for codes whose packed side is not
// described by an order (0-2 reorder bytes; 22-25 have no packed side).
std::string packedOrder(int code);

// Planes a code reads (source) or writes (destination) for an image of width x height, in
// plane order: bytes per row (without padding) and rows.
struct PlaneShape {
    int64_t rowBytes;
    int rows;
};
std::vector<PlaneShape> sourcePlanes(int code, int width, int height);
std::vector<PlaneShape> destinationPlanes(int code, int width, int height);

// Converts like convertColor with the given code (0-2, 6-25), assuming valid arguments: sizes
// from src.width[0] and src.height[0], the planes and strides each code uses (see image.h).
// Writes only the bytes that belong to the destination image.
void convertColor(int code, const VexaMobile::ImageDesc& src, const VexaMobile::ImageDesc& dst);

}  // namespace golden

// The planes of one image, each in its own buffer that ends at an inaccessible page right after
// the last byte of its last row, with `padding` bytes between rows. desc carries the planes and
// strides; width[0] and height[0] are the image size.
class GuardedImage {
public:
    GuardedImage(const std::vector<golden::PlaneShape>& planes, int width, int height,
                 int padding, uint8_t fill);

    VexaMobile::ImageDesc desc{};
    size_t planeCount() const { return buffers_.size(); }
    size_t planeBytes(size_t plane) const { return buffers_[plane]->size(); }
    // All bytes of a plane's buffer, padding included.
    std::vector<uint8_t> bytes(size_t plane) const;
    void fillRandom(uint32_t seed);

private:
    std::vector<std::unique_ptr<GuardedBuffer>> buffers_;
};

}  // namespace testsupport
