// Helpers of the scaling tests: images in buffers against an inaccessible page, filled with
// reproducible noise, and their views for the golden model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "image/cpu_features.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/image_golden_scale.h"

namespace scaletest {

using testsupport::GuardedBuffer;

// An image of width x height pixels of bpp bytes whose bytes end (Guard::After) or start
// (Guard::Before) at an inaccessible page. stridePad bytes follow every row but the last; a
// negative-stride image stores its rows bottom up (row 0 last in memory).
class GuardedImage {
public:
    GuardedImage(int width, int height, int bpp, GuardedBuffer::Guard guard, int stridePad = 0,
                 bool bottomUp = false)
        : width_(width), height_(height), bpp_(bpp) {
        const ptrdiff_t rowBytes = ptrdiff_t(width) * bpp;
        const ptrdiff_t pitch = rowBytes + stridePad;
        const size_t bytes = size_t(pitch * (height - 1) + rowBytes);
        buffer_ = std::make_unique<GuardedBuffer>(bytes, guard);
        stride_ = bottomUp ? -pitch : pitch;
        origin_ = bottomUp ? buffer_->data() + pitch * (height - 1) : buffer_->data();
    }

    void fillNoise(uint32_t seed) {
        std::mt19937 rng(seed);
        for (size_t i = 0; i < buffer_->size(); ++i) buffer_->data()[i] = uint8_t(rng() >> 24);
    }
    void fill(uint8_t v) { std::memset(buffer_->data(), v, buffer_->size()); }

    uint8_t* data() { return origin_; }
    const uint8_t* data() const { return origin_; }
    int32_t stride() const { return int32_t(stride_); }
    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* row(int r) { return origin_ + stride_ * r; }

    golden::Image view() const {
        golden::Image v;
        v.data = origin_;
        v.stride = stride_;
        v.width = width_;
        v.height = height_;
        v.bpp = bpp_;
        return v;
    }
    // The pixels, dense, rows in order.
    std::vector<uint8_t> dense() const {
        std::vector<uint8_t> out;
        for (int r = 0; r < height_; ++r) {
            const uint8_t* p = origin_ + stride_ * r;
            out.insert(out.end(), p, p + size_t(width_) * bpp_);
        }
        return out;
    }
    // Whole buffer, padding included.
    std::vector<uint8_t> raw() const {
        return std::vector<uint8_t>(buffer_->data(), buffer_->data() + buffer_->size());
    }

private:
    int width_, height_, bpp_;
    std::unique_ptr<GuardedBuffer> buffer_;
    ptrdiff_t stride_ = 0;
    uint8_t* origin_ = nullptr;
};

// Width and height of a source or destination.
struct Size {
    int w, h;
};

// A destination image whose rows are followed by `pad` bytes of padding and whose last row ends
// at the guard page, pre-filled with 0xa5, so that a scaler writing outside its pixel rows shows.
struct PaddedDestination {
    PaddedDestination(int w, int h, int bpp, int pad)
        : image(w, h, bpp, GuardedBuffer::Guard::After, pad),
          rowBytes(size_t(w) * bpp),
          pitch(rowBytes + size_t(pad)) {
        image.fill(0xa5);
        before = image.raw();
    }
    // The bytes outside the pixel rows are as they were.
    ::testing::AssertionResult paddingIntact() const {
        const std::vector<uint8_t> now = image.raw();
        for (size_t i = 0; i < now.size(); ++i)
            if (i % pitch >= rowBytes && now[i] != before[i])
                return ::testing::AssertionFailure() << "padding byte " << i << " changed";
        return ::testing::AssertionSuccess();
    }

    GuardedImage image;
    std::vector<uint8_t> before;
    size_t rowBytes, pitch;
};

// Row variants: with the processor's SSSE3 rows, and with the portable rows forced.
enum class Rows { Ssse3, Portable };
inline const char* rowsName(Rows r) { return r == Rows::Ssse3 ? "Ssse3" : "Portable"; }

// Forces the row variant for a scope; Ssse3 skips the test on a processor without it.
class RowsScope {
public:
    explicit RowsScope(Rows rows) : override_(rows == Rows::Ssse3) {}

private:
    VexaMobile::ScopedImageSsse3Override override_;
};

inline bool rowsAvailable(Rows rows) {
    return rows == Rows::Portable || VexaMobile::imageProcessorHasSsse3();
}

}  // namespace scaletest
