// The element-wise Add and Mul kernels as plain functions over raw buffers, for the layer class
// in binary_op.h. Every kernel reads an element of an operand before it writes the same
// position of the output, so the output may be one of the operands (in place).
#pragma once

#include <cstdint>

#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {

struct BinaryOpArgs {
    bool add = true;      // true Add, false Mul
    PostOp post;          // Add only: the accepted fused activation (kind 0: none)
    bool withRelu = false;  // same-shape Add only: clamp at zero after the activation
    float* out = nullptr;
    // Same shape: out[e] = in0[e] op in1[e] for e < count.
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    int64_t count = 0;
    // Pixel scalar: out[p*C + ch] = full[p*C + ch] op bcast[p].
    // Channel vector: out[p*C + ch] = full[p*C + ch] op bcast[ch].
    const float* full = nullptr;
    const float* bcast = nullptr;
    int64_t pixels = 0;
    int32_t channels = 0;
};

// 16 floats per step (four 4-float vectors), then one by one.
void binarySameShapeSse(const BinaryOpArgs& a);
// 4-float vectors over the channels of each pixel, then one by one.
void binaryPixelScalarSse(const BinaryOpArgs& a);
void binaryChannelVectorSse(const BinaryOpArgs& a);

// The same with AVX2 and FMA (binary_op_avx2.cpp): 32 floats per step, 8-float vectors.
// Call only when hasAvx2Fma() holds.
void binarySameShapeAvx2(const BinaryOpArgs& a);
void binaryPixelScalarAvx2(const BinaryOpArgs& a);
void binaryChannelVectorAvx2(const BinaryOpArgs& a);

// General broadcasting, scalar: every input is read at its clamped coordinate.
struct BinaryGenericDims {
    int32_t h0, w0, c0;
    int32_t h1, w1, c1;
    int32_t outH, outW, outC;
};
void binaryGeneric(const BinaryOpArgs& a, const BinaryGenericDims& d);

}  // namespace simd
}  // namespace VexaMobile
