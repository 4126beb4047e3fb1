// The layer class the registry creates for "Concat": a fixed kernel for three inputs of 8, 2 and
// 2 channels, the simd forward otherwise.
#pragma once

#include "engine/simd/concat.h"

namespace VexaMobile {
namespace x86 {

class Concat : public simd::Concat {
public:
    Concat(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : simd::Concat(record, blobs, weights) {}

    bool forward(core::RunEnv* env) override;

    // Three inputs of 8, 2 and 2 channels, two output pixels of 12 floats per step.
    bool run8x2x2();
};

// The copy of run8x2x2 over raw buffers (SSE2).
void concat8x2x2(const simd::ConcatArgs& a);

}  // namespace x86
}  // namespace VexaMobile
