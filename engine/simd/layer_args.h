// The kernels' call records filled from a layer and its tensors, in one place for every
// sliding-window layer class (simd::Conv, simd::DepthwiseConv, simd::Pooling and the x86
// classes built on them): geometry, tensor sizes, float-or-byte input and padded biases.
// Baseline layer code only.
#pragma once

#include "engine/core_layers.h"
#include "engine/simd/conv_dispatch.h"

namespace VexaMobile {
namespace simd {

// The layer's window fields.
void setWindow(WindowGeometry& g, const core::Conv& layer);
void setWindow(WindowGeometry& g, const core::Pooling& layer);

// The layer's window and the sizes of its input and output: inW, inH, inC of `in`, outW, outH
// of `out` and C = out.c.
void setConvShape(ConvShape& s, const core::Conv& layer, const Tensor& in, const Tensor& out);

// Whether the layer has a weight tensor, its dims, and the float count of the bias (-1 without a
// bias tensor).
void setConvTensorSizes(ConvTensorSizes& t, const core::Conv& layer);

// The input of a convolution kernel (ConvArgs, x86::ConvFastArgs).
// A kernel that also reads bytes (readsBytes: the first-layer kernels, the x86 stem) takes the
// tensor's float slot as it stands, else its bytes, which it normalises with the tensor's first
// mean and scale; false when the tensor holds neither.
// Any other kernel reads floats through Tensor::data(LayoutNhwc). A tensor that holds only bytes
// has no floats for it: false, and its float slot stays empty (Tensor::data would install a
// zeroed buffer there and the kernel would compute over it).
template <class KernelArgs>
bool setConvInput(KernelArgs& a, Tensor& in, bool readsBytes) {
    a.inputBytes = nullptr;
    if (readsBytes) {
        a.input = in.floatData;
        a.inputBytes = in.floatData ? nullptr : in.u8Data;
        a.byteMean = in.mean[0];
        a.byteScale = in.scale[0];
        return a.input || a.inputBytes;
    }
    a.input = in.floatData || !in.u8Data ? in.data(LayoutNhwc) : nullptr;
    return a.input != nullptr;
}

// `floats` zeroed floats (alignedCalloc, 64-byte aligned) starting with the first `count` floats
// of `bias` (none when it is null): the bias of a kernel that reads more floats than the tensor
// holds, or of a layer without one. Null when the allocation fails; release with alignedFree.
float* paddedBiasCopy(const float* bias, int count, size_t floats);

}  // namespace simd
}  // namespace VexaMobile
