// Colour-conversion row functions and their selectors.
//
// Every row kind exists three times:
//   - an SSSE3 row that works in whole blocks only (the block is given per kind below);
//   - an any-width wrapper that runs the SSSE3 row on the whole blocks and the remainder through
//     a zeroed scratch block on the stack, copying back only the outputs that belong to the row;
//   - a portable row that gives the same bytes as the SSSE3 row for any width, used when the
//     processor has no SSSE3 (an SSSE3 row is never selected then).
// The selectors return one of them; converters ask once per image.
#pragma once

#include <cstdint>

namespace VexaMobile {

// Constant record read by the YUV-to-packed rows. Each field is one repeated value over 16
// lanes, so that it loads as one vector.
struct YuvToRgbCoefficients {
    int8_t channel0[32];  // 16 pairs (coefficient of the first chroma input, of the second)
    int8_t channel1[32];
    int8_t channel2[32];
    int16_t bias0[16];
    int16_t bias1[16];
    int16_t bias2[16];
    int16_t gain[16];  // luma gain 18997
};

// Chroma inputs (U, V): channel 0 blue, 1 green, 2 red.
extern const YuvToRgbCoefficients bt601Coefficients;
// Chroma inputs (V, U): channel 0 red, 1 green, 2 blue.
extern const YuvToRgbCoefficients bt601CoefficientsSwapped;

// RGB-to-YUV coefficient vectors of one byte order of four-byte pixels: each channel's
// coefficient at that channel's byte position, the pattern repeated over 16 bytes. Three-byte
// rows widen their pixels to four bytes with a zero fourth byte and use the matching order.
struct PackedToYuvCoefficients {
    int8_t y[16];  // units of 1/128
    int8_t u[16];  // units of 1/256
    int8_t v[16];
};
extern const PackedToYuvCoefficients rgbaToYuvCoefficients;  // R,G,B,A (and R,G,B)
extern const PackedToYuvCoefficients bgraToYuvCoefficients;  // B,G,R,A (and B,G,R)
extern const PackedToYuvCoefficients argbToYuvCoefficients;  // A,R,G,B
extern const PackedToYuvCoefficients abgrToYuvCoefficients;  // A,B,G,R

// Row function kinds.
using YuvToPackedRow = void (*)(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                                uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width);
using PackedToYRow = void (*)(const uint8_t* src, uint8_t* dstY, int width);
// Two source rows, src and src + srcStride (0 averages a row with itself); (width + 1) / 2
// samples of U and of V.
using PackedToUvRow = void (*)(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                               int width);
using ReorderRow = void (*)(const uint8_t* src, uint8_t* dst, int width);
using MergeUvRow = void (*)(const uint8_t* first, const uint8_t* second, uint8_t* dstPairs,
                            int pairs);
using SplitUvRow = void (*)(const uint8_t* srcPairs, uint8_t* dstFirst, uint8_t* dstSecond,
                            int pairs);

// Blocks of the SSSE3 rows.
constexpr int kYuvToPackedBlock = 8;
constexpr int kPackedRowBlock = 16;
constexpr int kUvPairsBlock = 16;

// ---- SSSE3 rows: whole blocks only (convert_rows_ssse3.cpp) ----
void rowYuvToBgr(const uint8_t* y, const uint8_t* first, const uint8_t* second, uint8_t* dst,
                 const YuvToRgbCoefficients* coefficients, int width);
void rowYuvToBgra(const uint8_t* y, const uint8_t* first, const uint8_t* second, uint8_t* dst,
                  const YuvToRgbCoefficients* coefficients, int width);
void rowYuvToAbgr(const uint8_t* y, const uint8_t* first, const uint8_t* second, uint8_t* dst,
                  const YuvToRgbCoefficients* coefficients, int width);
void rowRgbaToY(const uint8_t* src, uint8_t* dstY, int width);
void rowBgraToY(const uint8_t* src, uint8_t* dstY, int width);
void rowArgbToY(const uint8_t* src, uint8_t* dstY, int width);
void rowAbgrToY(const uint8_t* src, uint8_t* dstY, int width);
void rowRgbToY(const uint8_t* src, uint8_t* dstY, int width);
void rowBgrToY(const uint8_t* src, uint8_t* dstY, int width);
// Common body of the four-byte UV rows.
void rowToUv4Bytes(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                   const int8_t* uCoefficients, const int8_t* vCoefficients, int width);
void rowRgbaToUv(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV, int width);
void rowBgraToUv(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV, int width);
void rowArgbToUv(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV, int width);
void rowAbgrToUv(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV, int width);
void rowRgbToUv(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV, int width);
void rowBgrToUv(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV, int width);
void rowDropAlpha(const uint8_t* src, uint8_t* dst, int width);
void rowAddAlpha(const uint8_t* src, uint8_t* dst, int width);
void rowRgbToBgra(const uint8_t* src, uint8_t* dst, int width);
void rowMergeUv(const uint8_t* first, const uint8_t* second, uint8_t* dstPairs, int pairs);
void rowSplitUv(const uint8_t* srcPairs, uint8_t* dstFirst, uint8_t* dstSecond, int pairs);

// ---- Any-width wrappers around the SSSE3 rows (convert_rows_any.cpp) ----
void rowYuvToBgrAnyWidth(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                         uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width);
void rowYuvToBgraAnyWidth(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                          uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width);
void rowYuvToAbgrAnyWidth(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                          uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width);
void rowRgbaToYAnyWidth(const uint8_t* src, uint8_t* dstY, int width);
void rowBgraToYAnyWidth(const uint8_t* src, uint8_t* dstY, int width);
void rowArgbToYAnyWidth(const uint8_t* src, uint8_t* dstY, int width);
void rowAbgrToYAnyWidth(const uint8_t* src, uint8_t* dstY, int width);
void rowRgbToYAnyWidth(const uint8_t* src, uint8_t* dstY, int width);
void rowBgrToYAnyWidth(const uint8_t* src, uint8_t* dstY, int width);
void rowRgbaToUvAnyWidth(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                         int width);
void rowBgraToUvAnyWidth(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                         int width);
void rowArgbToUvAnyWidth(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                         int width);
void rowAbgrToUvAnyWidth(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                         int width);
void rowRgbToUvAnyWidth(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                        int width);
void rowBgrToUvAnyWidth(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                        int width);
void rowDropAlphaAnyWidth(const uint8_t* src, uint8_t* dst, int width);
void rowAddAlphaAnyWidth(const uint8_t* src, uint8_t* dst, int width);
void rowRgbToBgraAnyWidth(const uint8_t* src, uint8_t* dst, int width);
void rowMergeUvAnyWidth(const uint8_t* first, const uint8_t* second, uint8_t* dstPairs,
                        int pairs);
void rowSplitUvAnyWidth(const uint8_t* srcPairs, uint8_t* dstFirst, uint8_t* dstSecond,
                        int pairs);

// ---- Portable rows, any width, the same bytes as the SSSE3 rows (convert_rows.cpp) ----
void rowYuvToBgrPortable(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                         uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width);
void rowYuvToBgraPortable(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                          uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width);
void rowYuvToAbgrPortable(const uint8_t* y, const uint8_t* first, const uint8_t* second,
                          uint8_t* dst, const YuvToRgbCoefficients* coefficients, int width);
void rowRgbaToYPortable(const uint8_t* src, uint8_t* dstY, int width);
void rowBgraToYPortable(const uint8_t* src, uint8_t* dstY, int width);
void rowArgbToYPortable(const uint8_t* src, uint8_t* dstY, int width);
void rowAbgrToYPortable(const uint8_t* src, uint8_t* dstY, int width);
void rowRgbToYPortable(const uint8_t* src, uint8_t* dstY, int width);
void rowBgrToYPortable(const uint8_t* src, uint8_t* dstY, int width);
void rowRgbaToUvPortable(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                         int width);
void rowBgraToUvPortable(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                         int width);
void rowArgbToUvPortable(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                         int width);
void rowAbgrToUvPortable(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                         int width);
void rowRgbToUvPortable(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                        int width);
void rowBgrToUvPortable(const uint8_t* src, int srcStride, uint8_t* dstU, uint8_t* dstV,
                        int width);
void rowDropAlphaPortable(const uint8_t* src, uint8_t* dst, int width);
void rowAddAlphaPortable(const uint8_t* src, uint8_t* dst, int width);
void rowRgbToBgraPortable(const uint8_t* src, uint8_t* dst, int width);
void rowMergeUvPortable(const uint8_t* first, const uint8_t* second, uint8_t* dstPairs,
                        int pairs);
void rowSplitUvPortable(const uint8_t* srcPairs, uint8_t* dstFirst, uint8_t* dstSecond,
                        int pairs);

// The portable luma formula of code 7: (66 R + 129 G + 25 B + 0x1080) >> 8 per R,G,B pixel.
void rowRgbToYScalar(const uint8_t* src, uint8_t* dstY, int width);

// ---- Selectors (convert_rows_any.cpp) ----
// With SSSE3: the SSSE3 row when the width is a multiple of its block, else its any-width
// wrapper. Without SSSE3 (image/cpu_features.h): the portable row.
// rowType 1: channel 0, 1, 2, 255; 2: 255, channel 0, 1, 2; other: channel 0, 1, 2.
YuvToPackedRow selectYuvToPackedRow(int width, int rowType);
PackedToYRow selectRgbaToYRow(int width);
PackedToYRow selectBgraToYRow(int width);
PackedToYRow selectArgbToYRow(int width);
PackedToYRow selectAbgrToYRow(int width);
PackedToYRow selectRgbToYRow(int width);
PackedToYRow selectBgrToYRow(int width);
PackedToUvRow selectRgbaToUvRow(int width);
PackedToUvRow selectBgraToUvRow(int width);
PackedToUvRow selectArgbToUvRow(int width);
PackedToUvRow selectAbgrToUvRow(int width);
PackedToUvRow selectRgbToUvRow(int width);
PackedToUvRow selectBgrToUvRow(int width);
ReorderRow selectDropAlphaRow(int width);
ReorderRow selectAddAlphaRow(int width);
ReorderRow selectRgbToBgraRow(int width);
MergeUvRow selectMergeUvRow(int pairs);
SplitUvRow selectSplitUvRow(int pairs);

}  // namespace VexaMobile
