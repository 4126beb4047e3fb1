// The image module's entry points: colour conversion and resizing of caller-owned images
// described by ImageDesc. Plain functions, no state between calls; both return 0 when done and
// -1 when an argument is rejected, in which case nothing is written.
#pragma once

#include <cstdint>

#include "image/scale.h"  // ScaleFilter

namespace VexaMobile {

// One image, filled by the caller; the descriptor owns nothing.
//  - Packed images use plane 0 only; I420 uses Y, U, V in planes 0, 1, 2; a semi-planar image
//    uses Y (plane 0) and the interleaved chroma plane (plane 1).
//  - Only width[0] and height[0] are read: chroma sizes are derived from them (halves rounded
//    up). Each stride (in bytes) is read where its plane is used.
//  - format is read by resizeImage only, and only from the source descriptor.
struct ImageDesc {
    uint8_t* plane[3];
    int32_t width[3];
    int32_t height[3];
    int32_t stride[3];
    int32_t format;
};

// Pixel-format ids of ImageDesc::format as resizeImage interprets them. Ids 7 and 8 and ids
// above 9 have no resize operation and are rejected.
enum ImageFormat : int32_t {
    ImageFormatFourBytes0 = 0,  // packed, four bytes per pixel; ids 0-3 are resized alike
    ImageFormatFourBytes1 = 1,
    ImageFormatFourBytes2 = 2,
    ImageFormatFourBytes3 = 3,
    ImageFormatThreeBytes4 = 4,  // packed, three bytes per pixel; ids 4 and 5 are resized alike
    ImageFormatThreeBytes5 = 5,
    ImageFormatI420 = 6,   // Y plane, then U and V planes of half the width and height
    ImageFormatPlane8 = 9,  // one plane of 8-bit samples
};

// Conversion codes of convertColor. Byte orders are in memory order, first byte first; A is a
// fourth byte that the conversions to YUV ignore; 255 is a constant byte that is written.
// Codes 3, 4, 5 and codes above 25 convert nothing and are rejected.
enum ColorCode : int32_t {
    ColorRgbToRgba = 0,   // three bytes -> the same three, then 255
    ColorRgbaToRgb = 1,   // four bytes -> the first three
    ColorRgbToBgra = 2,   // three bytes -> bytes 2, 1, 0, then 255
    ColorBgrToY = 6,      // B,G,R -> Y plane
    ColorRgbToY = 7,      // R,G,B -> Y plane (rounded formula)
    ColorBgraToY = 8,     // B,G,R,A -> Y plane
    ColorRgbaToY = 9,     // R,G,B,A -> Y plane
    ColorRgbToI420 = 10,  // R,G,B -> I420
    ColorBgrToI420 = 11,
    ColorRgbaToI420 = 12,
    ColorBgraToI420 = 13,
    ColorArgbToI420 = 14,
    ColorAbgrToI420 = 15,
    ColorI420ToBgr = 16,   // I420 -> B,G,R
    ColorI420ToRgb = 17,   // I420 -> R,G,B
    ColorI420ToBgra = 18,  // I420 -> B,G,R,255
    ColorI420ToRgba = 19,  // I420 -> R,G,B,255
    ColorI420ToAbgr = 20,  // I420 -> 255,B,G,R
    ColorI420ToArgb = 21,  // I420 -> 255,R,G,B
    ColorI420ToNv21 = 22,  // I420 -> Y plane and V,U pairs
    ColorI420ToNv12 = 23,  // I420 -> Y plane and U,V pairs
    ColorNv12ToI420 = 24,  // Y plane and U,V pairs -> I420
    ColorNv21ToI420 = 25,  // Y plane and V,U pairs -> I420
};

// Converts src into dst by the code (the source's plane-0 width and height give the size; the
// descriptors' formats are not read). Returns the converter's result, or -1 for a null
// descriptor or a code without a conversion.
int32_t convertColor(const ImageDesc* src, const ImageDesc* dst, int32_t code);

// Scales src into dst, both taken to be in the source's format, with a ScaleFilter. Returns the
// resizer's result, or -1 for a null descriptor or a format without a resize operation. The
// packed and I420 scalers take filters 0..2; a single plane (format 9) takes every filter, the
// box filter among them.
int32_t resizeImage(const ImageDesc* src, const ImageDesc* dst, int32_t filter);

}  // namespace VexaMobile
