// The simd forward of "Concat": channel concatenation with 128-bit or 256-bit copies. Created
// only as the base of x86::Concat.
#pragma once

#include "engine/core_layers.h"
#include "engine/simd/concat_kernels.h"

namespace VexaMobile {
namespace simd {

class Concat : public core::Concat {
public:
    Concat(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : core::Concat(record, blobs, weights) {}

    // False, with the output left as it was, for more than kConcatMaxInputs inputs, an input
    // holding fewer pixels than the output, or an output whose channel count is not the sum of
    // the inputs'.
    bool forward(core::RunEnv* env) override;

    bool runSse();
    bool runAvx();

protected:
    // The copy's buffers, fetched output first, then each input in order; false when the layer
    // is outside concatSupported or a tensor cannot give its data.
    bool gather(ConcatArgs& a);
    // gather, then the copy `kernel`; false when gather is.
    bool run(void (*kernel)(const ConcatArgs&));
};

}  // namespace simd
}  // namespace VexaMobile
