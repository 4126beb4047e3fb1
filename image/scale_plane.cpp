// Plane scaling: I420 images, single planes, steps, the height-only scaler and plane copies.
#include <cstdlib>
#include <cstring>

#include "image/scale.h"
#include "image/scale_internal.h"
#include "image/scale_rows.h"

namespace VexaMobile {

namespace {

// Scales 8-bit planes by choosing positions here and leaving the pixel work to row functions
// picked by the selectors. resizeI420 checks its arguments and then sends Y, U and V in turn to
// resizePlane, which tries the special cases first (copy, height only, exact 2:1) before the
// two-row ring for taller output, the row buffer for other filtered sizes, and point sampling.
// Positions and steps are 16.16 fixed point, and scaleSteps derives them for both axes.
// ScaleBuffer and ColumnReader must be asked ok() before use, and a failed one makes the scaler
// return -1.
constexpr int32_t kMaxPlaneSize = 32768;

// While this is true the ScaleBuffer constructor allocates nothing, so the -1 returns of the
// scalers can be reached without exhausting memory. It is one flag for the whole program, not one
// per thread.
bool gFailBuffers = false;

// Saturates instead of wrapping. A source of 32768 samples reduced to one output has a step of
// 32768 << 16 = 2^31, one more than int32_t holds, and becomes 2^31 - 1.
inline int32_t clampToInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// Start and step along one axis of the bilinear filter.
void bilinearAxis(int32_t src, int32_t dst, int32_t* start, int32_t* step) {
    // Shrinking aligns sample centres: 4 to 2 gives step 2.0 and start 0.5, so output 0 lies
    // midway between samples 0 and 1. Growing starts at 0 and subtracts 0x10001 to keep the last
    // output just short of the last sample: 4 to 8 gives step 196607 / 7 = 28086 and last position
    // 196602, below 3 << 16, so the sample after it is still in the row. dst must not be 0.
    if (dst <= src) {
        const int64_t d = (int64_t(src) << 16) / dst;
        *start = clampToInt32(d >= 0 ? (d >> 1) - 0x8000 : 0x8000 - ((-d) >> 1));
        *step = clampToInt32(d);
    } else if (dst > 1) {
        // A one-sample source would give a step of -1 toward dst = 2, which reaches the sample
        // before the row: such a source has no second sample to move toward, so it stays put.
        const int64_t d = ((int64_t(src) << 16) - 0x10001) / (dst - 1);
        *start = 0;
        *step = clampToInt32(d < 0 ? 0 : d);
    }
}

// The two-row ring of the height upscalers, for pixels of any size. Column-scales each source
// row once and blends consecutive rows into the destination.
int32_t ringUpscale(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                    int32_t srcStride, int32_t dstStride, const uint8_t* src, uint8_t* dst,
                    int32_t x, int32_t dx, int32_t y, int32_t dy, int32_t bytesPerPixel,
                    int32_t filter) {
    const BlendRowFn blend = selectBlendRow(dstWidth, bytesPerPixel, filter);
    const ScaleColsFn cols = selectScaleCols(dstWidth, bytesPerPixel, filter);
    const int64_t rowBytes = int64_t(dstWidth) * bytesPerPixel;
    const int64_t ringStride = (rowBytes + 31) / 32 * 32;
    ScaleBuffer ring(2 * ringStride);
    ColumnReader reader(cols, filter, srcWidth, bytesPerPixel, dstWidth, x, dx);
    if (!ring.ok() || !reader.ok()) return -1;

    const int64_t maxY = int64_t(srcHeight - 1) << 16;
    // A start past the last row is pulled back to it, so the first row loaded exists.
    int64_t yy = y < maxY ? y : maxY;
    int64_t current = yy >> 16;
    uint8_t* row0 = ring.data();
    ptrdiff_t step = ptrdiff_t(ringStride);
    const int64_t lastRow = srcHeight - 1;
    reader.run(row0, rowAt(src, current, srcStride));
    // With a one-row source both slots receive row 0, and blending them changes nothing.
    reader.run(row0 + step, rowAt(src, current + 1 <= lastRow ? current + 1 : lastRow, srcStride));
    int64_t next = current + 2;

    for (int32_t j = 0; j < dstHeight; ++j) {
        // At most one new row is loaded per output, so dy must not exceed one source row
        // (0x10000). A larger step would leave the ring behind the position.
        if ((yy >> 16) != current) {
            if (yy > maxY) {
                yy = maxY;
                // Points the next load at the last row. Both slots then hold that row, so later
                // positions with a fraction blend it with itself.
                next = maxY >> 16;
            }
            if ((yy >> 16) != current) {
                // The row in row0's slot is no longer needed: the next one replaces it, and the
                // last row stands in for rows past the end.
                reader.run(row0, rowAt(src, next <= lastRow ? next : lastRow, srcStride));
                // The former second row becomes row0 and the slot just filled becomes the second.
                // Flipping the sign of step makes row0 + step reach it from either slot, which is
                // why the blend row must accept a negative stride.
                row0 += step;
                step = -step;
                current = yy >> 16;
                ++next;
            }
        }
        // Filter 1 copies the nearer-above row with fraction 0. The other filters pass the top 8
        // bits of the 16-bit fraction: position 0x18000 (1.5) gives 0x80 = 128, an even mix.
        uint8_t* out = rowAt(dst, j, dstStride);
        if (filter == 1)
            blend(out, row0, 0, rowBytes, 0);
        else
            blend(out, row0, step, rowBytes, int((yy >> 8) & 255));
        yy += dy;
    }
    return 0;
}

}  // namespace

// ---- Shared pieces ----

ScaleBuffer::ScaleBuffer(uint64_t bytes) {
    // The last test keeps the 63 extra bytes added below from overflowing the size.
    if (bytes == 0 || gFailBuffers || bytes > uint64_t(PTRDIFF_MAX) - 63) return;
    raw_ = std::malloc(size_t(bytes) + 63);
    if (!raw_) return;
    const uintptr_t p = reinterpret_cast<uintptr_t>(raw_);
    // Rounds up to a multiple of 64: an allocation at 0x1010 gives 0x104F & ~63 = 0x1040. The 63
    // spare bytes pay for this shift.
    data_ = reinterpret_cast<uint8_t*>((p + 63) & ~uintptr_t(63));
}

// Frees the pointer malloc returned, not the aligned data_, which may lie inside the block.
ScaleBuffer::~ScaleBuffer() { std::free(raw_); }

// Saves the earlier state so that nested scopes work: leaving an inner scope keeps failure on for
// the outer one. Scopes must end in reverse order of creation.
ScopedScaleBufferFailure::ScopedScaleBufferFailure() : previous_(gFailBuffers) { gFailBuffers = true; }
ScopedScaleBufferFailure::~ScopedScaleBufferFailure() { gFailBuffers = previous_; }

namespace {

bool reachesRowEnd(int32_t filter, int32_t rowPixels, int32_t dstWidth, int32_t x, int32_t dx) {
    if (filter == 0 || dstWidth <= 0) return false;
    // Tests the second pixel read by the last output. Enlarging 4 to 8 with filter 1 starts at
    // 0.25 with step 0.5 and ends at 3.75, so pixel 4 would be read and a pad is needed. Filter 2
    // ends just below 3.0 and needs none. Point sampling reads no second pixel.
    const int64_t last = (int64_t(x) + int64_t(dstWidth - 1) * dx) >> 16;
    return last + 1 >= rowPixels;
}

}  // namespace

// needsPad_ has to be initialised before pad_, whose size depends on it. Without a need for
// padding the size is 0 and nothing is allocated.
ColumnReader::ColumnReader(ScaleColsFn cols, int32_t filter, int32_t rowPixels,
                           int32_t bytesPerPixel, int32_t dstWidth, int32_t x, int32_t dx)
    : cols_(cols),
      rowPixels_(rowPixels),
      bytesPerPixel_(bytesPerPixel),
      dstWidth_(dstWidth),
      x_(x),
      dx_(dx),
      needsPad_(reachesRowEnd(filter, rowPixels, dstWidth, x, dx)),
      pad_(needsPad_ ? uint64_t(rowPixels + 1) * uint64_t(bytesPerPixel) + kRowSlackBytes : 0) {}

// Repeats the last pixel once after the row, so interpolating past the end yields the edge pixel.
// The row must be writable and have room for one more pixel.
void ColumnReader::padInPlace(uint8_t* row) const {
    if (!needsPad_) return;
    const ptrdiff_t end = ptrdiff_t(rowPixels_) * bytesPerPixel_;
    std::memcpy(row + end, row + end - bytesPerPixel_, size_t(bytesPerPixel_));
}

void ColumnReader::run(uint8_t* dst, const uint8_t* row) const {
    if (!needsPad_) {
        cols_(dst, row, dstWidth_, x_, dx_);
        return;
    }
    // The source row may end exactly at its last pixel and is not ours to write, so the extra
    // pixel is added to a copy. That copy lives in the reader, so two threads must not run one
    // reader at once.
    std::memcpy(pad_.data(), row, size_t(rowPixels_) * size_t(bytesPerPixel_));
    padInPlace(pad_.data());
    cols_(dst, pad_.data(), dstWidth_, x_, dx_);
}

// 16.16 quotient: 3 / 2 gives 0x18000. b must not be 0.
int32_t fixedDiv(int32_t a, int32_t b) { return clampToInt32((int64_t(a) << 16) / b); }

void scaleSteps(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                int32_t filter, int32_t* x, int32_t* y, int32_t* dx, int32_t* dy) {
    if (filter == 2) {
        bilinearAxis(srcWidth, dstWidth, x, dx);
        bilinearAxis(srcHeight, dstHeight, y, dy);
        return;
    }
    // Every other filter starts half a step in: 6 to 4 has step 1.5 and start 0.75, giving
    // positions 0.75, 2.25, 3.75 and 5.25, and so samples 0, 2, 3 and 5.
    const int64_t sx = (int64_t(srcWidth) << 16) / dstWidth;
    const int64_t sy = (int64_t(srcHeight) << 16) / dstHeight;
    *dx = clampToInt32(sx);
    *dy = clampToInt32(sy);
    *x = clampToInt32(sx / 2);
    *y = clampToInt32(sy / 2);
}

void copyPlane(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
               int64_t widthBytes, int32_t height) {
    if (widthBytes <= 0 || height <= 0) return;
    // Rows without gaps on both sides are copied as one long row. widthBytes is 64-bit because the
    // product can exceed int32_t.
    if (srcStride == widthBytes && dstStride == widthBytes) {
        widthBytes *= height;
        height = 1;
        srcStride = dstStride = 0;
    }
    // Copying a plane onto itself is skipped, as the row functions use memcpy, which does not
    // allow overlap.
    if (src == dst && srcStride == dstStride) return;
    // Chosen after the merge, since the byte count decides the row: a packed 100 x 8 plane is 800
    // bytes, 25 whole blocks of 32, although 100 is not a multiple.
    const CopyRowFn row = selectCopyRow(ptrdiff_t(widthBytes));
    for (int32_t r = 0; r < height; ++r)
        row(rowAt(src, r, srcStride), rowAt(dst, r, dstStride), ptrdiff_t(widthBytes));
}

void resizePlaneVertical(int32_t srcHeight, int32_t width, int32_t dstHeight, int32_t srcStride,
                         int32_t dstStride, const uint8_t* src, uint8_t* dst, int32_t x, int32_t y,
                         int32_t dy, int32_t bytesPerPixel, int32_t filter) {
    // One less than the last row's position: the last pair blends with fraction 255 at most and
    // never reaches a row past the end.
    const int64_t maxY = srcHeight > 1 ? (int64_t(srcHeight - 1) << 16) - 1 : 0;
    const BlendRowFn blend = selectBlendRow(width, bytesPerPixel, filter);
    // Only whole pixels of x are used; its fraction is dropped because this path does not filter
    // across columns.
    src += ptrdiff_t(x >> 16) * bytesPerPixel;
    const ptrdiff_t rowBytes = ptrdiff_t(width) * bytesPerPixel;
    int64_t yy = y;
    for (int32_t j = 0; j < dstHeight; ++j) {
        // For 4 source rows the limit is 0x2FFFF: row 2 with fraction 255, so row 3 is the
        // furthest one read. A single row is held at position 0 and fraction 0.
        if (yy > maxY) yy = maxY;
        const int f = filter == 0 ? 0 : int((yy >> 8) & 255);
        blend(rowAt(dst, j, dstStride), rowAt(src, yy >> 16, srcStride), srcStride, rowBytes, f);
        yy += dy;
    }
}

int32_t resizePlaneBilinearUp(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                              int32_t dstHeight, int32_t srcStride, int32_t dstStride,
                              const uint8_t* src, uint8_t* dst, int32_t filter) {
    int32_t x = 0, y = 0, dx = 0, dy = 0;
    // Filter 2 spreads the outputs from the first sample to the last, while filter 1 starts half a
    // step in.
    scaleSteps(srcWidth, srcHeight, dstWidth, dstHeight, filter, &x, &y, &dx, &dy);
    return ringUpscale(srcWidth, srcHeight, dstWidth, dstHeight, srcStride, dstStride, src, dst, x,
                       dx, y, dy, 1, filter);
}

int32_t resizePackedBilinearUp(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                               int32_t dstHeight, int32_t srcStride, int32_t dstStride,
                               const uint8_t* src, uint8_t* dst, int32_t x, int32_t dx, int32_t y,
                               int32_t dy, int32_t bytesPerPixel, int32_t filter) {
    // Start and step come from the caller, so the caller must keep dy within one source row per
    // output, as the ring requires.
    return ringUpscale(srcWidth, srcHeight, dstWidth, dstHeight, srcStride, dstStride, src, dst, x,
                       dx, y, dy, bytesPerPixel, filter);
}

// ---- Planes ----

int32_t resizePlane(const uint8_t* src, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                    uint8_t* dst, int32_t dstStride, int32_t dstWidth, int32_t dstHeight,
                    int32_t filter) {
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        copyPlane(src, srcStride, dst, dstStride, dstWidth, dstHeight);
        return 0;
    }
    // Equal heights need no blending between rows, so each source row can be read directly. The
    // horizontal start changes as well: 8 to 4 columns starts at 1.0 instead of 0.5. This must
    // precede the path choices below, which read filter.
    if (filter == 2 && srcHeight == dstHeight) filter = 1;

    // Filter 3 with equal widths goes on to the general paths, which start half a row step in
    // rather than at row 0.
    if (srcWidth == dstWidth && filter != 3) {
        resizePlaneVertical(srcHeight, dstWidth, dstHeight, srcStride, dstStride, src, dst, 0, 0,
                            fixedDiv(srcHeight, dstHeight), 1, filter);
        return 0;
    }

    // Compared in 64 bits because the destination size has no upper limit and doubling it could
    // overflow.
    if (int64_t(srcWidth) == 2 * int64_t(dstWidth) && int64_t(srcHeight) == 2 * int64_t(dstHeight)) {
        const ScaleDown2Fn row = selectScaleDown2(dstWidth, 1, filter);
        const bool box = filter != 0 && filter != 1;
        // Only the box rows read a second row. The point row takes the second pixel of each pair,
        // and first = 1 matches that vertically, so each 2x2 block yields its lower right pixel.
        const int32_t stride = box ? srcStride : 0;
        const int64_t first = filter == 0 ? 1 : 0;
        for (int32_t j = 0; j < dstHeight; ++j)
            row(rowAt(src, first + 2 * int64_t(j), srcStride), stride, rowAt(dst, j, dstStride),
                dstWidth);
        return 0;
    }

    // Taller output guarantees the ring less than one source row per step; the width may still
    // shrink or grow.
    if (filter != 0 && dstHeight > srcHeight)
        return resizePlaneBilinearUp(srcWidth, srcHeight, dstWidth, dstHeight, srcStride, dstStride,
                                     src, dst, filter);

    int32_t x = 0, y = 0, dx = 0, dy = 0;
    if (filter != 0) {
        // Downscale (or equal height) through a row buffer.
        const int64_t maxY = int64_t(srcHeight - 1) << 16;
        // Sized by the source width, since rows are blended before the columns are scaled.
        const BlendRowFn blend = selectBlendRow(srcWidth, 1, filter);
        const ScaleColsFn cols = selectScaleCols(dstWidth, 1, filter);
        scaleSteps(srcWidth, srcHeight, dstWidth, dstHeight, filter, &x, &y, &dx, &dy);
        ScaleBuffer buffer(uint64_t(srcWidth) + kRowSlackBytes);
        ColumnReader reader(cols, filter, srcWidth, 1, dstWidth, x, dx);
        if (!buffer.ok() || !reader.ok()) return -1;
        int64_t yy = y;
        for (int32_t j = 0; j < dstHeight; ++j) {
            // The last row is reached with fraction 0, where the blend does not read a second row.
            if (yy > maxY) yy = maxY;
            const uint8_t* row = rowAt(src, yy >> 16, srcStride);
            uint8_t* out = rowAt(dst, j, dstStride);
            if (filter == 1) {
                reader.run(out, row);
            } else {
                blend(buffer.data(), row, srcStride, srcWidth, int((yy >> 8) & 255));
                // Padding must follow the blend, because it repeats the last blended pixel. The
                // buffer is already private, so the columns are called directly without the copy
                // that run() would make.
                reader.padInPlace(buffer.data());
                cols(out, buffer.data(), dstWidth, x, dx);
            }
            yy += dy;
        }
        return 0;
    }

    // Point sampling.
    scaleSteps(srcWidth, srcHeight, dstWidth, dstHeight, 0, &x, &y, &dx, &dy);
    // Exact doubling has step 0.5 and start 0.25, so positions 0.25, 0.75, 1.25 and 1.75 pick
    // pixels 0, 0, 1, 1, just what the doubling row writes.
    const ScaleColsFn cols = int64_t(dstWidth) == 2 * int64_t(srcWidth) && x < 0x8000
                                 ? scaleColsUp2x8Scalar
                                 : scaleColsPoint8Scalar;
    // No clamp is needed: the start is half a step, so the last position stays below dstHeight
    // steps, which is at most the source height.
    int64_t yy = y;
    for (int32_t j = 0; j < dstHeight; ++j, yy += dy)
        cols(rowAt(dst, j, dstStride), rowAt(src, yy >> 16, srcStride), dstWidth, x, dx);
    return 0;
}

bool resizePlaneArgsValid(const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                          const uint8_t* dst, int32_t dstWidth, int32_t dstHeight) {
    if (!src || !dst) return false;
    // The limit applies to the source only. It keeps the position of the last sample, at most
    // 32767 << 16, within int32_t.
    if (srcWidth <= 0 || srcWidth > kMaxPlaneSize || srcHeight <= 0 || srcHeight > kMaxPlaneSize)
        return false;
    return dstWidth > 0 && dstHeight > 0;
}

int32_t resizeI420(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU, int32_t srcStrideU,
                   const uint8_t* srcV, int32_t srcStrideV, int32_t srcWidth, int32_t srcHeight,
                   uint8_t* dstY, int32_t dstStrideY, uint8_t* dstU, int32_t dstStrideU,
                   uint8_t* dstV, int32_t dstStrideV, int32_t dstWidth, int32_t dstHeight,
                   int32_t filter) {
    if (!srcU || !srcV || !dstU || !dstV) return -1;
    // Positive luma sizes also give chroma sizes of at least 1, so the chroma planes need no size
    // check of their own.
    if (!resizePlaneArgsValid(srcY, srcWidth, srcHeight, dstY, dstWidth, dstHeight)) return -1;
    if (filter < 0 || filter > 2) return -1;
    // Halves rounded up, in 64 bits: a destination of INT32_MAX is accepted.
    const int32_t srcChromaWidth = int32_t((int64_t(srcWidth) + 1) / 2);
    // An odd side keeps its last chroma sample: 5 x 3 luma has 3 x 2 chroma.
    const int32_t srcChromaHeight = int32_t((int64_t(srcHeight) + 1) / 2);
    const int32_t dstChromaWidth = int32_t((int64_t(dstWidth) + 1) / 2);
    const int32_t dstChromaHeight = int32_t((int64_t(dstHeight) + 1) / 2);
    // All strides are tested before any plane is scaled, so a rejected call leaves the destination
    // untouched.
    if (!strideHoldsRow(srcStrideY, srcWidth) || !strideHoldsRow(dstStrideY, dstWidth) ||
        !strideHoldsRow(srcStrideU, srcChromaWidth) || !strideHoldsRow(srcStrideV, srcChromaWidth) ||
        !strideHoldsRow(dstStrideU, dstChromaWidth) || !strideHoldsRow(dstStrideV, dstChromaWidth))
        return -1;
    if (resizePlane(srcY, srcStrideY, srcWidth, srcHeight, dstY, dstStrideY, dstWidth, dstHeight,
                    filter) != 0)
        return -1;
    // Each plane picks its own path: 6 x 6 to 3 x 3 is exact 2:1 for luma, but its chroma goes
    // from 3 x 3 to 2 x 2 and is not. A failure here leaves the Y plane already written.
    if (resizePlane(srcU, srcStrideU, srcChromaWidth, srcChromaHeight, dstU, dstStrideU,
                    dstChromaWidth, dstChromaHeight, filter) != 0)
        return -1;
    return resizePlane(srcV, srcStrideV, srcChromaWidth, srcChromaHeight, dstV, dstStrideV,
                       dstChromaWidth, dstChromaHeight, filter);
}

}  // namespace VexaMobile
