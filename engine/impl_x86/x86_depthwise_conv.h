// The layer class the registry creates for "DepthwiseConv": the x86 3x3 fast path first, the
// simd forward when it declines.
#pragma once

#include "engine/simd/depthwise.h"

namespace VexaMobile {
namespace x86 {

class DepthwiseConv : public simd::DepthwiseConv {
public:
    DepthwiseConv(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : simd::DepthwiseConv(record, blobs, weights) {}

    // False for a layer no kernel serves (the output is left as it was).
    bool forward(core::RunEnv* env) override;

    // True when it computed the layer with a fast kernel; false when it declines (no AVX with
    // FMA, not a 3x3 depthwise layer of C a multiple of 16 without dilation, or input and
    // output buffers not 32-byte aligned).
    bool runFast();
};

}  // namespace x86
}  // namespace VexaMobile
