// Choice of the depthwise or grouped convolution kernel: pure functions of the layer's shape and
// the processor level, so that the routing can be checked for every level without running a
// kernel. The layer classes call them on every forward.
#pragma once

#include <cstdint>

#include "engine/simd/conv_dispatch.h"

namespace VexaMobile {
namespace simd {

enum class DwKernel {
    None,  // declined: the layer is not computed and forward returns false
    Dw3x3s1Sse4, Dw3x3s1Sse8, Dw3x3s1Avx8, Dw3x3s1Avx16,
    DwSse4, DwSse8, DwAvx8, DwAvx16,
    DwGeneric,
    GroupSse4, GroupSse8, GroupAvx8, GroupAvx16,
    X86Dw3x3, X86Dw3x3S1Wide,  // the x86 fast path (AVX with FMA)
};

const char* dwKernelName(DwKernel kernel);
// Output-channel block of a vector kernel (1 for the generic kernel, 0 for None).
int dwKernelBlock(DwKernel kernel);
// The weight layout id the kernel reads (LayoutBlock4/8/16 or LayoutOneBlock; -1 for None).
int dwKernelLayout(DwKernel kernel);
bool dwKernelIsGrouped(DwKernel kernel);

// What the choice looks at: the geometry and sizes (C the output tensor's c, inC the input
// tensor's), the group count and the sizes of the weight and bias tensors.
struct DwShape : ConvShape, ConvTensorSizes {
    int group = 1;
};

// Whether the layer's tensors agree with what every kernel assumes: group >= 1; a depthwise
// layer (group == C) has inC == C; a grouped layer has C and inC multiples of group with at least
// one channel per group; weights of dims (C, kernelH, kernelW, inC / group); a bias (when
// present) of at least C floats; kernel sizes, strides and dilations >= 1. Kernels read out of
// bounds (or compute nothing) outside these, so the layer is declined.
bool dwShapeSupported(const DwShape& s);

// The choice of the 128-bit (avx2Fma false) or 256-bit kernel set: the forward of
// simd::DepthwiseConv. Dilated depthwise layers go to the generic kernel, the only depthwise
// kernel that honours dilation. Grouped layers need C / group a multiple of 4; None otherwise and
// for shapes that dwShapeSupported declines.
DwKernel selectSimdDepthwise(const DwShape& s, bool avx2Fma);

// The x86 fast path's choice (None: declined, the simd forward runs instead): a depthwise 3x3
// layer without dilation, C a multiple of 16, on a processor with AVX and FMA.
DwKernel selectX86Depthwise(const DwShape& s, bool avxFma);

// The processor level the depthwise forwards look at, read from the predicates on every call.
struct DwLevel {
    bool avxFma = false;
    bool avx2Fma = false;
};
DwLevel currentDwLevel();

// What x86::DepthwiseConv::forward computes the layer with when its buffers meet the fast path's
// alignment (None: declined).
DwKernel selectDepthwise(const DwShape& s, DwLevel level);

}  // namespace simd
}  // namespace VexaMobile
