// The x86 fast 3x3 depthwise kernels (AVX with FMA, no AVX2).
//
// Requirements: a 3x3 kernel, C a multiple of 16, inC == C, and input, output and weight buffers
// 32-byte aligned (tensor buffers are 64-byte aligned, and with C a multiple of 16 every pixel's
// channel block starts on such a boundary). Weights in LayoutBlock16 order [C/16][3][3][16];
// `bias` is C floats (never null here). post.kind is 0 or 1 (Relu). The interior serves
// horizontal strides 1 and 2 (dwConv3x3x86) or 1 (dwConv3x3x86S1Wide); a.split must be made for
// tiles of 4 or 5 columns respectively, and be empty (interiorEnd == leftEnd) for other strides.
#pragma once

#include "engine/simd/depthwise_kernels.h"

namespace VexaMobile {
namespace x86 {
namespace avxfma {

void dwConv3x3x86(const simd::DwConvArgs& a);
void dwConv3x3x86S1Wide(const simd::DwConvArgs& a);

}  // namespace avxfma
}  // namespace x86
}  // namespace VexaMobile

namespace VexaMobile {
namespace x86 {

// The row split of the fast kernels: tiles of 5 columns for the wide kernel, 4 otherwise; no
// interior for horizontal strides other than 1 and 2 (those columns are computed one by one).
simd::RowSplit dwConvX86Split(int padLeft, int padRight, int strideW, int outW, bool wide);

}  // namespace x86
}  // namespace VexaMobile
