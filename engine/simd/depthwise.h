// The simd forward of "DepthwiseConv": a depthwise kernel when group equals the output channel
// count, a grouped convolution kernel otherwise, chosen on every call from the shapes and the
// processor level (depthwise_select.h). Created only as the base of x86::DepthwiseConv.
#pragma once

#include "engine/core_layers.h"
#include "engine/simd/depthwise_kernels.h"
#include "engine/simd/depthwise_select.h"

namespace VexaMobile {
namespace simd {

class DepthwiseConv : public core::DepthwiseConv {
public:
    DepthwiseConv(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : core::DepthwiseConv(record, blobs, weights) {}

    // False, with the output left as it was, for a layer no kernel serves (dwShapeSupported,
    // or a grouped layer whose C / group is not a multiple of 4).
    bool forward(core::RunEnv* env) override;

    // The 128-bit and the 256-bit kernel sets: each chooses one kernel and runs it.
    bool runSse();
    bool runAvx2();

    // The shape the kernel choice looks at (false when the layer lacks its input or output).
    bool dwShape(DwShape& shape) const;

protected:
    // The geometry fields of a kernel call from the layer and its input and output tensors
    // (not the buffers, the row split or the activation).
    void setGeometry(DwConvArgs& a) const;

    // Runs one simd kernel (not an x86 one) on the layer's tensors; false for None or when a
    // tensor cannot give its data.
    bool runKernel(DwKernel kernel);
};

}  // namespace simd
}  // namespace VexaMobile
