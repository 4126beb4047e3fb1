// Scaling of packed three- and four-byte pixels. Each byte position is filtered on its own.
#include "image/scale.h"
#include "image/scale_internal.h"
#include "image/scale_rows.h"

namespace VexaMobile {

namespace {

// At this limit a reduction to one pixel has the step 32767 << 16 = 2147418112, which still fits
// int32; 32768 << 16 would not.
constexpr int32_t kMaxPackedSize = 32767;
constexpr int32_t kOne = 0x10000;

// Downscale through a row buffer that holds only the source columns the outputs sample.
int32_t downscaleSpan(const uint8_t* src, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                      uint8_t* dst, int32_t dstStride, int32_t dstWidth, int32_t dstHeight,
                      int32_t bytesPerPixel, int32_t filter, int32_t x, int32_t dx, int32_t y,
                      int32_t dy) {
    // The span starts at the first sampled column rounded down to a multiple of four. Its
    // exclusive end, before the clamp to the row, lies at least two past the last sampled column,
    // so the right neighbour is held too: last column 10 gives 15 & ~3 = 12, which covers 10 and
    // 11.
    const int64_t left = (x >> 16) & ~int64_t(3);
    int64_t right = ((((int64_t(dstWidth) - 1) * dx + x) >> 16) + 5) & ~int64_t(3);
    if (right > srcWidth) right = srcWidth;
    const int32_t spanPixels = int32_t(right - left);
    const int32_t spanBytes = spanPixels * bytesPerPixel;
    src += ptrdiff_t(left) * bytesPerPixel;
    // Positions become relative to the span, matching the shift of src: an x of 5.5 with left = 4
    // becomes 1.5. The reader below is built from this x, so the order matters.
    x -= int32_t(left << 16);

    const BlendRowFn blend = selectBlendRow(spanBytes, 1, filter);
    const ScaleColsFn cols = selectScaleCols(dstWidth, bytesPerPixel, filter);
    ScaleBuffer buffer(uint64_t(spanBytes) + kRowSlackBytes);
    ColumnReader reader(cols, filter, spanPixels, bytesPerPixel, dstWidth, x, dx);
    if (!buffer.ok() || !reader.ok()) return -1;

    // Positions stop at the last row with a zero fraction, which gives the row after it no weight.
    // The 64-bit type keeps yy + dy from overflowing when the step is large.
    const int64_t maxY = int64_t(srcHeight - 1) << 16;
    int64_t yy = y < maxY ? y : maxY;
    for (int32_t j = 0; j < dstHeight; ++j) {
        const uint8_t* row = rowAt(src, yy >> 16, srcStride);
        uint8_t* out = rowAt(dst, j, dstStride);
        if (filter == 1) {
            reader.run(out, row);
        } else {
            // The top eight fraction bits weigh the next row: yy = 0x28000 gives row 2 and weight
            // 128. Padding has to follow the blend, because it copies the last pixel just written,
            // and precede cols, which may read that copy.
            blend(buffer.data(), row, srcStride, spanBytes, int((yy >> 8) & 255));
            reader.padInPlace(buffer.data());
            cols(out, buffer.data(), dstWidth, x, dx);
        }
        yy += dy;
        if (yy > maxY) yy = maxY;
    }
    return 0;
}

}  // namespace

int32_t resizePackedRect(const uint8_t* src, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                         uint8_t* dst, int32_t dstStride, int32_t dstWidth, int32_t dstHeight,
                         int32_t bytesPerPixel, int32_t filter) {
    int32_t x = 0, y = 0, dx = 0, dy = 0;
    scaleSteps(srcWidth, srcHeight, dstWidth, dstHeight, filter, &x, &y, &dx, &dy);
    if (filter == 2 && srcHeight == dstHeight) filter = 1;

    if ((dx & 0xffff) == 0 && (dy & 0xffff) == 0) {
        const bool evenX = ((dx >> 16) & 1) == 0;
        const bool evenY = ((dy >> 16) & 1) == 0;
        // A one-row source has no row pairs: the box rows would read a second row that does not
        // exist, so it is stretched instead. A taller source stretched by more than 65536 rows
        // per row also has dy = 0; its outputs all come from the first row pair.
        if (evenX && evenY && dx == 2 * kOne && srcHeight > 1) {
            const ScaleDown2Fn row = selectScaleDown2(dstWidth, bytesPerPixel, filter);
            const int64_t column = filter == 0 || filter == 1 ? (x >> 16) - 1 : (x >> 16);
            // A zero stride gives the row function the same row twice, so filter 1 does not mix
            // neighbouring rows.
            const int32_t stride = filter == 1 ? 0 : srcStride;
            const uint8_t* start = src + ptrdiff_t(column) * bytesPerPixel;
            // The height may shrink by another even factor than the width: with dy at 4.0, output
            // row j starts at source row (y >> 16) + 4 * j.
            const int64_t rowStep = dy >> 16;
            for (int32_t j = 0; j < dstHeight; ++j)
                row(rowAt(start, (y >> 16) + int64_t(j) * rowStep, srcStride), stride,
                    rowAt(dst, j, dstStride), dstWidth);
            return 0;
        }
        if (!evenX && !evenY) {
            // Odd whole steps both ways switch to point sampling for all that follows: a 3:1
            // reduction takes one pixel from each 3x3 block. Steps of mixed parity, such as 2 and
            // 3, keep their filter.
            filter = 0;
            if (dx == kOne && dy == kOne) {
                copyPlane(rowAt(src, y >> 16, srcStride) + ptrdiff_t(x >> 16) * bytesPerPixel,
                          srcStride, dst, dstStride, int64_t(dstWidth) * bytesPerPixel, dstHeight);
                return 0;
            }
        }
    }

    // Columns map one to one, so only rows need work. The fraction of x must be zero because
    // resizePlaneVertical starts at the whole column x >> 16 and would drop it.
    if (dx == kOne && (x & 0xffff) == 0) {
        resizePlaneVertical(srcHeight, dstWidth, dstHeight, srcStride, dstStride, src, dst, x, y,
                            dy, bytesPerPixel, filter);
        return 0;
    }

    if (filter != 0) {
        // Steps below 1.0 stretch the height. A step of exactly 1.0 goes to downscaleSpan, even
        // when the width grows.
        if (dy < kOne)
            return resizePackedBilinearUp(srcWidth, srcHeight, dstWidth, dstHeight, srcStride,
                                          dstStride, src, dst, x, dx, y, dy, bytesPerPixel, filter);
        return downscaleSpan(src, srcStride, srcWidth, srcHeight, dst, dstStride, dstWidth,
                             dstHeight, bytesPerPixel, filter, x, dx, y, dy);
    }

    // Reached with filter 0 only, whether the caller asked for it or the odd-step case above set
    // it.
    const ScaleColsFn cols = bytesPerPixel == 3 ? scaleColsPoint24Scalar : scaleColsPoint32Scalar;
    int64_t yy = y;
    for (int32_t j = 0; j < dstHeight; ++j, yy += dy)
        cols(rowAt(dst, j, dstStride), rowAt(src, yy >> 16, srcStride), dstWidth, x, dx);
    return 0;
}

int32_t resizePacked(const uint8_t* src, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                     uint8_t* dst, int32_t dstStride, int32_t dstWidth, int32_t dstHeight,
                     int32_t bytesPerPixel, int32_t filter) {
    if (!src || !dst) return -1;
    if (srcWidth <= 0 || srcWidth > kMaxPackedSize || srcHeight <= 0 || srcHeight > kMaxPackedSize)
        return -1;
    if (dstWidth <= 0 || dstHeight <= 0) return -1;
    if (filter < 0 || filter > 2) return -1;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return -1;
    // The row sizes are computed in 64 bits because the destination width has no upper limit here:
    // 600000000 pixels of 4 bytes exceed int32.
    if (!strideHoldsRow(srcStride, int64_t(srcWidth) * bytesPerPixel) ||
        !strideHoldsRow(dstStride, int64_t(dstWidth) * bytesPerPixel))
        return -1;
    return resizePackedRect(src, srcStride, srcWidth, srcHeight, dst, dstStride, dstWidth, dstHeight,
                            bytesPerPixel, filter);
}

}  // namespace VexaMobile
