// The x86 fast-path convolution kernels over raw buffers: AVX float instructions and FMA3 only
// (256-bit for the tiles of 16, 24 and 32 channels, VEX-encoded 128-bit for the tiles of 4), no
// AVX2. Call them only when hasAvxFma() holds, and only for layers selectConvFast routes to
// them (x86_conv.h): they rely on the limits that choice tests.
//
// Common rules:
//  - Activations are NHWC floats, batch 1: input (y, x, ci) at (y*inW + x)*inC + ci, output
//    (y, x, c) at (y*outW + x)*C + c. Loads and stores are unaligned.
//  - Channel blocks of B: j = 0, B, 2B ... while j < C, starting at C - B instead when j > 0 and
//    j + B > C (the overlap is computed twice with equal values). A count below B is computed as
//    one whole block: its stores write B - C floats past a pixel's channels, which the next
//    pixel's store rewrites, and past the output's last element (tensor storage has 64 bytes of
//    slack). `bias` must then hold B readable floats.
//  - Every sum starts from its bias and adds one product per tap and input channel, by fused
//    multiply-add unless stated otherwise. `relu` applies a fused Relu in the store, in the form
//    each kernel states ("0 > x ? 0 : x" keeps NaN and -0, "x > 0 ? x : 0" stores +0 for them).
#pragma once

#include <cstdint>

#include "engine/simd/conv_dispatch.h"

namespace VexaMobile {
namespace x86 {

// The layer's geometry and sizes (simd::ConvShape), and its buffers.
struct ConvFastArgs : simd::ConvShape {
    const float* input = nullptr;         // binary32 input, or null
    const uint8_t* inputBytes = nullptr;  // conv3x3x86S2Block16 only: bytes when input is null
    float byteMean = 0.0f;                // bytes are staged as (v - byteMean) * byteScale
    float byteScale = 1.0f;
    float* output = nullptr;
    const float* weights = nullptr;  // in the kernel's layout (convFastKernelLayout)
    const float* bias = nullptr;     // never null; C floats, or B when C is below the tile
    bool relu = false;         // a fused Relu was accepted
    float* staging = nullptr;  // staged-row kernels: 3 * inC * (inW + 2) zeroed floats
    float* scratch = nullptr;  // conv3x3x86C4to3: 96 floats
};

namespace avxfma {

// Pointwise (1x1, strides 1, no pads): output pixel p from input pixel p. Weights in
// LayoutBlock16/24/32 ([C/B][inC][B]). Steps of 4 pixels (Tile16) or 3 (Tile24, Tile32), then one
// pixel at a time; input channels added in ascending order. Relu 0 > x ? 0 : x.
void conv1x1x86Tile16(const ConvFastArgs& a);
void conv1x1x86Tile24(const ConvFastArgs& a);
void conv1x1x86Tile32(const ConvFastArgs& a);

// 3x3 window kernels: tiles of T columns, the last tile of a row moved back to end at outW - T
// (outW >= T). Per kernel row each tile reads one window of input columns from
// col0 = ox*strideW - padLeft; the window's first column reads as zero in the tile at column 0
// and its last column reads as zero when it lies at or beyond inW (every other window column
// must lie inside the input). Kernel rows outside the input are skipped. Sums add kernel row by
// kernel row, input channel by input channel, the three taps in order; zero columns add their
// (zero) products too. Weights in LayoutBlockB ([C/B][3][3][inC][B]).
//  conv3x3x86S1Tile16   4 x 16, stride 1 across, padLeft 1; Relu 0 > x ? 0 : x
//  conv3x3x86S2Tile16   4 x 16, stride 2 across, padLeft 1; Relu 0 > x ? 0 : x
//  conv3x3x86S1Tile24   3 x 24, stride 1 across, padLeft 1; Relu 0 > x ? 0 : x
//  conv3x3x86S1Tile4    6 x 4,  stride 1 across, padLeft 1; Relu x > 0 ? x : 0
//  conv3x3x86S2D2Tile4  6 x 4,  stride 2 and dilation 2 across, padLeft 2, any dilationH;
//                       Relu x > 0 ? x : 0
// The first four read kernel rows from consecutive input rows (dilationH 1).
void conv3x3x86S1Tile16(const ConvFastArgs& a);
void conv3x3x86S2Tile16(const ConvFastArgs& a);
void conv3x3x86S1Tile24(const ConvFastArgs& a);
void conv3x3x86S1Tile4(const ConvFastArgs& a);
void conv3x3x86S2D2Tile4(const ConvFastArgs& a);

// 3x3 general kernels, any pads (>= 0) and dilations: per output row, columns
// 0 ... L - 1 (L = ceil(padLeft / strideW)) one pixel at a time, an interior of tiles from L to
// interiorEnd = L + T*((outW - L - R) / T) (R = ceil(padRight / strideW)), the rest one pixel at a
// time. Needs L <= outW and interiorEnd >= 0. Interior sums add kernel row, input channel, tap;
// per-pixel sums add kernel row, tap, input channel over the taps inside the input.
//  conv3x3x86Tile16   4 x 16 interior (strideW 1), per-pixel by fused multiply-add; Relu
//                     0 > x ? 0 : x
//  conv3x3x86SmallCo  6 x 4 interior (any strideW), per-pixel by a multiply and an add (two
//                     roundings); Relu x > 0 ? x : 0 in the interior, 0 > x ? 0 : x per pixel
void conv3x3x86Tile16(const ConvFastArgs& a);
void conv3x3x86SmallCo(const ConvFastArgs& a);

// 3x3 kernels over staged input rows: three bands of inC planes of inW + 2 cells, input column x
// at cell x + padLeft, zero cells around the row and zero bands for rows outside the input;
// every tap of every band is added (zeros included), kernel row by kernel row, input channel by
// input channel. Relu 0 > x ? 0 : x.
//  conv3x3x86S2Block16  strides 2, padLeft 0 or 1, inC 1 or 3, C fits 16; groups of 4 columns
//                       (outW >= 4); taps in the order kx = 0, 2, 1; LayoutPlanarBlock16
//                       weights; binary32 input, or bytes normalised while staging
//  conv3x3x86C3to1      strides 1, pads 1 left and top, right and bottom <= 1, inC 3, C 1;
//                       groups of 48 columns (outW >= 48); LayoutPlanarBlock1 weights
//  conv3x3x86C4to3      as conv3x3x86C3to1 with inC 4, C 3, groups of 32 columns (outW a
//                       multiple of 32); LayoutPlanarOneBlock weights; uses `scratch`
void conv3x3x86S2Block16(const ConvFastArgs& a);
void conv3x3x86C3to1(const ConvFastArgs& a);
void conv3x3x86C4to3(const ConvFastArgs& a);

}  // namespace avxfma
}  // namespace x86
}  // namespace VexaMobile
