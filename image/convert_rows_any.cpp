// Any-width wrappers around the SSSE3 conversion rows, and the row selectors.
//
// A wrapper runs the SSSE3 row on the largest whole number of blocks, then copies the remaining
// source bytes into a zeroed scratch block on the stack, runs the row once on that block and
// copies back only the outputs that belong to the remaining pixels. Nothing is read or written
// outside the caller's rows.
#include <cstddef>
#include <cstring>

#include "image/convert_rows.h"
#include "image/cpu_features.h"

namespace VexaMobile {

namespace {

// rowBytes: destination bytes per pixel (3 or 4).
void yuvAnyWidth(YuvToPackedRow row, int rowBytes, const uint8_t* y, const uint8_t* first,
                 const uint8_t* second, uint8_t* dst, const YuvToRgbCoefficients* coefficients,
                 int width) {
    // A whole multiple of 8 keeps the chroma offset done / 2 exact. Width 21 gives whole 16 and
    // rest 5; width 0 gives neither blocks nor rest, so nothing is touched.
    const int rest = width % kYuvToPackedBlock;
    const int whole = width - rest;
    if (whole > 0) row(y, first, second, dst, coefficients, whole);
    if (rest == 0) return;
    const ptrdiff_t done = whole;
    // An odd remainder still needs a chroma sample for its last pixel: rest 5 uses 3 samples, rest
    // 7 uses 4.
    const int chroma = (rest + 1) / 2;
    uint8_t ys[kYuvToPackedBlock] = {};
    uint8_t firsts[kYuvToPackedBlock / 2] = {};
    uint8_t seconds[kYuvToPackedBlock / 2] = {};
    // Sized for the four-byte rows, which write 32 bytes per block; the three-byte row fills only
    // the first 24.
    uint8_t out[kYuvToPackedBlock * 4];
    memcpy(ys, y + done, rest);
    memcpy(firsts, first + done / 2, chroma);
    memcpy(seconds, second + done / 2, chroma);
    // With rest 7 the four scratch samples are already filled, so the bound on chroma keeps the
    // write inside the arrays.
    if ((rest & 1) && chroma < kYuvToPackedBlock / 2) {
        firsts[chroma] = firsts[chroma - 1];
        seconds[chroma] = seconds[chroma - 1];
    }
    row(ys, firsts, seconds, out, coefficients, kYuvToPackedBlock);
    memcpy(dst + done * rowBytes, out, static_cast<size_t>(rest) * rowBytes);
}

// srcBytes has to match the pixel size built into row, since it locates and sizes the remainder.
// Width 35 with four-byte pixels runs 32 pixels directly, then copies 12 bytes from offset 128.
void yAnyWidth(PackedToYRow row, int srcBytes, const uint8_t* src, uint8_t* dstY, int width) {
    const int rest = width % kPackedRowBlock;
    const int whole = width - rest;
    if (whole > 0) row(src, dstY, whole);
    if (rest == 0) return;
    const ptrdiff_t done = whole;
    uint8_t in[kPackedRowBlock * 4] = {};
    uint8_t out[kPackedRowBlock];
    memcpy(in, src + done * srcBytes, static_cast<size_t>(rest) * srcBytes);
    row(in, out, kPackedRowBlock);
    memcpy(dstY + done, out, rest);
}

// Scratch rows for the UV wrappers sit this many bytes apart.
constexpr int kUvScratchStride = 128;

void uvAnyWidth(PackedToUvRow row, int srcBytes, const uint8_t* src, int srcStride, uint8_t* dstU,
                uint8_t* dstV, int width) {
    const int rest = width % kPackedRowBlock;
    const int whole = width - rest;
    if (whole > 0) row(src, srcStride, dstU, dstV, whole);
    if (rest == 0) return;
    const ptrdiff_t done = whole;
    const size_t restBytes = static_cast<size_t>(rest) * srcBytes;
    // Both source rows share one buffer. The scratch stride must be at least the 64 bytes that 16
    // four-byte pixels take, or the second row would overwrite the first.
    uint8_t in[2 * kUvScratchStride] = {};
    uint8_t outU[kPackedRowBlock / 2];
    uint8_t outV[kPackedRowBlock / 2];
    const uint8_t* row0 = src + done * srcBytes;
    memcpy(in, row0, restBytes);
    // A srcStride of 0 copies the same row twice, so a row averaged with itself stays unchanged in
    // the remainder too.
    memcpy(in + kUvScratchStride, row0 + srcStride, restBytes);
    // The chroma row averages pixels in pairs, so a lone last pixel would be mixed with zero
    // padding and come out at about half its value. Repeating it in both rows averages the pixel
    // with itself, which leaves it as it is. At rest 15 the copy fills the sixteenth slot, still
    // inside that row's scratch space.
    if (rest & 1) {
        // The last chroma sample comes from the last pixel alone.
        for (int r = 0; r < 2; ++r) {
            uint8_t* base = in + r * kUvScratchStride;
            memcpy(base + restBytes, base + restBytes - srcBytes, srcBytes);
        }
    }
    row(in, kUvScratchStride, outU, outV, kPackedRowBlock);
    // Rounds up so that the lone last pixel gets its sample: width 21 has 8 samples from the whole
    // block and 3 from rest 5, together the 11 of (width + 1) / 2.
    const size_t samples = static_cast<size_t>(rest + 1) / 2;
    memcpy(dstU + done / 2, outU, samples);
    memcpy(dstV + done / 2, outV, samples);
}

// Source and destination pixels differ in size, so each side has its own offset and length. For
// three bytes to four at width 18, the last 2 pixels are 6 bytes from offset 48 and become 8 bytes
// at offset 64.
void reorderAnyWidth(ReorderRow row, int srcBytes, int dstBytes, const uint8_t* src, uint8_t* dst,
                     int width) {
    const int rest = width % kPackedRowBlock;
    const int whole = width - rest;
    if (whole > 0) row(src, dst, whole);
    if (rest == 0) return;
    const ptrdiff_t done = whole;
    uint8_t in[kPackedRowBlock * 4] = {};
    uint8_t out[kPackedRowBlock * 4];
    memcpy(in, src + done * srcBytes, static_cast<size_t>(rest) * srcBytes);
    row(in, out, kPackedRowBlock);
    memcpy(dst + done * dstBytes, out, static_cast<size_t>(rest) * dstBytes);
}

bool ssse3Rows() { return imageCpuHasSsse3(); }

// The processor test comes first, so an SSSE3 row is not returned where it cannot run. The choice
// holds only for the width given: the bare SSSE3 row leaves a remainder unconverted, so a caller
// must select again when the width changes. Width 0 counts as a multiple of the block and gets the
// SSSE3 row, whose loops then do nothing.
template <class Row>
Row pick(int width, int block, Row ssse3, Row anyWidth, Row portable) {
    if (!ssse3Rows()) return portable;
    return width % block == 0 ? ssse3 : anyWidth;
}

}  // namespace

// The number passed beside the row must be that row's output bytes per pixel, 3 here and 4 in the
// next two, because yuvAnyWidth uses it to place the remainder.
void rowYuvToBgrAnyWidth(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                         uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width) {
    yuvAnyWidth(rowYuvToBgr, 3, y, first, second, dst, coefficients, width);
}
void rowYuvToBgraAnyWidth(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                          uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width) {
    yuvAnyWidth(rowYuvToBgra, 4, y, first, second, dst, coefficients, width);
}
void rowYuvToAbgrAnyWidth(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                          uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width) {
    yuvAnyWidth(rowYuvToAbgr, 4, y, first, second, dst, coefficients, width);
}

// The any-width luma and chroma rows of one byte order and their selectors.
#define VEXA_PACKED_ROWS_ANY_WIDTH(Order, bytes)                                              \
    void row##Order##ToYAnyWidth(const uint8_t* src, uint8_t* dstY, int width) {               \
        yAnyWidth(row##Order##ToY, bytes, src, dstY, width);                                   \
    }                                                                                          \
    void row##Order##ToUvAnyWidth(const uint8_t* src, int srcStride, uint8_t* dstU,            \
                                  uint8_t* dstV, int width) {                                  \
        uvAnyWidth(row##Order##ToUv, bytes, src, srcStride, dstU, dstV, width);                \
    }                                                                                          \
    PackedToYRow select##Order##ToYRow(int width) {                                            \
        return pick<PackedToYRow>(width, kPackedRowBlock, row##Order##ToY,                     \
                                  row##Order##ToYAnyWidth, row##Order##ToYPortable);           \
    }                                                                                          \
    PackedToUvRow select##Order##ToUvRow(int width) {                                          \
        return pick<PackedToUvRow>(width, kPackedRowBlock, row##Order##ToUv,                   \
                                   row##Order##ToUvAnyWidth, row##Order##ToUvPortable);        \
    }

VEXA_PACKED_ROWS_ANY_WIDTH(Rgba, 4)
VEXA_PACKED_ROWS_ANY_WIDTH(Bgra, 4)
VEXA_PACKED_ROWS_ANY_WIDTH(Argb, 4)
VEXA_PACKED_ROWS_ANY_WIDTH(Abgr, 4)
VEXA_PACKED_ROWS_ANY_WIDTH(Rgb, 3)
VEXA_PACKED_ROWS_ANY_WIDTH(Bgr, 3)
#undef VEXA_PACKED_ROWS_ANY_WIDTH

// The any-width reordering rows and their selectors.
#define VEXA_REORDER_ROW_ANY_WIDTH(Name, inBytes, outBytes)                                  \
    void row##Name##AnyWidth(const uint8_t* src, uint8_t* dst, int width) {                  \
        reorderAnyWidth(row##Name, inBytes, outBytes, src, dst, width);                      \
    }                                                                                        \
    ReorderRow select##Name##Row(int width) {                                                \
        return pick<ReorderRow>(width, kPackedRowBlock, row##Name, row##Name##AnyWidth,      \
                                row##Name##Portable);                                        \
    }

VEXA_REORDER_ROW_ANY_WIDTH(DropAlpha, 4, 3)
VEXA_REORDER_ROW_ANY_WIDTH(AddAlpha, 3, 4)
VEXA_REORDER_ROW_ANY_WIDTH(RgbToBgra, 3, 4)
#undef VEXA_REORDER_ROW_ANY_WIDTH

void rowMergeUvAnyWidth(const uint8_t* first, const uint8_t* second, uint8_t* dstPairs,
                        int pairs) {
    // Counts are pairs, not bytes, so the interleaved side is addressed at twice the offset. With
    // 20 pairs, 16 go directly; the other 4 take 4 bytes from each input and write 8 bytes at
    // offset 32.
    const int rest = pairs % kUvPairsBlock;
    const int whole = pairs - rest;
    if (whole > 0) rowMergeUv(first, second, dstPairs, whole);
    if (rest == 0) return;
    const ptrdiff_t done = whole;
    uint8_t a[kUvPairsBlock] = {};
    uint8_t b[kUvPairsBlock] = {};
    uint8_t out[2 * kUvPairsBlock];
    memcpy(a, first + done, rest);
    memcpy(b, second + done, rest);
    rowMergeUv(a, b, out, kUvPairsBlock);
    memcpy(dstPairs + 2 * done, out, 2 * static_cast<size_t>(rest));
}

void rowSplitUvAnyWidth(const uint8_t* srcPairs, uint8_t* dstFirst, uint8_t* dstSecond,
                        int pairs) {
    const int rest = pairs % kUvPairsBlock;
    const int whole = pairs - rest;
    if (whole > 0) rowSplitUv(srcPairs, dstFirst, dstSecond, whole);
    if (rest == 0) return;
    const ptrdiff_t done = whole;
    uint8_t in[2 * kUvPairsBlock] = {};
    uint8_t a[kUvPairsBlock];
    uint8_t b[kUvPairsBlock];
    // The remaining pairs are two bytes each on the source side, while each output receives one
    // byte per pair.
    memcpy(in, srcPairs + 2 * done, 2 * static_cast<size_t>(rest));
    rowSplitUv(in, a, b, kUvPairsBlock);
    memcpy(dstFirst + done, a, rest);
    memcpy(dstSecond + done, b, rest);
}

// A rowType other than 1 and 2 is not rejected but gets the three-byte row, so a caller must size
// its destination by the same rule.
YuvToPackedRow selectYuvToPackedRow(int width, int rowType) {
    if (rowType == 1)
        return pick<YuvToPackedRow>(width, kYuvToPackedBlock, rowYuvToBgra, rowYuvToBgraAnyWidth,
                                    rowYuvToBgraPortable);
    if (rowType == 2)
        return pick<YuvToPackedRow>(width, kYuvToPackedBlock, rowYuvToAbgr, rowYuvToAbgrAnyWidth,
                                    rowYuvToAbgrPortable);
    return pick<YuvToPackedRow>(width, kYuvToPackedBlock, rowYuvToBgr, rowYuvToBgrAnyWidth,
                                rowYuvToBgrPortable);
}

MergeUvRow selectMergeUvRow(int pairs) {
    return pick<MergeUvRow>(pairs, kUvPairsBlock, rowMergeUv, rowMergeUvAnyWidth,
                            rowMergeUvPortable);
}
SplitUvRow selectSplitUvRow(int pairs) {
    return pick<SplitUvRow>(pairs, kUvPairsBlock, rowSplitUv, rowSplitUvAnyWidth,
                            rowSplitUvPortable);
}

}  // namespace VexaMobile
