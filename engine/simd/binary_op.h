// The element-wise Add and Mul layer ("Add", "Mul", "BinaryOp"): same-shape, pixel-scalar,
// channel-vector and general broadcasting kernels, 128-bit or 256-bit, in place on either
// operand. Add applies the following activation in its store when it can (post_op.h).
#pragma once

#include "engine/core_layers.h"

namespace VexaMobile {
namespace simd {

enum class BinaryOpKernel {
    SameShapeSse,
    SameShapeAvx,
    PixelScalarSse,
    PixelScalarAvx,
    ChannelVectorSse,
    ChannelVectorAvx,
    Generic,
};

struct BinaryOpShape {
    int32_t h0, w0, c0;  // input 0
    int32_t h1, w1, c1;  // input 1
    int32_t outC;        // output channels
};

// The kernel the forward runs for these shapes; `wide` when the 256-bit set may be used
// (AVX2 and FMA, no half-precision mode). Equal h x w with different channel counts goes to
// the pixel-scalar kernel only when one side has a single channel, otherwise to the general
// kernel.
BinaryOpKernel selectBinaryOpKernel(const BinaryOpShape& shape, bool wide);

class BinaryOp : public core::BinaryOp {
public:
    BinaryOp(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : core::BinaryOp(record, blobs, weights) {}

    bool forward(core::RunEnv* env) override;

    // The kernels. Each takes the float buffers of input 0, input 1 and the output (allocating
    // a missing one), returns false without writing for an op other than Add and Mul or for
    // shapes it cannot serve (it never reads or writes outside a tensor's elements), and for
    // Add accepts the first fused activation when it is Relu, BoundedRelu or LeakyRelu.
    bool binaryOpSameShapeSse();
    bool binaryOpSameShapeAvx();
    bool binaryOpPixelScalarSse();
    bool binaryOpPixelScalarAvx();
    bool binaryOpChannelVectorSse();
    bool binaryOpChannelVectorAvx();
    bool binaryOpGeneric();

private:
    bool sameShape(bool wide);
    bool broadcast(bool perChannel, bool wide);
};

}  // namespace simd
}  // namespace VexaMobile
