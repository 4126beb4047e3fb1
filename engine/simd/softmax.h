// The softmax layer: normalises the channels of every pixel into a probability distribution.
// One scalar kernel at every processor level (runtime expf per value, vectorised division).
#pragma once

#include "engine/core_layers.h"

namespace VexaMobile {
namespace simd {

class Softmax : public core::Softmax {
public:
    Softmax(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : core::Softmax(record, blobs, weights) {}

    bool forward(core::RunEnv* env) override;

    // Every pixel row of input 0 into output 0, with special forms for 2 and 3 channels.
    // Missing float buffers are allocated zeroed. False only when a row would be read or
    // written outside its tensor's elements.
    bool softmaxChannels();
};

}  // namespace simd
}  // namespace VexaMobile
