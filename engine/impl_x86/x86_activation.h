// The x86 activation layer: its own sigmoid and swish kernels for AVX2+FMA, AVX and SSE2; every
// other kind goes to the simd forward.
#pragma once

#include "engine/simd/activation.h"

namespace VexaMobile {
namespace x86 {

class Activation : public simd::Activation {
public:
    Activation(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : simd::Activation(record, blobs, weights) {}

    bool forward(core::RunEnv* env) override;

    // Sigmoid and Swish only (any other kind: nothing is written, true); false when the layer
    // cannot run safely (see simd::Activation::runSse).
    bool runSigmoidAvx2();
    bool runSigmoidAvx();
    bool runSigmoidSse();

private:
    bool runSigmoid(void (*kernel)(const float*, float*, int64_t, bool));
};

}  // namespace x86
}  // namespace VexaMobile
