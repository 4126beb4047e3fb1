// Small layer classes and record helpers for the layer, network, fusion and registry tests:
// each test builds its own graphs from records and runs them with these stand-in forwards.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/core_layers.h"
#include "engine/layer.h"
#include "engine/net.h"
#include "engine/run_env.h"
#include "engine/tensor.h"

namespace layertest {

using namespace VexaMobile;

// Builds LayerRecords whose strings stay alive as long as the store.
class RecordStore {
public:
    LayerRecord make(const std::string& name, const std::string& type,
                     const std::vector<std::string>& tensors,
                     const std::vector<std::string>& weightNames = {},
                     const std::vector<int32_t>& params = {}) {
        LayerRecord record{};
        record.name = keep(name);
        record.type = keep(type);
        for (size_t i = 0; i < params.size() && i < 30; ++i) record.params[i] = params[i];
        for (size_t i = 0; i < tensors.size() && i < 8; ++i) record.tensorNames[i] = keep(tensors[i]);
        for (size_t i = 0; i < weightNames.size() && i < 8; ++i)
            record.weightNames[i] = keep(weightNames[i]);
        return record;
    }

private:
    const char* keep(const std::string& text) {
        strings_.push_back(text);
        return strings_.back().c_str();
    }
    std::deque<std::string> strings_;
};

inline void setParamFloat(LayerRecord& record, int entry, float value) {
    std::memcpy(&record.params[entry], &value, sizeof value);
}

// A core class made concrete: forward counts its calls, appends the layer name to an optional
// log and answers `forwardResult`. Declared the way the kernel classes are.
template <class Core>
class Probe : public Core {
public:
    Probe(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : Core(record, blobs, weights) {}
    bool forward(core::RunEnv*) override {
        ++forwardCalls;
        if (log) log->push_back(this->name);
        return forwardResult;
    }
    int forwardCalls = 0;
    bool forwardResult = true;
    std::vector<std::string>* log = nullptr;
};

using ProbeActivation = Probe<core::Activation>;
using ProbeBinaryOp = Probe<core::BinaryOp>;
using ProbeConcat = Probe<core::Concat>;
using ProbeConv = Probe<core::Conv>;
using ProbeDepthwiseConv = Probe<core::DepthwiseConv>;
using ProbeGemm = Probe<core::Gemm>;
using ProbePooling = Probe<core::Pooling>;
using ProbeSoftmax = Probe<core::Softmax>;

// A constant tensor of the given dims in the network's weight map.
inline Tensor* addWeight(Net& net, const std::string& name, int32_t n, int32_t h, int32_t w,
                         int32_t c) {
    Tensor& tensor = net.weights[name];
    tensor.setName(name);
    tensor.n = n;
    tensor.h = h;
    tensor.w = w;
    tensor.c = c;
    return &tensor;
}

// The zero bias of the convolutions whose record names none, as a network holds it in its weight
// map: kDummyZeroTensorName, 1 x 1 x 1 x kDummyZeroTensorChannels zeros.
inline Tensor& addZeroBias(TensorMap& weights) {
    Tensor& zero = weights[kDummyZeroTensorName];
    zero.setName(kDummyZeroTensorName);
    zero.n = zero.h = zero.w = 1;
    zero.c = kDummyZeroTensorChannels;
    zero.data(LayoutNhwc);
    return zero;
}

// Constructs a layer of class T from a record and appends it to the network's layer list.
template <class T>
T* addLayer(Net& net, RecordStore& store, const std::string& name, const std::string& type,
            const std::vector<std::string>& tensors,
            const std::vector<std::string>& weightNames = {},
            const std::vector<int32_t>& params = {}) {
    const LayerRecord record = store.make(name, type, tensors, weightNames, params);
    T* layer = new T(&record, &net.blobs, &net.weights);
    layer->index = static_cast<int32_t>(net.layers.size());
    net.layers.push_back(layer);
    return layer;
}

// The probe class that stands for a type name: activations, binary operations, convolutions;
// anything else becomes a one-in, one-out Softmax probe that keeps the type name.
inline Layer* addTyped(Net& net, RecordStore& store, const std::string& name,
                       const std::string& type, const std::vector<std::string>& tensors,
                       const std::vector<std::string>& weightNames = {},
                       const std::vector<int32_t>& params = {}) {
    static const char* const activations[] = {"Activation", "Relu",        "PRelu",
                                              "Sigmoid",    "LeakyRelu",   "Swish",
                                              "HardSigmoid", "HardSwish"};
    for (const char* activation : activations)
        if (type == activation)
            return addLayer<ProbeActivation>(net, store, name, type, tensors, weightNames, params);
    if (type == "Add" || type == "Mul" || type == "BinaryOp")
        return addLayer<ProbeBinaryOp>(net, store, name, type, tensors, weightNames, params);
    if (type == "Conv")
        return addLayer<ProbeConv>(net, store, name, type, tensors, weightNames, params);
    return addLayer<ProbeSoftmax>(net, store, name, type, tensors, weightNames, params);
}

// Sets an activation tensor's dims (network inputs, before the pass or a prepare).
inline Tensor* shapeBlob(Net& net, const std::string& name, int32_t h, int32_t w, int32_t c) {
    Tensor& tensor = net.blobs[name];
    tensor.setName(name);
    tensor.n = 1;
    tensor.h = h;
    tensor.w = w;
    tensor.c = c;
    return &tensor;
}

}  // namespace layertest
