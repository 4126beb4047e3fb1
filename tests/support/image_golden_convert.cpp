/*
 * Converts images between packed pixels, three separate planes and two planes with interleaved
 * chroma, one output sample at a time, and builds the buffers such conversions run on. The numeric
 * code ties the parts together: it selects the byte order of the packed side, the plane shapes on
 * both ends and the branch of convertColor. GuardedImage turns those shapes into memory and a
 * descriptor. The shape functions and convertColor must agree on each code, since convertColor
 * does not check the planes it is given.
 */
#include "tests/support/image_golden_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <stdexcept>

namespace testsupport {
namespace golden {

namespace {

// Clamps before narrowing; a plain cast would wrap 256 to 0 and -1 to 255.
uint8_t clip(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// Floor division by 2^shift for negative values too.
int floorShift(int v, int shift) { return v >= 0 ? v >> shift : -((-v + (1 << shift) - 1) >> shift); }

// Position of a channel letter in an order, -1 when absent.
int positionOf(const std::string& order, char channel) {
    const size_t p = order.find(channel);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

struct Pixel {
    int r, g, b;
};

// The order must contain R, G and B, because a position of -1 would read the byte before the
// pixel. An A in the order is never looked up.
Pixel readPixel(const uint8_t* p, const std::string& order) {
    return {p[positionOf(order, 'R')], p[positionOf(order, 'G')], p[positionOf(order, 'B')]};
}

void writePixel(uint8_t* p, const std::string& order, Rgb c) {
    for (size_t k = 0; k < order.size(); ++k) {
        switch (order[k]) {
            case 'R': p[k] = c.r; break;
            case 'G': p[k] = c.g; break;
            case 'B': p[k] = c.b; break;
            default: p[k] = 255; break;
        }
    }
}

// The last argument is an offset in bytes, so callers multiply the column by the pixel size first.
const uint8_t* at(const VexaMobile::ImageDesc& d, int plane, ptrdiff_t row, ptrdiff_t byte) {
    return d.plane[plane] + row * d.stride[plane] + byte;
}
uint8_t* atOut(const VexaMobile::ImageDesc& d, int plane, ptrdiff_t row, ptrdiff_t byte) {
    return d.plane[plane] + row * d.stride[plane] + byte;
}

void copyPlane0(const VexaMobile::ImageDesc& src, const VexaMobile::ImageDesc& dst, int w, int h) {
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) *atOut(dst, 0, i, j) = *at(src, 0, i, j);
}

}  // namespace

Rgb yuvToRgb(int y, int u, int v) {
    // y * 257 repeats the byte in 16 bits, so 255 becomes 65535. With neutral chroma, y = 16 gives
    // yScaled 1191, base 31 and output 0; y = 235 gives 17506, 16346 and 255.
    const int yScaled = static_cast<int>((static_cast<int64_t>(y) * 257 * 18997) >> 16);
    // 32 rounds the final shift; 1192 is the luma offset 16 x 74.5.
    const int base = yScaled + 32 - 1192;
    const int du = u - 128, dv = v - 128;
    Rgb out;
    out.b = clip(floorShift(base + 128 * du, 6));
    out.g = clip(floorShift(base - 25 * du - 52 * dv, 6));
    out.r = clip(floorShift(base + 102 * dv, 6));
    return out;
}

uint8_t luma(int r, int g, int b) { return static_cast<uint8_t>(((33 * r + 65 * g + 13 * b) >> 7) + 16); }

// 0x1080 is 16 * 256 + 128, the offset and the rounding half in one constant. White gives 60324 >>
// 8 = 235, against 237 from luma; neither can wrap for byte inputs.
uint8_t lumaRounded(int r, int g, int b) {
    return static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 0x1080) >> 8);
}

// The weights sum to zero, so any grey gives exactly 128. The floor matters below that: pure red
// gives -9690 / 256 = -37.85, floored to -38, hence 90 instead of 91.
uint8_t chromaU(int r, int g, int b) { return clip(floorShift(-38 * r - 74 * g + 112 * b, 8) + 128); }

uint8_t chromaV(int r, int g, int b) { return clip(floorShift(112 * r - 94 * g - 18 * b, 8) + 128); }

// A packed source code and the code 6 above it have opposite colour orders: 10 reads RGB but 16
// writes BGR, and 14 reads ARGB but 20 writes ABGR.
std::string packedOrder(int code) {
    static const char* const orders[26] = {
        "",     "",     "",     "",     "",     "",     "BGR",  "RGB",  "BGRA",
        "RGBA", "RGB",  "BGR",  "RGBA", "BGRA", "ARGB", "ABGR", "BGR",  "RGB",
        "BGRA", "RGBA", "ABGR", "ARGB", "",     "",     "",     ""};
    return code >= 0 && code < 26 ? orders[code] : "";
}

namespace {

std::vector<PlaneShape> packedPlane(int bytes, int w, int h) { return {{int64_t(bytes) * w, h}}; }
// Chroma rounds up in both directions, so a 5 x 3 image has 3 x 2 samples in each chroma plane.
std::vector<PlaneShape> i420Planes(int w, int h) {
    const int64_t cw = (int64_t(w) + 1) / 2;
    const int ch = int((int64_t(h) + 1) / 2);
    return {{w, h}, {cw, ch}, {cw, ch}};
}
std::vector<PlaneShape> semiPlanarPlanes(int w, int h) {
    const int64_t cw = (int64_t(w) + 1) / 2;
    const int ch = int((int64_t(h) + 1) / 2);
    return {{w, h}, {2 * cw, ch}};
}

}  // namespace

std::vector<PlaneShape> sourcePlanes(int code, int width, int height) {
    if (code == 0 || code == 2) return packedPlane(3, width, height);
    if (code == 1) return packedPlane(4, width, height);
    if (code >= 6 && code <= 15) return packedPlane(int(packedOrder(code).size()), width, height);
    if (code >= 16 && code <= 23) return i420Planes(width, height);
    if (code == 24 || code == 25) return semiPlanarPlanes(width, height);
    throw std::invalid_argument("no planes for this code");
}

std::vector<PlaneShape> destinationPlanes(int code, int width, int height) {
    if (code == 0 || code == 2) return packedPlane(4, width, height);
    if (code == 1) return packedPlane(3, width, height);
    if (code >= 6 && code <= 9) return packedPlane(1, width, height);
    if (code >= 10 && code <= 15) return i420Planes(width, height);
    if (code >= 16 && code <= 21) return packedPlane(int(packedOrder(code).size()), width, height);
    if (code == 22 || code == 23) return semiPlanarPlanes(width, height);
    if (code == 24 || code == 25) return i420Planes(width, height);
    throw std::invalid_argument("no planes for this code");
}

void convertColor(int code, const VexaMobile::ImageDesc& src, const VexaMobile::ImageDesc& dst) {
    const int w = src.width[0];
    const int h = src.height[0];
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    const std::string order = packedOrder(code);
    const int bytes = static_cast<int>(order.size());

    if (code >= 0 && code <= 2) {
        const int inBytes = code == 1 ? 4 : 3;
        const int outBytes = code == 1 ? 3 : 4;
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const uint8_t* s = at(src, 0, i, ptrdiff_t(j) * inBytes);
                uint8_t* d = atOut(dst, 0, i, ptrdiff_t(j) * outBytes);
                if (code == 2) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                } else {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
                if (outBytes == 4) d[3] = 255;
            }
        return;
    }
    if (code >= 6 && code <= 15) {
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const Pixel p = readPixel(at(src, 0, i, ptrdiff_t(j) * bytes), order);
                *atOut(dst, 0, i, j) = code == 7 ? lumaRounded(p.r, p.g, p.b) : luma(p.r, p.g, p.b);
            }
        // Codes 6 to 9 have a single destination plane, so they must leave before planes 1 and 2
        // are written.
        if (code <= 9) return;
        for (int k = 0; k < ch; ++k)
            for (int m = 0; m < cw; ++m) {
                // An odd edge repeats its last row or column: with h = 5 and k = 2, r0 and r1 are
                // both 4. Without the limit the read would go past the image.
                const int r0 = 2 * k, r1 = std::min(2 * k + 1, h - 1);
                const int c0 = 2 * m, c1 = std::min(2 * m + 1, w - 1);
                // Rounding twice differs from one mean of four: the values 1, 0, 0, 0 give 1 here,
                // where (1 + 2) >> 2 would give 0.
                const Pixel a = readPixel(at(src, 0, r0, ptrdiff_t(c0) * bytes), order);
                const Pixel b = readPixel(at(src, 0, r0, ptrdiff_t(c1) * bytes), order);
                const Pixel c = readPixel(at(src, 0, r1, ptrdiff_t(c0) * bytes), order);
                const Pixel d = readPixel(at(src, 0, r1, ptrdiff_t(c1) * bytes), order);
                // Rows first, then the horizontal pair, each a rounded mean.
                const int r = mean(mean(a.r, c.r), mean(b.r, d.r));
                const int g = mean(mean(a.g, c.g), mean(b.g, d.g));
                const int bl = mean(mean(a.b, c.b), mean(b.b, d.b));
                *atOut(dst, 1, k, m) = chromaU(r, g, bl);
                *atOut(dst, 2, k, m) = chromaV(r, g, bl);
            }
        return;
    }
    if (code >= 16 && code <= 21) {
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const Rgb c = yuvToRgb(*at(src, 0, i, j), *at(src, 1, i / 2, j / 2),
                                       *at(src, 2, i / 2, j / 2));
                writePixel(atOut(dst, 0, i, ptrdiff_t(j) * bytes), order, c);
            }
        return;
    }
    if (code == 22 || code == 23) {
        copyPlane0(src, dst, w, h);
        // Code 23 puts plane 1 first in each pair and code 22 plane 2. Codes 24 and 25 below undo
        // 23 and 22 in that order.
        const int firstPlane = code == 23 ? 1 : 2;
        const int secondPlane = code == 23 ? 2 : 1;
        for (int k = 0; k < ch; ++k)
            for (int m = 0; m < cw; ++m) {
                *atOut(dst, 1, k, 2 * m) = *at(src, firstPlane, k, m);
                *atOut(dst, 1, k, 2 * m + 1) = *at(src, secondPlane, k, m);
            }
        return;
    }
    if (code == 24 || code == 25) {
        copyPlane0(src, dst, w, h);
        const int firstPlane = code == 24 ? 1 : 2;
        const int secondPlane = code == 24 ? 2 : 1;
        for (int k = 0; k < ch; ++k)
            for (int m = 0; m < cw; ++m) {
                *atOut(dst, firstPlane, k, m) = *at(src, 1, k, 2 * m);
                *atOut(dst, secondPlane, k, m) = *at(src, 1, k, 2 * m + 1);
            }
        return;
    }
    throw std::invalid_argument("no golden conversion for this code");
}

}  // namespace golden
GuardedImage::GuardedImage(const std::vector<golden::PlaneShape>& planes, int width, int height,
                           int padding, uint8_t fill) {
    desc.width[0] = width;
    desc.height[0] = height;
    for (size_t p = 0; p < planes.size() && p < 3; ++p) {
        const int64_t stride = planes[p].rowBytes + padding;
        // The last row carries no padding: 4 rows of 10 bytes with padding 6 take 16 * 3 + 10 = 58
        // bytes, so the buffer ends with the last pixel.
        const size_t bytes = size_t(stride * (planes[p].rows - 1) + planes[p].rowBytes);
        buffers_.push_back(std::make_unique<GuardedBuffer>(bytes));
        // Padding gets the fill value too, so a later look at bytes() can show whether it was
        // overwritten.
        memset(buffers_.back()->data(), fill, bytes);
        desc.plane[p] = buffers_.back()->data();
        desc.stride[p] = int32_t(stride);
        if (p > 0) {
            desc.width[p] = (width + 1) / 2;
            desc.height[p] = planes[p].rows;
        }
    }
}

std::vector<uint8_t> GuardedImage::bytes(size_t plane) const {
    const GuardedBuffer& b = *buffers_[plane];
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

// One generator runs through the planes in order, padding included, so equal seeds and equal
// shapes give equal contents.
void GuardedImage::fillRandom(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& b : buffers_)
        for (size_t i = 0; i < b->size(); ++i) b->data()[i] = uint8_t(rng() >> 24);
}

}  // namespace testsupport
