// The layer class the registry creates for "Conv": the x86 AVX+FMA fast paths first (pointwise
// tiles, tiled 3x3 kernels, 3x3 kernels over staged input rows), the simd forward when they
// decline.
//
// The choice of fast kernel is a pure function of the layer's shape and the processor level
// (selectConvFast), so the routing can be checked for every level without running a kernel.
// Besides the geometry each rule asks for, the choice tests the limits of the kernel it names;
// a layer a kernel could not serve inside its buffers is declined and computed by simd::Conv.
#pragma once

#include <cstdint>

#include "engine/simd/conv.h"

namespace VexaMobile {
namespace x86 {

enum class ConvFastKernel : int32_t {
    None,  // declined: simd::Conv::forward computes the layer
    conv1x1x86Tile16,
    conv1x1x86Tile24,
    conv1x1x86Tile32,
    conv3x3x86S2Block16,
    conv3x3x86C4to3,
    conv3x3x86S1Tile24,
    conv3x3x86S1Tile16,
    conv3x3x86Tile16,
    conv3x3x86S2Tile16,
    conv3x3x86C3to1,
    conv3x3x86S1Tile4,
    conv3x3x86S2D2Tile4,
    conv3x3x86SmallCo,
};

// What the choice reads of a layer: its geometry and sizes, what its input holds, and the
// sizes of its weight and bias tensors.
struct ConvFastShape : simd::ConvTensorSizes {  // the weight and bias tensors' sizes
    simd::ConvShape conv;     // geometry, input and output sizes, C = output channels
    bool inputFloat = false;  // the input tensor holds binary32 data (Tensor::floatData)
    bool inputBytes = false;  // the input tensor holds bytes (Tensor::u8Data)
};

// C fits a tile of B output channels: a multiple of B, or B - 7 ... B - 1 (computed as one
// whole tile).
bool convFitsTile(int C, int B);

// The fast kernel for a layer of this shape at a processor level with (avxFma) or without AVX
// and FMA, or None.
ConvFastKernel selectConvFast(const ConvFastShape& s, bool avxFma);

// The kernel's name, e.g. "conv1x1x86Tile16" ("None" for None).
const char* convFastKernelName(ConvFastKernel k);

// Output channels a kernel computes per block (its tile width), 1 for None.
int convFastKernelBlock(ConvFastKernel k);

// The weight layout id a kernel reads.
int convFastKernelLayout(ConvFastKernel k);

class Conv : public simd::Conv {
public:
    Conv(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : simd::Conv(record, blobs, weights) {}

    // runFast, else simd::Conv::forward with the same run environment.
    bool forward(core::RunEnv* env) override;

    // True when a fast kernel computed the layer; false when the layer was declined (nothing is
    // written and no fused activation is marked then).
    bool runFast();

    // What selectConvFast reads of this layer; false when it lacks its input, output or weights.
    bool fastShape(ConvFastShape& s) const;

private:
    // Runs the kernel selectConvFast chose for shape s on the layer's tensors; false (nothing
    // written, no activation marked) when a tensor cannot give its data, among them an input of
    // bytes alone for a kernel other than conv3x3x86S2Block16.
    bool runFastKernel(ConvFastKernel k, const ConvFastShape& s);
};

}  // namespace x86
}  // namespace VexaMobile
