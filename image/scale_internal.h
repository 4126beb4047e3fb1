// Pieces the plane and packed scalers share: work buffers and column scaling near the row end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/scale_rows.h"

namespace VexaMobile {

// A work buffer from the process allocator, its start rounded up to 64 bytes inside an
// allocation 63 bytes larger, freed on destruction. ok() is false when it could not be had.
class ScaleBuffer {
public:
    explicit ScaleBuffer(uint64_t bytes);
    ~ScaleBuffer();
    ScaleBuffer(const ScaleBuffer&) = delete;
    ScaleBuffer& operator=(const ScaleBuffer&) = delete;

    bool ok() const { return data_ != nullptr; }
    uint8_t* data() const { return data_; }

private:
    void* raw_ = nullptr;
    uint8_t* data_ = nullptr;
};

// Test-only seam: while one is alive every ScaleBuffer fails to allocate. The shipped library
// never creates one.
class ScopedScaleBufferFailure {
public:
    ScopedScaleBufferFailure();
    ~ScopedScaleBufferFailure();
    ScopedScaleBufferFailure(const ScopedScaleBufferFailure&) = delete;
    ScopedScaleBufferFailure& operator=(const ScopedScaleBufferFailure&) = delete;

private:
    bool previous_;
};

// Column scaling of rows of rowPixels pixels. The interpolating column rows read the pixel after
// the one they weigh; where the outputs reach the last pixel of a row, the pixel after it is a
// copy of the last one. Rows held in a work buffer get that copy written behind them
// (padInPlace, the buffer keeps room for one pixel); rows read in place are first copied into a
// padded buffer of the reader's own.
class ColumnReader {
public:
    // filter 0 means point columns, which read no neighbour.
    ColumnReader(ScaleColsFn cols, int32_t filter, int32_t rowPixels, int32_t bytesPerPixel,
                 int32_t dstWidth, int32_t x, int32_t dx);
    bool ok() const { return !needsPad_ || pad_.ok(); }
    bool needsPad() const { return needsPad_; }

    // Writes the stand-in pixel after the last one of a row in a work buffer.
    void padInPlace(uint8_t* row) const;
    // Scales one row (read in place) into dst.
    void run(uint8_t* dst, const uint8_t* row) const;

private:
    ScaleColsFn cols_;
    int32_t rowPixels_, bytesPerPixel_, dstWidth_, x_, dx_;
    bool needsPad_;
    ScaleBuffer pad_;
};

// Row `row` of a plane: offsets in pointer width.
inline const uint8_t* rowAt(const uint8_t* base, int64_t row, int32_t stride) {
    return base + ptrdiff_t(row) * stride;
}
inline uint8_t* rowAt(uint8_t* base, int64_t row, int32_t stride) {
    return base + ptrdiff_t(row) * stride;
}

// Room a work buffer keeps behind a row for the stand-in pixel (and a little more).
constexpr int kRowSlackBytes = 16;

}  // namespace VexaMobile
