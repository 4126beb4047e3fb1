// Scaling of 8-bit planes, I420 images and packed three- and four-byte pixels.
//
// Positions and steps are 16.16 fixed point in int32: the integer part (value >> 16) is a sample
// or row index, the low 16 bits the fraction; x and dx run along rows, y and dy down the plane.
// All pixel work happens in the row functions of image/scale_rows.h, chosen once per call.
//
// Functions that return int32_t give 0 on success and -1 when an argument is rejected or a work
// buffer cannot be allocated; they print nothing. Planes belong to the caller; strides are in
// bytes and may be negative.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VexaMobile {

// Filter mode of every resize operation.
enum ScaleFilter : int32_t {
    ScaleFilterPoint = 0,     // point sampling
    ScaleFilterLinear = 1,    // interpolation along rows only; rows are picked, not blended
    ScaleFilterBilinear = 2,  // interpolation along rows and between rows
    ScaleFilterBox = 3,       // 2x2 averages for exact 2:1 reductions, otherwise as bilinear
};

// Scales the three planes of an I420 image (chroma planes of half the size, rounded up).
// Rejects (-1, nothing written) null planes, source sizes outside 1..32768, destination sizes
// below 1 and filters outside 0..2.
int32_t resizeI420(const uint8_t* srcY, int32_t srcStrideY, const uint8_t* srcU, int32_t srcStrideU,
                   const uint8_t* srcV, int32_t srcStrideV, int32_t srcWidth, int32_t srcHeight,
                   uint8_t* dstY, int32_t dstStrideY, uint8_t* dstU, int32_t dstStrideU,
                   uint8_t* dstV, int32_t dstStrideV, int32_t dstWidth, int32_t dstHeight,
                   int32_t filter);

// The plane checks resizeI420 applies to each plane: non-null planes, a source of 1..32768
// samples each way, a destination of at least 1x1. A single-plane resize checks these before it
// calls resizePlane; the filter is resizeI420's own check.
bool resizePlaneArgsValid(const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                          const uint8_t* dst, int32_t dstWidth, int32_t dstHeight);

// True when rows `stride` bytes apart (either direction) hold `rowBytes` bytes each without
// overlapping: a shorter stride would make the last row reach past the plane.
inline bool strideHoldsRow(int32_t stride, int64_t rowBytes) {
    return (stride < 0 ? -int64_t(stride) : int64_t(stride)) >= rowBytes;
}

// Scales one plane of 8-bit samples with any filter: 0 point, 1 linear, 2 bilinear, any other
// value box (2x2 averages for the exact 2:1 reduction, otherwise blending as bilinear). Does not
// check its arguments (see resizePlaneArgsValid); returns -1 only when a work buffer cannot be
// allocated.
int32_t resizePlane(const uint8_t* src, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                    uint8_t* dst, int32_t dstStride, int32_t dstWidth, int32_t dstHeight,
                    int32_t filter);

// Scales an image of packed pixels of bytesPerPixel (3 or 4) bytes. Rejects (-1, nothing
// written) a null plane, source sizes outside 1..32767, destination sizes below 1, a pixel size
// other than 3 or 4 and filters outside 0..2.
int32_t resizePacked(const uint8_t* src, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                     uint8_t* dst, int32_t dstStride, int32_t dstWidth, int32_t dstHeight,
                     int32_t bytesPerPixel, int32_t filter);

// Copies height rows of widthBytes bytes; one long row when both strides equal widthBytes,
// nothing when source and destination are the same rows.
void copyPlane(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
               int64_t widthBytes, int32_t height);

// ---- Building blocks of the scalers (used by the packed scaler and by the tests) ----

// Start positions and steps for a filter; the caller zeroes the four outputs first. Steps too
// large for int32 (a source of 32768 reduced to one sample) are held at INT32_MAX; the start
// positions are computed from the exact step.
void scaleSteps(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                int32_t filter, int32_t* x, int32_t* y, int32_t* dx, int32_t* dy);

// (a << 16) / b in 64-bit arithmetic, truncated toward zero, held to the int32 range.
int32_t fixedDiv(int32_t a, int32_t b);

// Scales only the height of a block of width pixels of bytesPerPixel bytes, starting at source
// column x >> 16.
void resizePlaneVertical(int32_t srcHeight, int32_t width, int32_t dstHeight, int32_t srcStride,
                         int32_t dstStride, const uint8_t* src, uint8_t* dst, int32_t x, int32_t y,
                         int32_t dy, int32_t bytesPerPixel, int32_t filter);

// Upscaling in height of a plane of one-byte samples through a two-row ring.
int32_t resizePlaneBilinearUp(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                              int32_t dstHeight, int32_t srcStride, int32_t dstStride,
                              const uint8_t* src, uint8_t* dst, int32_t filter);

// The strategy choice of resizePacked for the whole destination; no checks.
int32_t resizePackedRect(const uint8_t* src, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                         uint8_t* dst, int32_t dstStride, int32_t dstWidth, int32_t dstHeight,
                         int32_t bytesPerPixel, int32_t filter);

// Upscaling in height of packed pixels with the caller's steps. srcWidth bounds the columns
// the interpolation may reach.
int32_t resizePackedBilinearUp(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                               int32_t dstHeight, int32_t srcStride, int32_t dstStride,
                               const uint8_t* src, uint8_t* dst, int32_t x, int32_t dx, int32_t y,
                               int32_t dy, int32_t bytesPerPixel, int32_t filter);

}  // namespace VexaMobile
