// Row functions of the scalers and their selectors.
//
// Row kinds (arguments in order):
//   blend row   (dst, src, stride, widthBytes, f): row0 = src, row1 = src + stride (the stride may
//               be negative or 0); f is an 8-bit fraction. At f = 0 row1 is not read.
//   column row  (dst, srcRow, width, x, dx): width outputs; output j samples at
//               xj = x + j * dx (16.16), between source pixels xj >> 16 and the one after it.
//   2:1 row     (src, stride, dst, width): width outputs from 2 * width source pixels; the box rows
//               also read row1 = src + stride.
//   copy row    (src, dst, widthBytes).
// Pixels are 1, 3 or 4 bytes; each byte position is filtered on its own.
//
// The SSSE3 rows work in whole blocks only and are handed out only for whole multiples of their
// block. The any-width wrappers run them on the whole blocks and finish the rest with a portable
// tail row, whose arithmetic may differ (the one-byte bilinear columns weigh with 7 bits and sum
// to 127/128 in the SSSE3 row, with 16 bits in the tail; the three- and four-byte boxes round
// twice in the SSSE3 rows and once in the tails).
//
// Every SSSE3 row and wrapper has a portable twin (...Portable) that gives the same bytes; on a
// processor without SSSE3 the selectors return those, so results do not depend on the processor.
// Where the tail row already has the SSSE3 row's arithmetic, the tail row is that twin.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VexaMobile {

using BlendRowFn = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t stride,
                            ptrdiff_t widthBytes, int f);
using ScaleColsFn = void (*)(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                             int32_t dx);
using ScaleDown2Fn = void (*)(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
using CopyRowFn = void (*)(const uint8_t* src, uint8_t* dst, ptrdiff_t widthBytes);

// Outputs (bytes for blend and copy) per SSSE3 step.
constexpr int kBlendBlockBytes = 16;
constexpr int kCopyBlockBytes = 32;
constexpr int kBilinear8Block = 8;
constexpr int kBilinear32Block = 4;
constexpr int kDown2Block8 = 16;
constexpr int kDown2Block24 = 16;
constexpr int kDown2Block32 = 4;

// ---- Selectors: filter 0 point, 1 linear, anything else filtering (bilinear columns, box 2:1
// rows). Each consults the image module's SSSE3 check on every call. ----
BlendRowFn selectBlendRow(int32_t width, int32_t bytesPerPixel, int32_t filter);
ScaleColsFn selectScaleCols(int32_t width, int32_t bytesPerPixel, int32_t filter);
ScaleDown2Fn selectScaleDown2(int32_t width, int32_t bytesPerPixel, int32_t filter);
CopyRowFn selectCopyRow(ptrdiff_t widthBytes);

// ---- Blend rows: f = 0 copies row0; f = 128 gives (a + b + 1) >> 1; otherwise
// (a * (256 - f) + b * f + 128) >> 8. ----
void rowBlend(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t widthBytes, int f);
void rowBlendAnyWidth(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t widthBytes,
                      int f);
void rowBlendPortable(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t widthBytes,
                      int f);

// ---- Column rows ----
// One byte: f = (xj >> 9) & 127, (a * (127 - f) + b * f) >> 7.
void scaleColsBilinear8(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx);
void scaleColsBilinear8AnyWidth(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                int32_t dx);
void scaleColsBilinear8Portable(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                int32_t dx);
void scaleColsBilinear8AnyWidthPortable(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                        int32_t dx);
// One byte, tail: a + (((b - a) * (xj & 0xffff)) >> 16).
void scaleColsBilinear8Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                              int32_t dx);
// Four bytes: the 7-bit formula of scaleColsBilinear8 per channel. The SSSE3 row handles width
// rounded down to 4; the scalar row is its tail and portable twin.
void scaleColsBilinear32(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx);
void scaleColsBilinear32AnyWidth(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                 int32_t dx);
void scaleColsBilinear32Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                               int32_t dx);
// Three bytes, any width: outputs in pairs with 6-bit rounded weights, the last 1 or 2 outputs
// with 7-bit rounded weights.
void scaleColsBilinear24(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx);
void scaleColsBilinear24Portable(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x,
                                 int32_t dx);
// Point sampling and exact doubling (x and dx not read by the doubling).
void scaleColsPoint8Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx);
void scaleColsPoint24Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx);
void scaleColsPoint32Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx);
void scaleColsUp2x8Scalar(uint8_t* dst, const uint8_t* srcRow, int width, int32_t x, int32_t dx);

// ---- 2:1 rows ----
// Box, one rounding: (a + b + c + d + 2) >> 2.
void scaleDown2Box8(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box8AnyWidth(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box8Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
// Box, three and four bytes: the SSSE3 rows average the rows, then the pair, each rounded.
void scaleDown2Box24(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box24AnyWidth(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box24Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box24Portable(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box24AnyWidthPortable(const uint8_t* src, ptrdiff_t stride, uint8_t* dst,
                                     int width);
void scaleDown2Box32(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box32AnyWidth(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box32Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box32Portable(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Box32AnyWidthPortable(const uint8_t* src, ptrdiff_t stride, uint8_t* dst,
                                     int width);
// Linear: (a + b + 1) >> 1 of each horizontal pair of row0; the stride is not read.
void scaleDown2Linear8Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Linear24Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Linear32Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
// Point: the second pixel of each pair of row0.
void scaleDown2Point8(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Point8AnyWidth(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Point8Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Point24Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);
void scaleDown2Point32Scalar(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int width);

// ---- Copy rows ----
void rowCopy(const uint8_t* src, uint8_t* dst, ptrdiff_t widthBytes);
void rowCopyAnyWidth(const uint8_t* src, uint8_t* dst, ptrdiff_t widthBytes);
void rowCopyPortable(const uint8_t* src, uint8_t* dst, ptrdiff_t widthBytes);

}  // namespace VexaMobile
