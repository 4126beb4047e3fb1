// A direct double-precision implementation of the embedded network, written from its
// architecture (stem, eleven inverted-residual blocks, reduce convolution, pooling, dense
// layer, softmax), independent of the engine: no tensors, no layers, no fusion. Tests compare
// the engine against it; the weight generator calibrates the embedded weights with it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// An activation map in NHWC order (batch 1).
struct RefTensor {
    int h = 0, w = 0, c = 0;
    std::vector<double> v;
    double& at(int y, int x, int ch) { return v[(size_t(y) * w + x) * c + ch]; }
    double at(int y, int x, int ch) const { return v[(size_t(y) * w + x) * c + ch]; }
};

// One weighted layer of the network as the reference sees it.
struct RefLayerSpec {
    enum Kind { Conv, Depthwise, Dense } kind;
    std::string weight, bias;  // constant-tensor names
    int inC = 0, outC = 0;
    int kernel = 1, stride = 1;
    int padL = 0, padR = 0, padT = 0, padB = 0;
    enum Act { None, Relu, HardSwish } act = None;
    bool blockStart = false;  // first layer of an inverted-residual block
    bool residual = false;    // adds the block's input to its output
};

// Weight lookup by constant-tensor name: `count` float values in the stored order
// (n, c, h, w), or null when the weight does not exist.
using RefWeights = std::function<const float*(const std::string& name, size_t count)>;
// Called before each weighted layer is computed, with the layer's inputs over the batch
// (the generator defines the layer's weights there).
using RefLayerHook = std::function<void(const RefLayerSpec&, const std::vector<RefTensor>& inputs)>;

// The weighted layers in execution order.
const std::vector<RefLayerSpec>& referenceLayers();

// Normalised 224x224x3 input from bytes in R, G, B order, as the network normalises it.
RefTensor referenceInput(const uint8_t* rgb);

// Applies one weighted layer (without its activation).
RefTensor referenceApply(const RefLayerSpec& spec, const RefTensor& in, const float* weight, const float* bias);
void referenceActivate(RefLayerSpec::Act act, RefTensor& t);

// Runs a batch of images through the network; returns the three softmax scores of each.
std::vector<std::array<double, 3>> referenceScores(const std::vector<RefTensor>& inputs, const RefWeights& weights,
                                                   const RefLayerHook& hook = {});

}  // namespace testsupport
