// Grouped convolution kernels over raw NHWC float buffers (batch 1).
//
// The channels are split into `group` equal groups: the output channels of group g are computed
// from the input channels of group g only. Requirements (the layer checks them): group >= 1,
// inC and C multiples of group, C / group a multiple of the kernel's block B, weights in
// LayoutBlockB order [C/B][kernelH][kernelW][inC/group][B], a.split made for tiles of 4 columns.
// Both dilations are honoured. `bias` is C floats or null.
//
// Arithmetic order, in the interior and in the border columns alike: from the bias, kernel row
// ascending, kernel column ascending, input channel ascending; one input float broadcast against
// a B-wide weight vector per step. The 128-bit kernels multiply and then add, the 256-bit kernels
// use fused multiply-add.
#pragma once

#include "engine/simd/depthwise_kernels.h"

namespace VexaMobile {
namespace simd {

void groupConvSse4(const DwConvArgs& a);
void groupConvSse8(const DwConvArgs& a);

// Only when hasAvx2Fma() holds.
namespace avx2 {
void groupConvAvx8(const DwConvArgs& a);
void groupConvAvx16(const DwConvArgs& a);
}  // namespace avx2

}  // namespace simd
}  // namespace VexaMobile
