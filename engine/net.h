// The network: owns its run environment, its layers in execution order and the two tensor maps
// (activations and constants); prepares once, runs layer by layer, and offers the one-call
// inference of a 224x224 three-byte image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/layer.h"
#include "engine/run_env.h"
#include "engine/tensor.h"

namespace VexaMobile {

class Net {
public:
    // `env` becomes runEnv (owned); it may be null and set afterwards.
    explicit Net(core::RunEnv* env);
    virtual ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    // Virtual operations, in this order (destructor first).
    // One pass over the layers: skips removed and fusedByProducer layers, ANDs the results of
    // the others and goes on after a failure; flushes after positions 8, 16, ...
    virtual bool run();
    // Once per network: widens binary16 constants to float and prepares every layer. Later
    // calls return the first call's result without doing anything.
    virtual bool prepare();
    // Deletes the layers and empties both maps, then restores the network to its freshly built
    // state (zero tensor present, not prepared), so that it can be filled again.
    virtual bool clear();

    // Attaches `image` (224x224x3 bytes) to the first input, normalises it, prepares, runs and
    // copies the first three floats of the first output to `out`. 0 on success; -1 when
    // preparation or the run failed, the image or a name list is missing, or the output holds
    // fewer than three floats; `out` is written only on success.
    int32_t inferImage(const uint8_t* image, float* out);

    core::RunEnv* runEnv = nullptr;   // owned
    std::vector<Layer*> layers;       // owned; Layer::index is the position here
    TensorMap blobs;                  // activation tensors
    TensorMap weights;                // constant tensors, with kDummyZeroTensorName
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    bool prepared = false;
    bool prepareResult = true;        // result of the first prepare, returned by later calls
    int64_t totalFlops = 0;
    // Per-layer diagnostics; off, and nothing turns them on.
    bool profileLayers = false;
    bool printMinMax = false;
    bool dumpOutputs = false;

private:
    void addZeroTensor();
    void deleteLayers();
};

// Deletes `net` through its virtual destructor (null is ignored); returns 0.
int32_t destroyNet(Net* net);

}  // namespace VexaMobile
