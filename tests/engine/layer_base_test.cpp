// The layer base class, the layer record helpers and the run environment's defaults.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "engine/layer.h"
#include "engine/run_env.h"
#include "tests/engine/layer_test_support.h"

using namespace VexaMobile;
using namespace layertest;

namespace {

// The smallest concrete layer: it fills in the required overrides and leaves the rest to the base
// class, so the tests see the base behaviour. reshapeResult lets a test choose what reshape
// answers.
class PlainLayer : public Layer {
public:
    PlainLayer() = default;
    explicit PlainLayer(const std::string& name) : Layer(name) {}
    bool reshape() override { return reshapeResult; }
    bool forward(core::RunEnv*) override { return true; }
    bool reshapeResult = true;
};

// Compares floats by bit pattern, so a value that merely prints alike does not pass. Copying the
// bytes avoids reading a float through an integer pointer.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(LayerBase, FreshLayerStateAndBaseOperations) {
    PlainLayer layer;
    EXPECT_EQ(layer.name, "Unknown");
    EXPECT_TRUE(layer.type.empty());
    EXPECT_TRUE(layer.fusedActivations.empty());
    EXPECT_FALSE(layer.fusedByProducer);
    EXPECT_FALSE(layer.visited);
    EXPECT_FALSE(layer.removed);
    EXPECT_EQ(layer.index, 0);
    EXPECT_EQ(layer.flops, 0);
    // The largest output starts at the smallest positive normal float, not a negative value.
    EXPECT_EQ(bitsOf(layer.outputMax), 0x00800000u);
    EXPECT_GT(layer.outputMax, 0.0f);
    // The minimum starts at the top of the float range so that an ordinary output value replaces
    // it.
    EXPECT_EQ(layer.outputMin, FLT_MAX);

    EXPECT_FALSE(layer.isPointwise());
    EXPECT_EQ(layer.describe(), "");
    EXPECT_TRUE(layer.isAvailable());
    EXPECT_TRUE(layer.prepare(nullptr));
    layer.reshapeResult = false;
    EXPECT_FALSE(layer.prepare(nullptr));  // the base prepare answers what reshape answers

    PlainLayer named("conv_0");
    EXPECT_EQ(named.name, "conv_0");
}

TEST(LayerBase, ReplaceInputAndOutputTakeTheFirstOccurrence) {
    Tensor a, b, c;
    PlainLayer layer;
    layer.inputs = {&a, &a};
    // Only one slot changes per call. A layer that reads the same tensor twice needs a second call
    // to be fully rerouted.
    EXPECT_TRUE(layer.replaceInput(&a, &b));
    EXPECT_EQ(layer.inputs[0], &b);
    EXPECT_EQ(layer.inputs[1], &a);
    EXPECT_FALSE(layer.replaceInput(&c, &b));

    // Outputs are searched on their own, whatever the input count.
    layer.inputs = {&a};
    layer.outputs = {&b, &c};
    // The match sits at output 1 while there is one input, so a search bounded by the input count
    // would miss it.
    EXPECT_TRUE(layer.replaceOutput(&c, &a));
    EXPECT_EQ(layer.outputs[1], &a);

    PlainLayer empty;
    EXPECT_FALSE(empty.replaceOutput(&a, &b));
}

TEST(LayerBase, AddFusedActivationKeepsOneEntryPerLayer) {
    PlainLayer producer, relu, sigmoid;
    producer.addFusedActivation(&relu);
    producer.addFusedActivation(&relu);
    producer.addFusedActivation(&sigmoid);
    // Three calls but two entries: the repeated relu is dropped and the order of first arrival is
    // kept.
    ASSERT_EQ(producer.fusedActivations.size(), 2u);
    EXPECT_EQ(producer.fusedActivations[0], &relu);
    producer.setType("HardSwish");
    EXPECT_EQ(producer.type, "HardSwish");
}

TEST(LayerBase, UpdateOutputRangeWidensWithOutputValues) {
    Tensor out;
    // 1 x 1 x 2 x 2 gives four floats, exactly what is copied in below.
    out.n = out.h = 1;
    out.w = 2;
    out.c = 2;
    float* values = out.data(LayoutNhwc);
    ASSERT_NE(values, nullptr);
    const float data[4] = {-3.0f, 0.5f, 7.0f, 2.0f};
    std::memcpy(values, data, sizeof data);
    PlainLayer layer;
    layer.outputs = {&out};
    layer.updateOutputRange();
    EXPECT_EQ(layer.outputMin, -3.0f);
    EXPECT_EQ(layer.outputMax, 7.0f);
}

TEST(LayerRecordHelpers, CountWeightNamesStopsAtTheFirstUnusableName) {
    TensorMap weights;
    // Indexing inserts an empty tensor under the name, which is all the lookup needs.
    weights["a"];
    weights["b"];
    RecordStore store;
    struct Case {
        std::vector<std::string> names;
        int expected;
    };
    // Counting ends at the first name that is empty or not in the map, so usable names behind it
    // do not count: "a", "", "b" gives 1. Repeated names count each time, and eight names fill the
    // list, so the count must also stop without an empty name to end it.
    const Case cases[] = {
        {{"a", "", "b"}, 1},
        {{"missing", "a", "b"}, 0},
        {{"a", "b"}, 2},
        {{}, 0},
        {{"a", "a", "a", "a", "a", "a", "a", "a"}, 8},
    };
    for (const Case& c : cases) {
        const LayerRecord record = store.make("l", "Conv", {"x", "y"}, c.names);
        EXPECT_EQ(countWeightNames(&record, &weights), c.expected);
    }
    EXPECT_EQ(weights.size(), 2u);  // nothing was created by the lookups

    LayerRecord nulls = store.make("l", "Conv", {"x", "y"}, {"a"});
    // A null entry ends the list like an empty name, even with a usable name in the next slot.
    nulls.weightNames[0] = nullptr;
    nulls.weightNames[1] = "b";
    EXPECT_EQ(countWeightNames(&nulls, &weights), 0);
}

TEST(LayerRecordHelpers, CountTensorNamesAndFloatParams) {
    RecordStore store;
    auto count = [&](const std::vector<std::string>& names) {
        const LayerRecord record = store.make("l", "Add", names);
        return countTensorNames(&record);
    };
    // No map is involved here: tensor names count up to the first empty one, whether or not a
    // tensor exists.
    EXPECT_EQ(count({"a", "b", "", "c"}), 2);
    EXPECT_EQ(count({"a", "b", "c", "d", "e", "f", "g", "h"}), 8);
    EXPECT_EQ(count({}), 0);

    LayerRecord record = store.make("l", "LeakyRelu", {"a", "b"});
    // Slots 16 and 17 carry floats in the parameter array, and the exact comparison below shows
    // that they come back unchanged.
    setParamFloat(record, 16, 0.1f);
    setParamFloat(record, 17, -2.5f);
    EXPECT_EQ(recordParamFloat(&record, 16), 0.1f);
    EXPECT_EQ(recordParamFloat(&record, 17), -2.5f);
    // Pins the memory layout of the record: slot 16 starts 80 bytes in, so adding or resizing a
    // field before it fails here.
    EXPECT_EQ(reinterpret_cast<const char*>(&record.params[16]) - reinterpret_cast<const char*>(&record), 80);
}

// Overrides nothing but the identifier, so its optimize is the one of the base class.
class BareEnv : public core::RunEnv {
public:
    int32_t backendId() const override { return 5; }
};

TEST(RunEnvironment, DefaultsAndTheX86Environment) {
    x86::RunEnv env;
    EXPECT_EQ(env.backendId(), 2);
    EXPECT_EQ(env.backendId(), 2);
    EXPECT_FALSE(env.hookMode);
    EXPECT_FALSE(env.halfPrecisionMode);
    // The hooks are called without a network or a run in progress and must leave both mode flags
    // as they were.
    env.beginRun();
    env.endRun();
    env.flush();
    env.sync();
    env.beginPrepare();
    env.endPrepare();
    EXPECT_FALSE(env.query());
    EXPECT_FALSE(env.afterRun(nullptr));
    EXPECT_FALSE(env.afterPrepare(nullptr));
    EXPECT_FALSE(env.hookMode);
    EXPECT_FALSE(env.halfPrecisionMode);

    // An environment without a pass of its own leaves the network as it is.
    BareEnv bare;
    Net net(nullptr);
    RecordStore store;
    shapeBlob(net, "x", 4, 4, 8);
    Layer* relu = addTyped(net, store, "r", "Relu", {"x", "y"}, {}, {1});
    // False reports that no pass ran, whereas the x86 environment answers true.
    EXPECT_FALSE(bare.optimize(&net));
    EXPECT_EQ(relu->inputs[0], &net.blobs["x"]);
    EXPECT_EQ(relu->outputs[0], &net.blobs["y"]);
    EXPECT_EQ(net.blobs["y"].n, 0);  // not even reshaped
}

}  // namespace
