// Direct convolution kernels over raw NHWC float buffers (batch 1).
//
// simd::Conv gathers its tensors and geometry into a ConvArgs and runs the kernel that its
// selection tree names (conv_dispatch.h); the kernels themselves test no shapes, each states
// the limits it relies on and the selection trees only choose it inside them.
//
// Every vector kernel starts each output from its bias (or zero) and adds the products in the
// order kernel row, kernel column, input channel (ascending). The 128-bit kernels multiply and
// then add; the 256-bit kernels (namespace avx2) use fused multiply-add and may only run when
// hasAvx2Fma() holds.
//
// Channel blocks of B: the blocked, pointwise and single-vector kernels walk off = 0, B, 2B, ...
// while off < C and start the block at C - B when off + B > C and off > 0 (the overlap is
// computed twice with identical values), so they need C >= B. The first-layer kernels do not
// shift their blocks and need C to be a multiple of B.
#pragma once

#include <cstdint>

#include "engine/simd/conv_dispatch.h"
#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {

// The layer's geometry and sizes (ConvShape; padBottom only enters through inH and outH), and
// its buffers.
struct ConvArgs : ConvShape {
    const float* input = nullptr;  // inH x inW x inC floats
    float* output = nullptr;       // outH x outW x C floats
    // convReference, convSingleOut*: plain order [C][kernelH][kernelW][inC].
    // Every other kernel: blocked order [ceil(C/B)][kernelH][kernelW][inC][B], the last block
    // holding channels C - B ... C - 1 when C is not a multiple of B (LayoutBlockB).
    const float* weights = nullptr;
    const float* bias = nullptr;  // C floats, or null: the sums start at zero
    PostOp post;  // the accepted fused activation (kind 0: none); ignored by the kernels that
                  // never fuse (convReference, convSingleOut*)
    // First-layer kernels only: when `input` is null they read these bytes instead, each
    // normalised as (v - byteMean) * byteScale.
    const uint8_t* inputBytes = nullptr;
    float byteMean = 0.0f;
    float byteScale = 1.0f;
};

// Scalar direct convolution: any geometry, any channel counts; taps outside the input add
// nothing. Per tap the input channels are added four at a time as
// s = i0*w0 + s + i1*w1 + i2*w2 + i3*w3, then one at a time. No activation.
void convReference(const ConvArgs& a);

// One output channel (C == 1), both dilations 1: dot products along the contiguous runs of
// kernelW * inC floats of each kernel row. Interior columns run four at a time with a vector
// accumulator per column over whole chunks (4 floats here, 8 in the 256-bit member) and a
// scalar accumulator for the rest of each run. No activation.
void convSingleOutSse(const ConvArgs& a);

// Pointwise (1x1 kernel, strides 1, all pads 0): output pixel i from input pixel i; groups of
// four pixels share each weight load. Need C >= B (4, 8).
void conv1x1Sse4(const ConvArgs& a);
void conv1x1Sse8(const ConvArgs& a);

// Blocked direct convolution, any kernel size, stride and pads; 4 output columns x B channels
// per step; border columns computed one at a time with full clipping. The members without
// dilation need dilationW == 1. Need C >= B (4, 8).
void convSse4(const ConvArgs& a);
void convSse8(const ConvArgs& a);
void convDilatedSse4(const ConvArgs& a);
void convDilatedSse8(const ConvArgs& a);

// First-layer convolution: 3x3, strides 2, padLeft == padTop == 1, 1 or 3 input channels,
// float input or normalised bytes. Need inW >= 2*outW, inH >= 2*outH, outW >= 4 and C a
// multiple of B (4 here, 8 in the 256-bit members). False (nothing written) when there is no
// input data or the row buffer cannot be allocated.
bool conv3x3s2C1Sse(const ConvArgs& a);
bool conv3x3s2C3Sse(const ConvArgs& a);

namespace avx2 {
void convSingleOutAvx(const ConvArgs& a);  // also needs inC >= 8 to be worth it
void conv1x1Avx8(const ConvArgs& a);
void conv1x1Avx16(const ConvArgs& a);
void convAvx8(const ConvArgs& a);
void convAvx16(const ConvArgs& a);
void convDilatedAvx8(const ConvArgs& a);
void convDilatedAvx16(const ConvArgs& a);
bool conv3x3s2C1Avx(const ConvArgs& a);
bool conv3x3s2C3Avx(const ConvArgs& a);
}  // namespace avx2

}  // namespace simd
}  // namespace VexaMobile
