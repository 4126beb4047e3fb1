// Portable scale rows, the any-width wrappers and the selectors.
#include "image/scale_rows.h"

#include <cstring>

#include "image/cpu_features.h"

namespace VexaMobile {

namespace {

// Position of output j; 64-bit so that no intermediate wraps.
inline int64_t columnPosition(int32_t x, int32_t dx, int j) { return int64_t(x) + int64_t(j) * dx; }

// The weights sum to 256, so equal inputs come back unchanged. For 10 and 20 at f = 128 the result
// is (1280 + 2560 + 128) >> 8 = 15, the same as (10 + 20 + 1) >> 1.
inline int blendByte(int a, int b, int f) { return (a * (256 - f) + b * f + 128) >> 8; }

// Rounds halves up: 10 and 11 give 11.
inline int avg2(int a, int b) { return (a + b + 1) >> 1; }

// 7-bit weights summing to 127/128, no rounding: the arithmetic of the SSSE3 column rows.
inline int bilinear7(int a, int b, int64_t xj) {
    // Takes the top 7 of the 16 fraction bits. Because of the short weights, 255 at fraction 0
    // becomes (255 * 127) >> 7 = 253; the row must keep this loss to match its SSSE3 counterpart.
    const int f = int((xj >> 9) & 127);
    return (a * (127 - f) + b * f) >> 7;
}

// Reads the pixel after the sampled one even at fraction 0, so the row needs one readable pixel
// past the last index sampled. ColumnReader supplies it where the source row ends.
void bilinear7Cols(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx,
                   int bytesPerPixel) {
    for (int j = 0; j < width; ++j) {
        const int64_t xj = columnPosition(x, dx, j);
        const uint8_t* a = srcRow + (xj >> 16) * bytesPerPixel;
        for (int c = 0; c < bytesPerPixel; ++c)
            dst[ptrdiff_t(j) * bytesPerPixel + c] = uint8_t(bilinear7(a[c], a[c + bytesPerPixel], xj));
    }
}

// Box of one 2x2 block with one rounding.
void box2x2Once(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width, int bytesPerPixel) {
    const uint8_t* row1 = src + stride;
    for (int j = 0; j < width; ++j) {
        for (int c = 0; c < bytesPerPixel; ++c) {
            // Each output moves two source pixels on. The index is computed as ptrdiff_t so a wide
            // row does not overflow int.
            const ptrdiff_t k = ptrdiff_t(j) * 2 * bytesPerPixel + c;
            dst[ptrdiff_t(j) * bytesPerPixel + c] =
                uint8_t((src[k] + src[k + bytesPerPixel] + row1[k] + row1[k + bytesPerPixel] + 2) >> 2);
        }
    }
}

// Box that averages the rows first, then the pair, rounding each time.
void box2x2Twice(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width, int bytesPerPixel) {
    // The extra rounding shows in the results: a block of 0, 0, 0 and 1 gives avg2(0, 1) = 1 here,
    // while the single rounding of box2x2Once gives (1 + 2) >> 2 = 0. The two are not
    // interchangeable.
    const uint8_t* row1 = src + stride;
    for (int j = 0; j < width; ++j) {
        for (int c = 0; c < bytesPerPixel; ++c) {
            const ptrdiff_t k = ptrdiff_t(j) * 2 * bytesPerPixel + c;
            dst[ptrdiff_t(j) * bytesPerPixel + c] = uint8_t(
                avg2(avg2(src[k], row1[k]), avg2(src[k + bytesPerPixel], row1[k + bytesPerPixel])));
        }
    }
}

// Averages horizontally within one row and never touches the row below: 10 and 13 give 12.
void linearDown2(const uint8_t* src, uint8_t* dst, int width, int bytesPerPixel) {
    for (int j = 0; j < width; ++j)
        for (int c = 0; c < bytesPerPixel; ++c) {
            const ptrdiff_t k = ptrdiff_t(j) * 2 * bytesPerPixel + c;
            dst[ptrdiff_t(j) * bytesPerPixel + c] = uint8_t(avg2(src[k], src[k + bytesPerPixel]));
        }
}

// Takes pixels 1, 3, 5 and so on, the same ones general point sampling picks at 2:1, where the
// start is 1.0 and the step 2.0.
void pointDown2(const uint8_t* src, uint8_t* dst, int width, int bytesPerPixel) {
    for (int j = 0; j < width; ++j)
        std::memcpy(dst + ptrdiff_t(j) * bytesPerPixel,
                    src + (ptrdiff_t(j) * 2 + 1) * bytesPerPixel, size_t(bytesPerPixel));
}

// Drops the fraction and reads just one pixel per output, so no padding is needed. With start
// 0.75, step 1.5 and 3-byte pixels, the outputs come from byte offsets 0, 6, 9 and 15.
void pointCols(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx,
               int bytesPerPixel) {
    for (int j = 0; j < width; ++j)
        std::memcpy(dst + ptrdiff_t(j) * bytesPerPixel,
                    srcRow + (columnPosition(x, dx, j) >> 16) * bytesPerPixel,
                    size_t(bytesPerPixel));
}

// Any-width column row: `whole` on width rounded down to the block, `tail` on the rest.
inline void colsAnyWidth(ScaleColsFn whole, ScaleColsFn tail, int block, int bytesPerPixel,
                         uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx) {
    // Width 19 with a block of 8 gives 16 outputs to whole and 3 to tail. The tail keeps the same
    // srcRow and moves x instead, because positions count from the start of the row.
    const int done = width - width % block;
    if (done > 0) whole(dst, srcRow, done, x, dx);
    if (done < width) {
        // x + done * dx lies inside the row (it is an output's position), so it fits in int32.
        tail(dst + ptrdiff_t(done) * bytesPerPixel, srcRow, width - done,
             int32_t(columnPosition(x, dx, done)), dx);
    }
}

// Any-width 2:1 row: `whole` on width rounded down to the block, `tail` on the rest.
inline void down2AnyWidth(ScaleDown2Fn whole, ScaleDown2Fn tail, int block, int bytesPerPixel,
                          const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    // These rows have no start position, so the source pointer itself moves: width 35 with a block
    // of 16 does 32 outputs, and the tail starts at source pixel 64.
    const int done = width - width % block;
    if (done > 0) whole(src, stride, dst, done);
    if (done < width)
        tail(src + ptrdiff_t(done) * 2 * bytesPerPixel, stride, dst + ptrdiff_t(done) * bytesPerPixel,
             width - done);
}

// The selectors ask this before handing out an SSSE3 row. The any-width wrappers without Portable
// in their names do not ask and run SSSE3 code directly, so they should be reached through a
// selector.
bool useSsse3() { return imageCpuHasSsse3(); }

}  // namespace

// ---- Blend and copy ----

void rowBlendPortable(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t widthBytes,
                      int f) {
    // Callers depend on the second row being left alone here: it may lie past the end of the
    // plane, and the ring passes stride 0 for a plain copy.
    if (f == 0) {
        std::memcpy(dst, src, size_t(widthBytes));
        return;
    }
    const uint8_t* row1 = src + stride;
    for (ptrdiff_t i = 0; i < widthBytes; ++i) dst[i] = uint8_t(blendByte(src[i], row1[i], f));
}

void rowBlendAnyWidth(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t widthBytes,
                      int f) {
    // 100 bytes split into 96 in whole blocks and 4 left over.
    const ptrdiff_t whole = widthBytes - widthBytes % kBlendBlockBytes;
    if (whole > 0) rowBlend(dst, src, stride, whole, f);
    const ptrdiff_t rest = widthBytes - whole;
    if (rest == 0) return;
    // Row0 at 0, row1 at 64, the result at 128. At fraction 0 there may be no second row.
    alignas(64) uint8_t scratch[192] = {};
    std::memcpy(scratch, src + whole, size_t(rest));
    if (f != 0) std::memcpy(scratch + 64, src + stride + whole, size_t(rest));
    // Runs the leftover bytes through the same row as a full block, so the end of the line has the
    // same arithmetic as the rest. Reading and writing a whole block is confined to scratch; the
    // 64 is the distance between its two rows.
    rowBlend(scratch + 128, scratch, 64, kBlendBlockBytes, f);
    // Only the leftover bytes go back, so whatever follows the row in dst is preserved.
    std::memcpy(dst + whole, scratch + 128, size_t(rest));
}

// Copy rows take the source first, the reverse of blend rows and memcpy.
void rowCopyPortable(const uint8_t* src, uint8_t* dst, ptrdiff_t widthBytes) {
    std::memcpy(dst, src, size_t(widthBytes));
}

void rowCopyAnyWidth(const uint8_t* src, uint8_t* dst, ptrdiff_t widthBytes) {
    const ptrdiff_t whole = widthBytes - widthBytes % kCopyBlockBytes;
    if (whole > 0) rowCopy(src, dst, whole);
    const ptrdiff_t rest = widthBytes - whole;
    if (rest == 0) return;
    // The first half holds the input and the second the output, so a full block can be copied
    // without reading or writing past either row. For 70 bytes, 64 are copied directly and 6 pass
    // through here.
    alignas(64) uint8_t scratch[2 * kCopyBlockBytes] = {};
    std::memcpy(scratch, src + whole, size_t(rest));
    rowCopy(scratch, scratch + kCopyBlockBytes, kCopyBlockBytes);
    std::memcpy(dst + whole, scratch + kCopyBlockBytes, size_t(rest));
}

// ---- Columns ----

void scaleColsBilinear8Portable(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                int32_t dx) {
    bilinear7Cols(dst, srcRow, width, x, dx, 1);
}

void scaleColsBilinear8Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                              int32_t dx) {
    // Uses all 16 fraction bits and so can differ from the 7-bit row: 100 and 200 at one half give
    // 100 + 50 = 150 here and (6300 + 12800) >> 7 = 149 there. Both neighbours are read even at
    // fraction 0.
    for (int j = 0; j < width; ++j) {
        const int64_t xj = columnPosition(x, dx, j);
        const uint8_t* p = srcRow + (xj >> 16);
        const int a = p[0], b = p[1];
        dst[j] = uint8_t(a + (((b - a) * int(xj & 0xffff)) >> 16));
    }
}

void scaleColsBilinear8AnyWidth(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                int32_t dx) {
    // At width 19, outputs 0 to 15 have 7-bit weights and 16 to 18 have 16-bit weights.
    colsAnyWidth(scaleColsBilinear8, scaleColsBilinear8Scalar, kBilinear8Block, 1, dst, srcRow,
                 width, x, dx);
}

void scaleColsBilinear8AnyWidthPortable(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                        int32_t dx) {
    // Must split at the same output and use the same tail as the SSSE3 wrapper. Running the 7-bit
    // row over the full width would change the last width % 8 outputs.
    colsAnyWidth(scaleColsBilinear8Portable, scaleColsBilinear8Scalar, kBilinear8Block, 1, dst,
                 srcRow, width, x, dx);
}

void scaleColsBilinear32Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                               int32_t dx) {
    // Has the arithmetic of the block row, so using it as a tail leaves no change of rounding
    // inside the line.
    bilinear7Cols(dst, srcRow, width, x, dx, 4);
}

void scaleColsBilinear32AnyWidth(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                 int32_t dx) {
    colsAnyWidth(scaleColsBilinear32, scaleColsBilinear32Scalar, kBilinear32Block, 4, dst, srcRow,
                 width, x, dx);
}

void scaleColsBilinear24Portable(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                 int32_t dx) {
    // An even width leaves its last two outputs to the 7-bit formula and an odd width its last
    // one: widths 4, 5 and 6 give 2, 4 and 4 paired outputs, while widths 1 and 2 give none.
    int pairs = 0;
    if (width >= 4 && width % 2 == 0) pairs = width - 2;
    if (width >= 3 && width % 2 == 1) pairs = width - 1;
    for (int j = 0; j < width; ++j) {
        const int64_t xj = columnPosition(x, dx, j);
        const uint8_t* a = srcRow + (xj >> 16) * 3;
        for (int c = 0; c < 3; ++c) {
            const int pa = a[c], pb = a[c + 3];
            int v;
            if (j < pairs) {
                // The cut point matters because the formulas differ: for 0 and 255 at fraction
                // 0x200, the 6-bit weight is 0 and gives 0, whereas the 7-bit weight is 1 and
                // gives (255 + 64) >> 7 = 2.
                const int f6 = int((xj >> 10) & 63);
                v = (pa * (64 - f6) + pb * f6 + 32) >> 6;
            } else {
                const int f7 = int((xj >> 9) & 127);
                // Weights the difference, which may be negative; equal neighbours still come back
                // unchanged.
                v = pa + ((f7 * (pb - pa) + 64) >> 7);
            }
            dst[ptrdiff_t(j) * 3 + c] = uint8_t(v);
        }
    }
}

void scaleColsPoint8Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx) {
    pointCols(dst, srcRow, width, x, dx, 1);
}

void scaleColsPoint24Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx) {
    pointCols(dst, srcRow, width, x, dx, 3);
}

void scaleColsPoint32Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx) {
    pointCols(dst, srcRow, width, x, dx, 4);
}

void scaleColsUp2x8Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t, int32_t) {
    // Writes each source pixel twice, and an odd width ends after the first copy: width 5 reads
    // pixels 0, 0, 1, 1, 2.
    for (int j = 0; j < width; ++j) dst[j] = srcRow[j / 2];
}

// ---- 2:1 rows ----

void scaleDown2Box8Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    box2x2Once(src, stride, dst, width, 1);
}

void scaleDown2Box8AnyWidth(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    // Block and tail both round once, so the split does not show in the output.
    down2AnyWidth(scaleDown2Box8, scaleDown2Box8Scalar, kDown2Block8, 1, src, stride, dst, width);
}

// The single-rounding tail for both wrappers below. It is not a twin of the block row, which
// rounds twice.
void scaleDown2Box24Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    box2x2Once(src, stride, dst, width, 3);
}

void scaleDown2Box24Portable(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    // Rounds twice to give the same bytes as the SSSE3 block row.
    box2x2Twice(src, stride, dst, width, 3);
}

void scaleDown2Box24AnyWidth(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    down2AnyWidth(scaleDown2Box24, scaleDown2Box24Scalar, kDown2Block24, 3, src, stride, dst, width);
}

void scaleDown2Box24AnyWidthPortable(const uint8_t* src, ptrdiff_t stride, uint8_t* dst,
                                     int width) {
    // Keeps the change of rounding where the SSSE3 wrapper has it: at width 20, outputs 0 to 15
    // round twice and 16 to 19 once.
    down2AnyWidth(scaleDown2Box24Portable, scaleDown2Box24Scalar, kDown2Block24, 3, src, stride,
                  dst, width);
}

void scaleDown2Box32Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    box2x2Once(src, stride, dst, width, 4);
}

// Stands in for the block row on whole blocks only; the remaining pixels of other widths must come
// from the single-rounding row.
void scaleDown2Box32Portable(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    box2x2Twice(src, stride, dst, width, 4);
}

void scaleDown2Box32AnyWidth(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    // The block is 4 outputs here, so width 6 rounds four outputs twice and the last two once.
    down2AnyWidth(scaleDown2Box32, scaleDown2Box32Scalar, kDown2Block32, 4, src, stride, dst, width);
}

void scaleDown2Box32AnyWidthPortable(const uint8_t* src, ptrdiff_t stride, uint8_t* dst,
                                     int width) {
    down2AnyWidth(scaleDown2Box32Portable, scaleDown2Box32Scalar, kDown2Block32, 4, src, stride,
                  dst, width);
}

void scaleDown2Linear8Scalar(const uint8_t* src, ptrdiff_t, uint8_t* dst, int width) {
    // The stride is ignored, which is why resizePlane can pass 0 for this filter.
    linearDown2(src, dst, width, 1);
}

void scaleDown2Linear24Scalar(const uint8_t* src, ptrdiff_t, uint8_t* dst, int width) {
    linearDown2(src, dst, width, 3);
}

void scaleDown2Linear32Scalar(const uint8_t* src, ptrdiff_t, uint8_t* dst, int width) {
    linearDown2(src, dst, width, 4);
}

void scaleDown2Point8Scalar(const uint8_t* src, ptrdiff_t, uint8_t* dst, int width) {
    pointDown2(src, dst, width, 1);
}

void scaleDown2Point8AnyWidth(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width) {
    // Point rows only copy bytes, so block and tail cannot disagree.
    down2AnyWidth(scaleDown2Point8, scaleDown2Point8Scalar, kDown2Block8, 1, src, stride, dst, width);
}

void scaleDown2Point24Scalar(const uint8_t* src, ptrdiff_t, uint8_t* dst, int width) {
    pointDown2(src, dst, width, 3);
}

void scaleDown2Point32Scalar(const uint8_t* src, ptrdiff_t, uint8_t* dst, int width) {
    pointDown2(src, dst, width, 4);
}

// ---- Selectors ----

BlendRowFn selectBlendRow(int32_t width, int32_t bytesPerPixel, int32_t) {
    // The portable row takes any width with one formula, so it needs no wrapper. The filter
    // argument plays no part in the choice.
    if (!useSsse3()) return rowBlendPortable;
    // Blocks are counted in bytes, not pixels: 6 pixels of 4 bytes are 24 bytes and need the
    // wrapper, while 16 pixels of 3 bytes are 48 and do not.
    const int64_t bytes = int64_t(width) * bytesPerPixel;
    return bytes % kBlendBlockBytes == 0 ? rowBlend : rowBlendAnyWidth;
}

ScaleColsFn selectScaleCols(int32_t width, int32_t bytesPerPixel, int32_t filter) {
    // Point sampling has no SSSE3 row, so the processor check is skipped. Pixel sizes other than 1
    // and 3 are treated as 4 bytes.
    if (filter == 0) {
        if (bytesPerPixel == 1) return scaleColsPoint8Scalar;
        if (bytesPerPixel == 3) return scaleColsPoint24Scalar;
        return scaleColsPoint32Scalar;
    }
    const bool ssse3 = useSsse3();
    if (bytesPerPixel == 1) {
        // The returned row is valid only for the width given here, because a block row expects
        // whole blocks. Width 16 gets the plain row and 19 the wrapper.
        if (width % kBilinear8Block == 0)
            return ssse3 ? scaleColsBilinear8 : scaleColsBilinear8Portable;
        return ssse3 ? scaleColsBilinear8AnyWidth : scaleColsBilinear8AnyWidthPortable;
    }
    if (bytesPerPixel == 4) {
        // One scalar row covers all widths, since block and tail share their arithmetic.
        if (!ssse3) return scaleColsBilinear32Scalar;
        return width % kBilinear32Block == 0 ? scaleColsBilinear32 : scaleColsBilinear32AnyWidth;
    }
    // The three-byte rows handle their own last outputs, so there is no block test. Sizes other
    // than 1 and 4 end up here.
    return ssse3 ? scaleColsBilinear24 : scaleColsBilinear24Portable;
}

ScaleDown2Fn selectScaleDown2(int32_t width, int32_t bytesPerPixel, int32_t filter) {
    const bool ssse3 = useSsse3();
    if (bytesPerPixel == 1) {
        const bool whole = width % kDown2Block8 == 0;
        if (filter == 0) {
            if (!ssse3) return scaleDown2Point8Scalar;
            return whole ? scaleDown2Point8 : scaleDown2Point8AnyWidth;
        }
        // Linear halving has no SSSE3 row at any pixel size, so the same function serves all
        // processors.
        if (filter == 1) return scaleDown2Linear8Scalar;
        // No portable wrapper is needed, as the scalar box already rounds like the block row.
        if (!ssse3) return scaleDown2Box8Scalar;
        return whole ? scaleDown2Box8 : scaleDown2Box8AnyWidth;
    }
    if (bytesPerPixel == 3) {
        if (filter == 0) return scaleDown2Point24Scalar;
        if (filter == 1) return scaleDown2Linear24Scalar;
        const bool whole = width % kDown2Block24 == 0;
        // Here the portable side needs both forms: for widths that are not whole blocks, the
        // rounding has to change at the same output as on the SSSE3 side.
        if (!ssse3) return whole ? scaleDown2Box24Portable : scaleDown2Box24AnyWidthPortable;
        return whole ? scaleDown2Box24 : scaleDown2Box24AnyWidth;
    }
    // Pixel sizes other than 1 and 3 are handled as 4 bytes from here on.
    if (filter == 0) return scaleDown2Point32Scalar;
    if (filter == 1) return scaleDown2Linear32Scalar;
    const bool whole = width % kDown2Block32 == 0;
    if (!ssse3) return whole ? scaleDown2Box32Portable : scaleDown2Box32AnyWidthPortable;
    return whole ? scaleDown2Box32 : scaleDown2Box32AnyWidth;
}

// Pass the same byte count here as to the returned row: rowCopy is chosen only when that count is
// a multiple of 32.
CopyRowFn selectCopyRow(ptrdiff_t widthBytes) {
    if (!useSsse3()) return rowCopyPortable;
    return widthBytes % kCopyBlockBytes == 0 ? rowCopy : rowCopyAnyWidth;
}

}  // namespace VexaMobile
