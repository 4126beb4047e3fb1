// The simd forward of "Conv": one direct-convolution kernel per call, chosen by a selection tree
// (conv_dispatch.h) from the layer's shape and the processor level, then run on the layer's
// tensors (conv_kernels.h). The base of x86::Conv, whose forward falls back to this one.
#pragma once

#include "engine/core_layers.h"
#include "engine/simd/conv_dispatch.h"

namespace VexaMobile {
namespace simd {

class Conv : public core::Conv {
public:
    Conv(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : core::Conv(record, blobs, weights) {}

    // runAvx2 when hasAvx2Fma() holds, else runSse (also in the run environment's
    // halfPrecisionMode). The result is the kernel's.
    bool forward(core::RunEnv* env) override;

    // The 128-bit and the 256-bit trees: each chooses one kernel and runs it.
    bool runSse();
    bool runAvx2();

    // What the trees read of this layer; false when it lacks its input, output or weights.
    bool convShape(ConvShape& shape) const;

    // Runs the given kernel on the layer's tensors: accepts the fused activation (kinds 1, 2
    // and 6, for the kernels that fuse), fetches the data in the kernel's order and computes.
    // False when the layer lacks a tensor, its weight tensor is not of dims (C, kernelH,
    // kernelW, inC) or its bias holds fewer than C floats (convTensorsFit), a tensor cannot give
    // its data, the first-layer kernel finds neither float nor byte input, or another kernel
    // finds an input that holds only bytes.
    bool runKernel(ConvKernel kernel);
};

struct ConvArgs;

// The weight layout id a kernel reads (LayoutNhwc for the plain kernels).
int convKernelLayout(ConvKernel kernel);

// Runs one kernel on raw buffers (conv_kernels.h); its result (false only from a first-layer
// kernel without input data). The 256-bit kernels need hasAvx2Fma().
bool runConvKernel(ConvKernel kernel, const ConvArgs& args);

}  // namespace simd
}  // namespace VexaMobile
