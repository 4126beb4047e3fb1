// The element-wise activation layer of the simd level: every ActivationType kind and the copy,
// with a 128-bit (SSE2) and a 256-bit (AVX2+FMA) kernel set, in place or not. It is also the
// class a producer kernel looks for when it fuses the following activation (post_op.h).
#pragma once

#include "engine/core_layers.h"
#include "engine/simd/activation_kernels.h"

namespace VexaMobile {
namespace simd {

class Activation : public core::Activation {
public:
    Activation(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : core::Activation(record, blobs, weights) {}

    // In place with fusedByProducer set: clears the flag and computes nothing. Otherwise runs
    // runAvx2 when hasAvx2Fma() holds, else runSse.
    bool forward(core::RunEnv* env) override;

    // All kinds. False when the layer cannot run safely: no input or output, an output smaller
    // than the input, or PRelu without slopes or with fewer slopes than channels.
    bool runSse();
    bool runAvx2();

    // The fused epilogue of this activation (kinds 1, 2 and 6; nothing for any other kind),
    // in place on 8-float vectors: four addresses of 8 floats, one of 8, four of 16 (two
    // vectors each), one of 16. Built with AVX2+FMA: call only when hasAvx2Fma() holds.
    void applyPostOp4(float* p0, float* p1, float* p2, float* p3) const;
    void applyPostOp1(float* p) const;
    void applyPostOp4x2(float* p0, float* p1, float* p2, float* p3) const;
    void applyPostOp1x2(float* p) const;

protected:
    // Step shared by both levels' forwards: true when the layer is an in-place activation its
    // producer already applied (the flag is cleared then).
    bool skipAppliedInPlace();
    // The buffers (allocated when missing) and element counts for a kernel; false as above.
    bool makeArgs(ActivationArgs& args);
    // makeArgs, then `kernel`; false when makeArgs is.
    bool run(void (*kernel)(const ActivationArgs&));
};

}  // namespace simd
}  // namespace VexaMobile
