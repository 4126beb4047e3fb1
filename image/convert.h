// Whole-image colour converters behind convertColor.
//
// Each converter checks its arguments, picks its row functions once from the width
// (image/convert_rows.h) and walks the rows, the chroma rows of I420 and semi-planar images at
// half the rate of the luma rows. All return 0 when done and -1 when an argument is rejected,
// in which case nothing is written. Rejected: a null plane, a width or height of 0 or less, and
// a stride whose magnitude is smaller than the row it steps over (packed rows: bytes per pixel x
// width; Y planes: width; I420 chroma planes: (width + 1) / 2; semi-planar chroma planes:
// 2 x ((width + 1) / 2)). Strides are signed: a bottom-up plane is passed as its last row in
// memory with a negative stride, for sources and destinations alike. Sizes are otherwise
// trusted: the planes must hold the rows and strides that width and height imply. Chroma planes
// have (width + 1) / 2 samples by (height + 1) / 2 rows.
#pragma once

#include <cstdint>

#include "image/convert_rows.h"

namespace VexaMobile {

// ---- Packed to packed ----
// R,G,B (any three bytes) -> the same three bytes, then 255.
int32_t convertRgbToRgba(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         int32_t width, int32_t height);
// Four bytes -> the first three.
int32_t convertRgbaToRgb(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         int32_t width, int32_t height);
// Three bytes -> bytes 2, 1, 0, then 255.
int32_t convertRgbToBgra(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         int32_t width, int32_t height);

// ---- Packed to one Y plane ----
// ((33 R + 65 G + 13 B) >> 7) + 16.
int32_t convertBgrToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                      int32_t width, int32_t height);
// The portable formula (66 R + 129 G + 25 B + 0x1080) >> 8.
int32_t convertRgbToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                      int32_t width, int32_t height);
int32_t convertBgraToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                       int32_t width, int32_t height);
int32_t convertRgbaToY(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                       int32_t width, int32_t height);

// ---- Packed to I420 ----
int32_t convertRgbToI420(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                         uint8_t* dstU, int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV,
                         int32_t width, int32_t height);
int32_t convertBgrToI420(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                         uint8_t* dstU, int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV,
                         int32_t width, int32_t height);
int32_t convertRgbaToI420(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                          uint8_t* dstU, int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV,
                          int32_t width, int32_t height);
int32_t convertBgraToI420(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                          uint8_t* dstU, int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV,
                          int32_t width, int32_t height);
int32_t convertArgbToI420(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                          uint8_t* dstU, int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV,
                          int32_t width, int32_t height);
int32_t convertAbgrToI420(const uint8_t* src, int32_t srcStride, uint8_t* dstY, int32_t dstStrideY,
                          uint8_t* dstU, int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV,
                          int32_t width, int32_t height);

// ---- I420 to packed ----
// B,G,R
int32_t convertI420ToBgr(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                         int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV, uint8_t* dst,
                         int32_t dstStride, int32_t width, int32_t height);
// R,G,B
int32_t convertI420ToRgb(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                         int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV, uint8_t* dst,
                         int32_t dstStride, int32_t width, int32_t height);
// B,G,R,255
int32_t convertI420ToBgra(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                          int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV, uint8_t* dst,
                          int32_t dstStride, int32_t width, int32_t height);
// R,G,B,255
int32_t convertI420ToRgba(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                          int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV, uint8_t* dst,
                          int32_t dstStride, int32_t width, int32_t height);
// 255,B,G,R
int32_t convertI420ToAbgr(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                          int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV, uint8_t* dst,
                          int32_t dstStride, int32_t width, int32_t height);
// 255,R,G,B
int32_t convertI420ToArgb(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                          int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV, uint8_t* dst,
                          int32_t dstStride, int32_t width, int32_t height);

// Shared worker of the I420-to-packed converters: output row i takes Y row i and chroma rows
// i / 2 of both chroma planes. rowType 1: channel 0, 1, 2, 255; 2: 255, channel 0, 1, 2;
// any other value: channel 0, 1, 2. A null coefficient record is rejected too.
int32_t convertI420ToPacked(const uint8_t* y, int32_t strideY, const uint8_t* first,
                            int32_t strideFirst, const uint8_t* second, int32_t strideSecond,
                            uint8_t* dst, int32_t dstStride,
                            const YuvToRgbCoefficients* coefficients, int32_t width, int32_t height,
                            int32_t rowType);

// ---- I420 to and from semi-planar ----
// Y plane copied; chroma interleaved as V,U pairs (NV21) or U,V pairs (NV12).
int32_t convertI420ToNv21(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                          int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV,
                          uint8_t* dstY, int32_t dstStrideY, uint8_t* dstUV, int32_t dstStrideUV,
                          int32_t width, int32_t height);
int32_t convertI420ToNv12(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU,
                          int32_t srcStrideU, const uint8_t* srcV, int32_t srcStrideV,
                          uint8_t* dstY, int32_t dstStrideY, uint8_t* dstUV, int32_t dstStrideUV,
                          int32_t width, int32_t height);
int32_t convertNv12ToI420(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcUV,
                          int32_t srcStrideUV, uint8_t* dstY, int32_t dstStrideY, uint8_t* dstU,
                          int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV, int32_t width,
                          int32_t height);
int32_t convertNv21ToI420(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcVU,
                          int32_t srcStrideVU, uint8_t* dstY, int32_t dstStrideY, uint8_t* dstU,
                          int32_t dstStrideU, uint8_t* dstV, int32_t dstStrideV, int32_t width,
                          int32_t height);

// Shared worker of codes 24 and 25: the first byte of each pair goes to dstFirst.
int32_t convertSemiPlanarToI420(const uint8_t* y, int32_t strideY, const uint8_t* pairs,
                                int32_t stridePairs, uint8_t* dstY, int32_t dstStrideY,
                                uint8_t* dstFirst, int32_t dstStrideFirst, uint8_t* dstSecond,
                                int32_t dstStrideSecond, int32_t width, int32_t height);

}  // namespace VexaMobile
