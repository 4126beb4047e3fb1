// The kernels' geometry records filled from a layer and its tensors, in one place for every
// sliding-window layer class (simd::Conv, simd::DepthwiseConv, simd::Pooling and the x86
// classes built on them). Baseline layer code only.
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

}  // namespace simd
}  // namespace VexaMobile
