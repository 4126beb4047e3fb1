// Whole-image colour converters: argument checks, row selection and the walk over the rows.
// Row offsets are kept in ptrdiff_t and size products in 64 bits, so that no accepted size
// overflows. Strides are signed: a bottom-up plane starts at its last row in memory and steps
// back by a negative stride; either way a stride must step over a whole row.
#include "image/convert.h"

#include <climits>
#include <cstddef>

#include "image/scale.h"

namespace VexaMobile {

namespace {

// Turns away 0 as well as negative sizes, so that past this check every image has at least one
// pixel and one row, and the halved chroma sizes come out as 1 or more.
bool positive(int32_t width, int32_t height) { return width > 0 && height > 0; }

// Samples per chroma row and chroma rows of an image of the given size (halves rounded up).
int64_t chromaWidth(int32_t width) { return (static_cast<int64_t>(width) + 1) / 2; }
// An odd last row still needs its own chroma row, so 5 rows give 3. The sum is taken in 64 bits
// because adding 1 to a height of INT32_MAX would overflow; the halved result, at most 1073741824,
// fits int32 again.
int32_t chromaHeight(int32_t height) {
    return static_cast<int32_t>((static_cast<int64_t>(height) + 1) / 2);
}

// When rows of `length` units follow each other without gaps in every plane, the whole image
// can go through one long row, provided its length still fits the rows' int32 width.
void joinRowsIfTight(bool tight, int32_t& length, int32_t& rows) {
    // In 32 bits a product such as 65536 x 65536 would overflow before it could be compared with
    // the limit.
    const int64_t total = static_cast<int64_t>(length) * rows;
    // Both parameters are changed in place: 640 by 480 becomes one row of 307200. A tight image
    // that is too long for one row keeps its length and row count, and the caller's loop then
    // walks it row by row as usual.
    if (tight && total <= INT32_MAX) {
        length = static_cast<int32_t>(total);
        rows = 1;
    }
}

// Shared worker of the three packed converters. The two byte counts serve only the stride checks
// and the tightness test; the row function that the selector returns has its own pixel sizes built
// in, so the counts passed here must agree with it.
int32_t packedToPacked(const uint8_t* src, int32_t srcStride, int srcBytes, uint8_t* dst,
                       int32_t dstStride, int dstBytes, int32_t width, int32_t height,
                       ReorderRow (*select)(int)) {
    if (!src || !dst || !positive(width, height)) return -1;
    // Row sizes are in bytes and can exceed int32: a width of 1000000000 at 4 bytes needs
    // 4000000000, which no int32 stride can reach, so such an image is rejected rather than
    // wrapped to a small size.
    const int64_t srcRow = static_cast<int64_t>(srcBytes) * width;
    const int64_t dstRow = static_cast<int64_t>(dstBytes) * width;
    if (!strideHoldsRow(srcStride, srcRow) || !strideHoldsRow(dstStride, dstRow)) return -1;
    // Both images must be tight, since one pixel count drives source and destination together. For
    // 640 by 480 RGB to RGBA that means strides of 1920 and 2560. A negative stride never equals
    // the row size, so bottom-up images are walked row by row.
    joinRowsIfTight(srcStride == srcRow && dstStride == dstRow, width, height);
    // Selected after the join, because width may now be the pixel count of the whole image.
    const ReorderRow row = select(width);
    for (int32_t r = 0; r < height; ++r) {
        row(src, dst, width);
        src += srcStride;
        dst += dstStride;
    }
    return 0;
}

// Walks the rows without any checks of its own; callers must have passed packedToYArgsValid first.
// The rows are not joined here, so the row function runs once per image row.
int32_t packedToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                  int32_t width, int32_t height, PackedToYRow row) {
    for (int32_t r = 0; r < height; ++r) {
        row(src, dstY, width);
        src += srcStride;
        dstY += dstStrideY;
    }
    return 0;
}

// Kept apart from the selection so that convertRgbToY, which uses a fixed row function, applies
// the same checks as packedToYSelected.
bool packedToYArgsValid(const uint8_t* src, int32_t srcStride, int srcBytes, const uint8_t* dstY,
                        int32_t dstStrideY, int32_t width, int32_t height) {
    return src && dstY && positive(width, height) &&
           strideHoldsRow(srcStride, static_cast<int64_t>(srcBytes) * width) &&
           strideHoldsRow(dstStrideY, width);
}

// The selector is called only once the arguments have passed, so it sees a width of at least 1.
int32_t packedToYSelected(const uint8_t* src, int32_t srcStride, int srcBytes, uint8_t* dstY,
                          int32_t dstStrideY, int32_t width, int32_t height,
                          PackedToYRow (*select)(int)) {
    if (!packedToYArgsValid(src, srcStride, srcBytes, dstY, dstStrideY, width, height)) return -1;
    return packedToY(src, srcStride, dstY, dstStrideY, width, height, select(width));
}

// Handles two source rows per step, because one row of U and V is averaged from both. That pairing
// is also why tight images are not joined into one long row here.
int32_t packedToI420(const uint8_t* src, int32_t srcStride, int srcBytes, uint8_t* dstY,
                     int32_t dstStrideY, uint8_t* dstU, int32_t dstStrideU, uint8_t* dstV,
                     int32_t dstStrideV, int32_t width, int32_t height,
                     PackedToUvRow (*selectUv)(int), PackedToYRow (*selectY)(int)) {
    if (!src || !dstY || !dstU || !dstV || !positive(width, height)) return -1;
    const int64_t chroma = chromaWidth(width);
    if (!strideHoldsRow(srcStride, static_cast<int64_t>(srcBytes) * width) ||
        !strideHoldsRow(dstStrideY, width) || !strideHoldsRow(dstStrideU, chroma) ||
        !strideHoldsRow(dstStrideV, chroma))
        return -1;
    // Both selectors take the width in source pixels, not in chroma samples; the chroma row works
    // out its own sample count, rounding an odd width up.
    const PackedToUvRow uvRow = selectUv(width);
    const PackedToYRow yRow = selectY(width);
    int32_t r = 0;
    // Runs only while a full pair of rows remains: a height of 5 takes rows 0-1 and 2-3 here and
    // leaves row 4 for the code after the loop.
    for (; r + 1 < height; r += 2) {
        // The stride tells the chroma row where the second source row lies, so a negative one
        // pairs the rows of a bottom-up image correctly.
        uvRow(src, srcStride, dstU, dstV, width);
        yRow(src, dstY, width);
        yRow(src + srcStride, dstY + dstStrideY, width);
        // The cast comes before the doubling so that, with a 64-bit ptrdiff_t, a stride above
        // 1073741823 does not overflow int.
        src += 2 * static_cast<ptrdiff_t>(srcStride);
        dstY += 2 * static_cast<ptrdiff_t>(dstStrideY);
        dstU += dstStrideU;
        dstV += dstStrideV;
    }
    // True only for odd heights; a height of 1 skips the loop and arrives with r at 0. Passing a
    // stride of 0 makes the second row the same as the first, so nothing past the last source row
    // is read.
    if (r < height) {
        // The last row of an odd height is averaged with itself.
        uvRow(src, 0, dstU, dstV, width);
        yRow(src, dstY, width);
    }
    return 0;
}

}  // namespace

// ---- Packed to packed ----

int32_t convertRgbToRgba(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         int32_t width, int32_t height) {
    return packedToPacked(src, srcStride, 3, dst, dstStride, 4, width, height, selectAddAlphaRow);
}

int32_t convertRgbaToRgb(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         int32_t width, int32_t height) {
    return packedToPacked(src, srcStride, 4, dst, dstStride, 3, width, height, selectDropAlphaRow);
}

// Reversing the three bytes works both ways, so the same call also turns B,G,R into R,G,B,255.
int32_t convertRgbToBgra(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         int32_t width, int32_t height) {
    return packedToPacked(src, srcStride, 3, dst, dstStride, 4, width, height, selectRgbToBgraRow);
}

// ---- Packed to Y ----

int32_t convertBgrToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                      int32_t width, int32_t height) {
    return packedToYSelected(src, srcStride, 3, dstY, dstStrideY, width, height, selectBgrToYRow);
}

int32_t convertRgbToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                      int32_t width, int32_t height) {
    // A negative height is rejected here like everywhere else.
    if (!packedToYArgsValid(src, srcStride, 3, dstY, dstStrideY, width, height)) return -1;
    // Uses the scalar formula at every width instead of a selected row, so its luma can differ by
    // rounding from that of rowRgbToYPortable: for the pixel 255, 0, 0 this gives (16830 + 4224)
    // >> 8 = 82, the other (8415 >> 7) + 16 = 81.
    return packedToY(src, srcStride, dstY, dstStrideY, width, height, rowRgbToYScalar);
}

int32_t convertBgraToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                       int32_t width, int32_t height) {
    return packedToYSelected(src, srcStride, 4, dstY, dstStrideY, width, height, selectBgraToYRow);
}

// Differs from convertBgraToY only in which bytes count as R and B. The portable rows give the
// fourth byte a coefficient of 0, so alpha does not affect the luma.
int32_t convertRgbaToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                       int32_t width, int32_t height) {
    return packedToYSelected(src, srcStride, 4, dstY, dstStrideY, width, height, selectRgbaToYRow);
}

// ---- Packed to I420 ----

// One converter per byte order: the source's bytes per pixel and the order's row selectors.
#define VEXA_PACKED_TO_I420(Order, bytes)                                                      \
    int32_t convert##Order##ToI420(const uint8_t* src, int32_t srcStride, uint8_t* dstY,        \
                                   int32_t dstStrideY, uint8_t* dstU, int32_t dstStrideU,       \
                                   uint8_t* dstV, int32_t dstStrideV, int32_t width,            \
                                   int32_t height) {                                            \
        return packedToI420(src, srcStride, bytes, dstY, dstStrideY, dstU, dstStrideU, dstV,    \
                            dstStrideV, width, height, select##Order##ToUvRow,                  \
                            select##Order##ToYRow);                                             \
    }

// The order name is pasted into the function name and both selector names, so a further order
// needs selectors named to match and a declaration in the header. The byte count must match the
// pixel size those rows read.
VEXA_PACKED_TO_I420(Rgb, 3)
VEXA_PACKED_TO_I420(Bgr, 3)
VEXA_PACKED_TO_I420(Rgba, 4)
VEXA_PACKED_TO_I420(Bgra, 4)
VEXA_PACKED_TO_I420(Argb, 4)
VEXA_PACKED_TO_I420(Abgr, 4)
#undef VEXA_PACKED_TO_I420

// ---- I420 to packed ----

int32_t convertI420ToPacked(const uint8_t* y, int32_t strideY, const uint8_t* first,
                            int32_t strideFirst, const uint8_t* second, int32_t strideSecond,
                            uint8_t* dst, int32_t dstStride,
                            const YuvToRgbCoefficients* coefficients, int32_t width,
                            int32_t height, int32_t rowType) {
    if (!y || !first || !second || !dst || !coefficients || !positive(width, height)) return -1;
    const int64_t chroma = chromaWidth(width);
    // Must agree with the layouts of selectYuvToPackedRow: types 1 and 2 write a 255 byte with
    // each pixel, the others three bytes only.
    const int64_t dstRow = static_cast<int64_t>(rowType == 1 || rowType == 2 ? 4 : 3) * width;
    if (!strideHoldsRow(strideY, width) || !strideHoldsRow(strideFirst, chroma) ||
        !strideHoldsRow(strideSecond, chroma) || !strideHoldsRow(dstStride, dstRow))
        return -1;
    // Rows are not joined even when tight, because each chroma row has to be used for two luma
    // rows.
    const YuvToPackedRow row = selectYuvToPackedRow(width, rowType);
    for (int32_t i = 0; i < height; ++i) {
        row(y, first, second, dst, coefficients, width);
        y += strideY;
        dst += dstStride;
        // Chroma moves on only after an odd row: rows 0 and 1 share chroma row 0, rows 2 and 3
        // share row 1. With a height of 5, row 4 uses chroma row 2, the last of the three.
        if (i & 1) {
            first += strideFirst;
            second += strideSecond;
        }
    }
    return 0;
}

// B-first orders take the chroma planes as (U, V) with bt601Coefficients; R-first orders
// exchange the planes and use bt601CoefficientsSwapped.
#define VEXA_I420_TO_PACKED(Order, swapped, rowType)                                          \
    int32_t convertI420To##Order(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,  \
                                 int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV,  \
                                 uint8_t* dst, int32_t dstStride, int32_t width,               \
                                 int32_t height) {                                             \
        return swapped ? convertI420ToPacked(srcY, srcStrideY, srcV, srcStrideV, srcU,         \
                                             srcStrideU, dst, dstStride,                       \
                                             &bt601CoefficientsSwapped, width, height, rowType) \
                       : convertI420ToPacked(srcY, srcStrideY, srcU, srcStrideU, srcV,         \
                                             srcStrideV, dst, dstStride, &bt601Coefficients,   \
                                             width, height, rowType);                          \
    }

// In the portable rows, output channel 0 depends on the first chroma plane alone: U for blue, V
// for red. Exchanging planes and record together therefore reverses the channels without another
// row function. Either way neutral chroma gives grey: for Y, U and V all 128, each channel is
// (9535 - 1160) >> 6 = 130.
VEXA_I420_TO_PACKED(Bgr, false, 3)
VEXA_I420_TO_PACKED(Rgb, true, 3)
VEXA_I420_TO_PACKED(Bgra, false, 1)
VEXA_I420_TO_PACKED(Rgba, true, 1)
VEXA_I420_TO_PACKED(Abgr, false, 2)
VEXA_I420_TO_PACKED(Argb, true, 2)
#undef VEXA_I420_TO_PACKED

// ---- I420 to and from semi-planar ----

namespace {

// vFirst: V,U pairs (NV21) instead of U,V pairs (NV12).
int32_t i420ToSemiPlanar(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                         int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV,
                         uint8_t* dstY, int32_t dstStrideY, uint8_t* dstUV, int32_t dstStrideUV,
                         int32_t width, int32_t height, bool vFirst) {
    if (!srcY || !srcU || !srcV || !dstY || !dstUV || !positive(width, height)) return -1;
    // Kept in 64 bits for the pair row size: a width of INT32_MAX gives 1073741824 pairs, whose
    // 2147483648 bytes no longer fit int32. For a width of 5 the row is 3 pairs, or 6 bytes, one
    // more than the luma row.
    const int64_t pairs64 = chromaWidth(width);
    if (!strideHoldsRow(srcStrideY, width) || !strideHoldsRow(dstStrideY, width) ||
        !strideHoldsRow(srcStrideU, pairs64) || !strideHoldsRow(srcStrideV, pairs64) ||
        !strideHoldsRow(dstStrideUV, 2 * pairs64))
        return -1;
    // Comes after every check, including the chroma ones, so a rejected call leaves the Y plane
    // untouched too.
    copyPlane(srcY, srcStrideY, dstY, dstStrideY, width, height);

    int32_t pairs = static_cast<int32_t>(pairs64);
    int32_t rows = chromaHeight(height);
    // Chroma can be joined even if the luma plane has gaps, as only the three chroma strides
    // count. Tight 640 by 480 chroma becomes one row of 76800 pairs. The comparison is evaluated
    // before the call changes pairs.
    joinRowsIfTight(srcStrideU == pairs && srcStrideV == pairs && dstStrideUV == 2 * pairs64,
                    pairs, rows);
    const MergeUvRow row = selectMergeUvRow(pairs);
    // The pair order is settled here by exchanging pointers, so one merge row serves both formats.
    // The strides below must be exchanged in the same way, since U and V may have different ones.
    const uint8_t* first = vFirst ? srcV : srcU;
    const uint8_t* second = vFirst ? srcU : srcV;
    const int32_t strideFirst = vFirst ? srcStrideV : srcStrideU;
    const int32_t strideSecond = vFirst ? srcStrideU : srcStrideV;
    for (int32_t r = 0; r < rows; ++r) {
        row(first, second, dstUV, pairs);
        first += strideFirst;
        second += strideSecond;
        dstUV += dstStrideUV;
    }
    return 0;
}

}  // namespace

// Passing true puts V first: a U of 100 and a V of 150 are stored as 150, 100.
int32_t convertI420ToNv21(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                          int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV,
                          uint8_t* dstY, int32_t dstStrideY, uint8_t* dstUV, int32_t dstStrideUV,
                          int32_t width, int32_t height) {
    return i420ToSemiPlanar(srcY, srcStrideY, srcU, srcStrideU, srcV, srcStrideV, dstY, dstStrideY,
                            dstUV, dstStrideUV, width, height, true);
}

int32_t convertI420ToNv12(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                          int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV,
                          uint8_t* dstY, int32_t dstStrideY, uint8_t* dstUV, int32_t dstStrideUV,
                          int32_t width, int32_t height) {
    return i420ToSemiPlanar(srcY, srcStrideY, srcU, srcStrideU, srcV, srcStrideV, dstY, dstStrideY,
                            dstUV, dstStrideUV, width, height, false);
}

// Knows nothing of U and V: the caller decides the format by the order in which it passes the two
// destination planes.
int32_t convertSemiPlanarToI420(const uint8_t* y, int32_t strideY, const uint8_t* pairs,
                                int32_t stridePairs, uint8_t* dstY, int32_t dstStrideY,
                                uint8_t* dstFirst, int32_t dstStrideFirst, uint8_t* dstSecond,
                                int32_t dstStrideSecond, int32_t width, int32_t height) {
    if (!y || !pairs || !dstY || !dstFirst || !dstSecond || !positive(width, height)) return -1;
    const int64_t count64 = chromaWidth(width);
    if (!strideHoldsRow(strideY, width) || !strideHoldsRow(dstStrideY, width) ||
        !strideHoldsRow(stridePairs, 2 * count64) || !strideHoldsRow(dstStrideFirst, count64) ||
        !strideHoldsRow(dstStrideSecond, count64))
        return -1;
    copyPlane(y, strideY, dstY, dstStrideY, width, height);

    int32_t count = static_cast<int32_t>(count64);
    int32_t rows = chromaHeight(height);
    // All three chroma strides must be tight, as the pairs and both destinations advance together
    // within the one long row.
    joinRowsIfTight(stridePairs == 2 * count64 && dstStrideFirst == count &&
                        dstStrideSecond == count,
                    count, rows);
    // Takes the count after the join, which may cover the whole chroma plane.
    const SplitUvRow row = selectSplitUvRow(count);
    for (int32_t r = 0; r < rows; ++r) {
        row(pairs, dstFirst, dstSecond, count);
        pairs += stridePairs;
        dstFirst += dstStrideFirst;
        dstSecond += dstStrideSecond;
    }
    return 0;
}

int32_t convertNv12ToI420(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcUV,
                          int32_t srcStrideUV, uint8_t* dstY, int32_t dstStrideY, uint8_t* dstU,
                          int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV, int32_t width,
                          int32_t height) {
    return convertSemiPlanarToI420(srcY, srcStrideY, srcUV, srcStrideUV, dstY, dstStrideY, dstU,
                                   dstStrideU, dstV, dstStrideV, width, height);
}

int32_t convertNv21ToI420(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcVU,
                          int32_t srcStrideVU, uint8_t* dstY, int32_t dstStrideY, uint8_t* dstU,
                          int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV, int32_t width,
                          int32_t height) {
    // V comes first in each pair, so the V plane and its stride are passed as the first
    // destination and U as the second.
    return convertSemiPlanarToI420(srcY, srcStrideY, srcVU, srcStrideVU, dstY, dstStrideY, dstV,
                                   dstStrideV, dstU, dstStrideU, width, height);
}

}  // namespace VexaMobile
