// The base of every layer class (core, simd and x86 levels) and the static layer record the
// embedded model is described with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tensor.h"

namespace VexaMobile {

namespace core {
class RunEnv;
}

// Every layer class derives from Layer as a *virtual* base, so a layer object holds exactly one
// Layer part whatever its level. The most-derived class constructs it; the default argument
// gives the name "Unknown", which the core constructor then replaces with the record's names.
class Layer {
public:
    explicit Layer(const std::string& name = "Unknown");
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Virtual operations, in this order.
    virtual bool isPointwise() const;               // false
    virtual bool reshape() = 0;                      // output dims and layoutId from the inputs
    virtual bool forward(core::RunEnv* env) = 0;     // computes the output
    virtual bool prepare(core::RunEnv* env);         // reshape()
    virtual std::string describe() const;            // ""
    virtual void onRunDone();                        // nothing
    virtual bool isAvailable() const;                // true

    // Appends `activation` to fusedActivations unless it is already there.
    void addFusedActivation(Layer* activation);
    // Replace the first occurrence of `from` by `to`; false when there is none.
    bool replaceInput(Tensor* from, Tensor* to);
    bool replaceOutput(Tensor* from, Tensor* to);
    void setType(const std::string& newType);
    // Widens outputMin/outputMax with the float values of output 0 in LayoutNhwc.
    void updateOutputRange();

    // Activation layers following this one that its kernel may apply while storing the output;
    // kernels look at element 0 only. Not owned.
    std::vector<Layer*> fusedActivations;
    bool fusedByProducer = false;  // set on an activation applied by its producer's kernel
    bool visited = false;          // mark of the fusion pass
    bool removed = false;          // folded into another layer; never run
    int32_t index = 0;             // position in the network's layer list
    int64_t flops = 0;             // operation count, set by convolution reshape
    std::string type;              // registry key, e.g. "Conv"
    std::string name;
    std::vector<Tensor*> inputs;   // not owned
    std::vector<Tensor*> outputs;  // not owned
    float outputMin;               // 3.40282347e+38 at construction
    float outputMax;               // 1.17549435e-38 (0x00800000) at construction
};

constexpr int kLayerRecordParams = 30;
constexpr int kLayerRecordNames = 8;

// One layer of a static model table: 272 bytes, pointers 64 bits.
struct LayerRecord {
    const char* name;
    const char* type;                          // registry key
    int32_t params[kLayerRecordParams];        // meaning depends on the type
    const void* reserved;                      // null
    const char* tensorNames[kLayerRecordNames];  // inputs in order, then the output
    const char* weightNames[kLayerRecordNames];  // keys of the constant tensor map
};

static_assert(sizeof(LayerRecord) == 272, "LayerRecord is a 272-byte record");
static_assert(offsetof(LayerRecord, name) == 0, "LayerRecord::name offset");
static_assert(offsetof(LayerRecord, type) == 8, "LayerRecord::type offset");
static_assert(offsetof(LayerRecord, params) == 16, "LayerRecord::params offset");
static_assert(offsetof(LayerRecord, reserved) == 136, "LayerRecord::reserved offset");
static_assert(offsetof(LayerRecord, tensorNames) == 144, "LayerRecord::tensorNames offset");
static_assert(offsetof(LayerRecord, weightNames) == 208, "LayerRecord::weightNames offset");

// Number of leading tensor names that are non-null and non-empty (at most 8).
int countTensorNames(const LayerRecord* record);
// Number of leading weight names that are non-null, non-empty and present in `weights` (looked
// up without creating); stops at the first that fails; at most 8.
int countWeightNames(const LayerRecord* record, TensorMap* weights);
// params[entry] read as a float32 bit pattern.
float recordParamFloat(const LayerRecord* record, int entry);

}  // namespace VexaMobile
