// The run environment: handed to every Layer::forward and Layer::prepare, asked for its hooks
// around preparation and runs, names the registry backend, and carries the graph-fusion pass.
#pragma once

#include <cstdint>

namespace VexaMobile {

class Layer;
class Net;

namespace core {
class Conv;
}

namespace core {

class RunEnv {
public:
    RunEnv() = default;
    virtual ~RunEnv();
    RunEnv(const RunEnv&) = delete;
    RunEnv& operator=(const RunEnv&) = delete;

    // Virtual operations, in this order.
    virtual int32_t backendId() const = 0;  // registry id layers are created under
    virtual void beginRun();                // hooks: do nothing
    virtual void endRun();
    virtual void flush();                   // Net::run after positions 8, 16, 24, ...
    virtual void sync();
    virtual void beginPrepare();            // Net::prepare at its start
    virtual void endPrepare();              // Net::prepare at its end
    virtual bool query() const;             // false; nothing asks
    virtual bool optimize(Net* net);        // graph rewrite; false (no rewrite) here
    virtual bool afterRun(Net* net);        // false
    virtual bool afterPrepare(Net* net);    // false

    bool hookMode = false;           // extra hook calls; nothing switches it on
    bool halfPrecisionMode = false;  // binary16 kernel paths; nothing switches it on
};

}  // namespace core

namespace x86 {

class RunEnv : public core::RunEnv {
public:
    RunEnv() = default;
    int32_t backendId() const override;  // 2
    // The graph-fusion pass (graph_fusion.cpp); always returns true.
    bool optimize(Net* net) override;
};

// The pass folds a "Dequantize" only into an x86 convolution. The x86 convolution's source
// installs the type test (the layer seen as that class, e.g. through dynamic_cast, or null);
// until one is installed no layer qualifies. Returns the previous test.
using ConvTypeTest = core::Conv* (*)(Layer* layer);
ConvTypeTest setConvTypeTest(ConvTypeTest test);

}  // namespace x86

constexpr int32_t kX86BackendId = 2;

}  // namespace VexaMobile
