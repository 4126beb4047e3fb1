// Depthwise convolution kernels over raw NHWC float buffers (batch 1), and the call record the
// grouped convolution kernels share with them.
//
// The layer classes gather the buffers and the geometry into a DwConvArgs and call one kernel;
// the kernels themselves test no shapes. Every output starts from its bias (or zero) and adds its
// products kernel row by kernel row, kernel column by kernel column (and, for the grouped kernels,
// input channel by input channel), in the interior and in the border routines alike, so a column
// is the same bit for bit whichever part of the row split computes it. The 128-bit kernels
// multiply and then add; the 256-bit kernels use fused multiply-add.
//
// Row split (RowSplit, splitRow of window_geometry.h): columns [0, leftEnd) and
// [interiorEnd, outW) are computed one at a time with full clipping; [leftEnd, interiorEnd) in
// whole tiles whose windows lie inside the input horizontally. The layer computes the split once
// per call.
#pragma once

#include "engine/simd/conv_kernels.h"

namespace VexaMobile {
namespace simd {

// The convolution call record with the depthwise and grouped kernels' additions. Of the
// ConvArgs fields, padRight only enters through `split`, and the byte input is not used.
struct DwConvArgs : ConvArgs {
    int group = 1;   // grouped kernels: inC / group -> C / group channels per group
    RowSplit split;  // for the kernel's interior tile (4 columns)
};
// dilationW / dilationH are honoured by dwConvGeneric and the grouped kernels only; `post` is
// the accepted activation (kind 0: none) and is ignored by dwConvGeneric; `bias` is C floats or
// null (the sums start at zero).

// Depthwise kernels (group == C, inC == C). The vector kernels need C a multiple of their block
// B and read weights in LayoutBlockB order [C/B][kernelH][kernelW][B]; dwConvGeneric reads
// LayoutOneBlock order [kernelH][kernelW][C], serves any C, honours both dilations and applies
// no activation. The dwConv3x3s1 kernels need a 3x3 kernel and both strides 1.
void dwConv3x3s1Sse4(const DwConvArgs& a);
void dwConv3x3s1Sse8(const DwConvArgs& a);
void dwConvSse4(const DwConvArgs& a);
void dwConvSse8(const DwConvArgs& a);
void dwConvGeneric(const DwConvArgs& a);

// 256-bit kernels (AVX2 with FMA): only when hasAvx2Fma() holds.
namespace avx2 {
void dwConv3x3s1Avx8(const DwConvArgs& a);
void dwConv3x3s1Avx16(const DwConvArgs& a);
void dwConvAvx8(const DwConvArgs& a);
void dwConvAvx16(const DwConvArgs& a);
}  // namespace avx2

}  // namespace simd
}  // namespace VexaMobile
