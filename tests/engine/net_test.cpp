// The network: construction, runs with their skip and flush rules, preparation, the one-call
// image inference, clearing and destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net.h"
#include "engine/run_env.h"
#include "tests/engine/layer_test_support.h"

using namespace VexaMobile;
using namespace layertest;

namespace {

// A run environment that writes its hook calls into a log.
class LoggingEnv : public x86::RunEnv {
public:
    // The log and the optional counter belong to the test and are only pointed to here, so both
    // must outlive the environment; the destructor still writes to the counter.
    explicit LoggingEnv(std::vector<std::string>* log, int* destroyed = nullptr)
        : log_(log), destroyed_(destroyed) {}
    ~LoggingEnv() override {
        if (destroyed_) ++*destroyed_;
    }
    void flush() override { log_->push_back("flush"); }
    void beginPrepare() override { log_->push_back("beginPrepare"); }
    void endPrepare() override { log_->push_back("endPrepare"); }
    // Returns false on purpose of the checks below: runs that log "afterRun" are still expected to
    // return true, so the answer of this hook is not the result of the run.
    bool afterRun(Net* net) override {
        log_->push_back("afterRun");
        lastNet = net;
        return false;
    }
    // Same arrangement as afterRun: prepare() is expected to return true although this hook
    // answers false.
    bool afterPrepare(Net* net) override {
        log_->push_back("afterPrepare");
        lastNet = net;
        return false;
    }
    Net* lastNet = nullptr;

private:
    std::vector<std::string>* log_;
    int* destroyed_;
};

// A layer without tensors that logs its forward and prepare calls.
class Step : public Layer {
public:
    Step(const std::string& stepName, std::vector<std::string>* log, int* destroyed = nullptr)
        : log_(log), destroyed_(destroyed) {
        name = stepName;
    }
    ~Step() override {
        if (destroyed_) ++*destroyed_;
    }
    // With no tensors there is nothing to size, so a Step can sit at any position in a network
    // without needing blobs.
    bool reshape() override { return true; }
    // Logs first and calls the hook second, so the entry is there even if the hook changes the
    // network. The result is returned after both, which lets a failing step still show up in the
    // log.
    bool forward(core::RunEnv*) override {
        log_->push_back(name);
        if (onForward) onForward();
        return forwardResult;
    }
    // Replaces the whole preparation of the base class. The flops value is set here, not at
    // construction, so a total that contains it proves that the network called prepare on this
    // layer.
    bool prepare(core::RunEnv*) override {
        log_->push_back("prepare " + name);
        flops = flopsAfterPrepare;
        return prepareResult;
    }
    bool forwardResult = true;
    bool prepareResult = true;
    int64_t flopsAfterPrepare = 0;
    // Runs inside forward, which lets a test alter other layers in the middle of a run.
    std::function<void()> onForward;

private:
    std::vector<std::string>* log_;
    int* destroyed_;
};

// Shares one log between the environment and the steps, so a single vector comparison checks the
// order of layer calls and hook calls together.
class NetTest : public ::testing::Test {
protected:
    NetTest() : net(new LoggingEnv(&log, &envDestroyed)) {}
    Step* addStep(const std::string& name) {
        auto* step = new Step(name, &log, &layersDestroyed);
        // The index is taken before the push, so the first step gets 0 and index always equals the
        // position in net.layers at that time.
        step->index = static_cast<int32_t>(net.layers.size());
        net.layers.push_back(step);
        return step;
    }
    std::vector<std::string> log;
    int envDestroyed = 0;
    int layersDestroyed = 0;
    // Must stay the last member: the constructor hands the addresses of the log and counters to
    // the environment, and members are destroyed in reverse order, so those are still alive while
    // the network is torn down.
    Net net;
};

// Looks the tensor up with find, because operator[] would create a missing entry and hide its
// absence. A failed ASSERT leaves only this helper, so the calling test carries on after it.
void expectZeroTensor(Net& net) {
    auto it = net.weights.find("__dummy_zero_tensor__");
    ASSERT_NE(it, net.weights.end());
    Tensor& zero = it->second;
    EXPECT_EQ(zero.n, 1);
    EXPECT_EQ(zero.h, 1);
    EXPECT_EQ(zero.w, 1);
    EXPECT_EQ(zero.c, 1024);
    EXPECT_EQ(zero.layoutId, LayoutNhwc);
    ASSERT_NE(zero.floatData, nullptr);
    EXPECT_FALSE(zero.notOwned[Float32]);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(zero.floatData[i], 0.0f) << i;
}

TEST_F(NetTest, ConstructionAndAnEmptyNetwork) {
    expectZeroTensor(net);
    EXPECT_EQ(net.weights.size(), 1u);
    EXPECT_TRUE(net.blobs.empty());
    EXPECT_NE(net.runEnv, nullptr);
    EXPECT_FALSE(net.prepared);

    // Without an environment there are no hooks to call, and a run over an empty layer list still
    // succeeds.
    Net bare(nullptr);
    EXPECT_EQ(bare.runEnv, nullptr);
    EXPECT_TRUE(bare.run());

    EXPECT_TRUE(net.run());
    EXPECT_EQ(log, (std::vector<std::string>{"afterRun"}));
    // The cast holds because the fixture constructor installed a LoggingEnv.
    EXPECT_EQ(static_cast<LoggingEnv*>(net.runEnv)->lastNet, &net);

    log.clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(net.prepare());
    // The second call must return the first result without repeating work: the text is printed
    // once and each hook is logged once.
    EXPECT_TRUE(net.prepare());
    const std::string printed = testing::internal::GetCapturedStdout();
    // rfind with position 0 can only match at the start, so this is a prefix test. The search on
    // the next line starts at 1 to step over that first match and find a second one.
    EXPECT_EQ(printed.rfind("Warmup cost:   ", 0), 0u) << printed;
    EXPECT_EQ(printed.find("Warmup", 1), std::string::npos) << "printed twice: " << printed;
    EXPECT_EQ(printed.back(), '\n');
    EXPECT_EQ(net.totalFlops, 0);
    EXPECT_TRUE(net.prepared);
    EXPECT_EQ(log, (std::vector<std::string>{"beginPrepare", "endPrepare", "afterPrepare"}));
}

// The three vectors hold layer indices. flushAfter is the expected outcome for the given marks,
// not an input to the network.
struct SkipCase {
    std::vector<int> removed;
    std::vector<int> fused;
    std::vector<int> flushAfter;
};

class NetSkipAndFlush : public NetTest, public ::testing::WithParamInterface<SkipCase> {};

// With 18 unmarked layers, flushes follow layers 8 and 16. A skipped layer takes its flush with
// it; the flush does not move to a neighbour.
TEST_P(NetSkipAndFlush, MarkedLayersNeitherRunNorFlush) {
    const SkipCase& c = GetParam();
    for (int i = 0; i < 18; ++i) addStep("L" + std::to_string(i));
    for (int i : c.removed) net.layers[i]->removed = true;
    for (int i : c.fused) net.layers[i]->fusedByProducer = true;

    std::vector<std::string> expected;
    // Rebuilds the expected log in index order: a marked layer adds nothing, another adds its name
    // and then, if listed, a flush directly behind it.
    for (int i = 0; i < 18; ++i) {
        bool skipped = false;
        for (int r : c.removed) skipped |= r == i;
        for (int f : c.fused) skipped |= f == i;
        if (skipped) continue;
        expected.push_back("L" + std::to_string(i));
        for (int f : c.flushAfter)
            if (f == i) expected.push_back("flush");
    }
    expected.push_back("afterRun");
    EXPECT_TRUE(net.run());
    EXPECT_EQ(log, expected);
}

// The last case shows that the flush position follows the layer index and not the number of layers
// run: with 0 and 7 removed, layer 8 is the seventh to run and is still followed by a flush.
INSTANTIATE_TEST_SUITE_P(Table, NetSkipAndFlush,
                         ::testing::Values(SkipCase{{}, {}, {8, 16}},
                                           SkipCase{{8}, {}, {16}},
                                           SkipCase{{}, {16}, {8}},
                                           SkipCase{{8}, {16}, {}},
                                           SkipCase{{0, 7, 9}, {17}, {8, 16}}));

// A failure is remembered, not acted on at once: c still runs and afterRun is still called, and
// only the returned value tells of it.
TEST_F(NetTest, AFailedLayerFailsTheRunAndTheRestStillRuns) {
    addStep("a");
    Step* b = addStep("b");
    addStep("c");
    b->forwardResult = false;
    EXPECT_FALSE(net.run());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "afterRun"}));
}

// The mark is set while the run is under way, so it counts only if the network reads it when the
// layer's turn comes. Collecting the layers to run beforehand would break this.
TEST_F(NetTest, AMarkSetEarlierInTheSameRunTakesEffect) {
    Step* producer = addStep("producer");
    Step* activation = addStep("activation");
    addStep("next");
    producer->onForward = [activation] { activation->fusedByProducer = true; };
    EXPECT_TRUE(net.run());
    EXPECT_EQ(log, (std::vector<std::string>{"producer", "next", "afterRun"}));
}

TEST_F(NetTest, PrepareWidensBinary16WeightsAndPreparesEveryLayer) {
    // 1.5, -2, 0.25, 65504, smallest subnormal, -0
    const uint16_t halves[6] = {0x3E00, 0xC000, 0x3400, 0x7BFF, 0x0001, 0x8000};
    const float expectedValues[6] = {1.5f, -2.0f, 0.25f, 65504.0f, 5.9604645e-08f, -0.0f};
    Tensor* half = addWeight(net, "w_half", 2, 1, 1, 3);
    half->halfData = const_cast<uint16_t*>(halves);
    // The array lives on the stack of the test, so the tensor must not free it.
    half->notOwned[Float16] = true;

    float already[2] = {7.0f, 8.0f};
    Tensor* floats = addWeight(net, "w_float", 1, 1, 1, 2);
    floats->halfData = const_cast<uint16_t*>(halves);
    floats->notOwned[Float16] = true;
    // This tensor already has float data, so preparation has to leave it alone: widening would
    // replace 7 by 1.5, the first binary16 value.
    floats->floatData = already;
    floats->notOwned[Float32] = true;

    Step* first = addStep("first");
    Step* removed = addStep("removed");
    removed->removed = true;
    // Two different amounts, 100 and 23, so that the total of 123 can only come from counting both
    // layers once.
    first->flopsAfterPrepare = 100;
    removed->flopsAfterPrepare = 23;
    // Set beforehand so that the checks below can see preparation reset the flag.
    first->visited = removed->visited = true;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(net.prepare());
    testing::internal::GetCapturedStdout();

    ASSERT_NE(half->floatData, nullptr);
    // The widened buffer was allocated for the tensor, so unlike the borrowed binary16 data it is
    // owned by it.
    EXPECT_FALSE(half->notOwned[Float32]);
    EXPECT_EQ(half->halfData, halves);  // stays attached
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(half->floatData[i], expectedValues[i]) << i;
        // -0.0f compares equal to 0.0f, so the sign of the last value needs its own check.
        EXPECT_EQ(std::signbit(half->floatData[i]), std::signbit(expectedValues[i])) << i;
    }
    EXPECT_EQ(floats->floatData, already);
    EXPECT_EQ(already[0], 7.0f);
    expectZeroTensor(net);

    EXPECT_EQ(net.totalFlops, 123);  // removed layers are prepared and counted too
    EXPECT_FALSE(first->visited);
    EXPECT_FALSE(removed->visited);
    EXPECT_EQ(log, (std::vector<std::string>{"beginPrepare", "prepare first", "prepare removed",
                                             "endPrepare", "afterPrepare"}));
}

// prepared becomes true even when a layer fails, so it means "was attempted"; the outcome is in
// the return value.
TEST_F(NetTest, AFailedPreparationIsReportedOnEveryLaterCall) {
    Step* bad = addStep("bad");
    addStep("good");
    bad->prepareResult = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(net.prepare());
    const std::string firstPrint = testing::internal::GetCapturedStdout();
    EXPECT_NE(firstPrint.find("Warmup cost:"), std::string::npos);
    EXPECT_TRUE(net.prepared);

    log.clear();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(net.prepare());  // the first result is kept, nothing is prepared again
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.empty());
}

// Writes the first three input floats, negated, to a 1x1x1x3 output.
class FirstThree : public core::Softmax {
public:
    using core::Softmax::Softmax;
    // Fixes the output at three floats whatever the input size, and lets a test refuse the
    // reshape, which makes the preparation fail.
    bool reshape() override {
        outputs[0]->n = outputs[0]->h = outputs[0]->w = 1;
        outputs[0]->c = 3;
        return reshapeResult;
    }
    // Reads floatData directly, so the input must already be in float form. Negating makes the
    // output distinguishable from a plain copy. The output is written before forwardResult is
    // returned, so a failing run has filled the output tensor too.
    bool forward(core::RunEnv*) override {
        const float* in = inputs[0]->floatData;
        float* out = outputs[0]->data(LayoutNhwc);
        for (int i = 0; i < 3; ++i) out[i] = -in[i];
        return forwardResult;
    }
    bool forwardResult = true;
    bool reshapeResult = true;
};

// One layer leads from "input_1" to "output", the names inferImage is given through inputNames and
// outputNames. The store is declared before the network, so the record strings outlive the layers.
class NetInferImage : public ::testing::Test {
protected:
    NetInferImage() : net(new x86::RunEnv) {
        net.inputNames = {"input_1"};
        net.outputNames = {"output"};
        layer = addLayer<FirstThree>(net, store, "probe", "Softmax", {"input_1", "output"});
    }
    // Built from its bits so that the tests can compare with exact equality, free of rounding in a
    // decimal literal or a division.
    static float scale() {
        const uint32_t bits = 0x3C008081u;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Captures stdout because the first frame also prepares the network, which prints the warmup
    // line.
    int32_t infer(const std::vector<uint8_t>& image, float* out) {
        testing::internal::CaptureStdout();
        const int32_t result = net.inferImage(image.data(), out);
        testing::internal::GetCapturedStdout();
        return result;
    }
    RecordStore store;
    Net net;
    FirstThree* layer;
};

TEST_F(NetInferImage, NormalisesAttachesAndReusesTheInputBuffer) {
    std::vector<uint8_t> first(224 * 224 * 3), second(224 * 224 * 3);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<uint8_t>(i * 7);
        second[i] = static_cast<uint8_t>(255 - i % 256);
    }
    float out[3] = {0, 0, 0};
    EXPECT_EQ(infer(first, out), 0);
    Tensor& input = net.blobs["input_1"];
    EXPECT_EQ(input.n, 1);
    EXPECT_EQ(input.h, 224);
    EXPECT_EQ(input.w, 224);
    EXPECT_EQ(input.c, 3);
    // The input tensor points at the caller's image and does not own it, so the pointer is
    // replaced with each frame.
    EXPECT_EQ(input.u8Data, first.data());
    EXPECT_TRUE(input.notOwned[Uint8]);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(input.mean[k], 127.5f);
        EXPECT_EQ(input.scale[k], scale());
    }
    // Kept to compare with the address after the second frame.
    const float* buffer = input.floatData;
    ASSERT_NE(buffer, nullptr);
    // (value - 127.5) times the float nearest 1/127.5; nothing divides.
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(buffer[i], (float(first[i]) - 127.5f) * scale()) << i;
    EXPECT_EQ(buffer[first.size() - 1], (float(first.back()) - 127.5f) * scale());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], -buffer[i]);

    EXPECT_EQ(infer(second, out), 0);
    EXPECT_EQ(input.u8Data, second.data());
    EXPECT_EQ(input.floatData, buffer);  // same allocation
    // The second image starts 255, 254, 253, so the stale values of the first frame (0, 7, 14)
    // would be noticed here.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], -(float(second[i]) - 127.5f) * scale());
    EXPECT_EQ(out[0], -1.0f);  // 255 maps to exactly 127.5 * scale = 1 (rounded)
}

TEST_F(NetInferImage, FailuresAreReported) {
    std::vector<uint8_t> image(224 * 224 * 3, 200);
    float out[3] = {5, 5, 5};
    layer->forwardResult = false;
    EXPECT_NE(infer(image, out), 0);
    EXPECT_EQ(out[0], 5.0f);  // a failed run leaves the caller's buffer alone
    layer->forwardResult = true;
    // A failed run does not stick: the same network succeeds on the next frame, unlike one whose
    // preparation failed.
    EXPECT_EQ(infer(image, out), 0);

    // Missing arguments or a missing output name give exactly -1. These calls need no capture,
    // since the network was prepared by the frames above.
    EXPECT_EQ(net.inferImage(nullptr, out), -1);
    EXPECT_EQ(net.inferImage(image.data(), nullptr), -1);
    net.outputNames.clear();
    EXPECT_EQ(net.inferImage(image.data(), out), -1);
}

TEST_F(NetInferImage, AFailedPreparationFailsEveryFrame) {
    std::vector<uint8_t> image(224 * 224 * 3, 3);
    // A layer whose prepare fails (a refused reshape) before the first frame.
    auto* bad = addLayer<FirstThree>(net, store, "bad", "Softmax", {"input_1", "other"});
    bad->reshapeResult = false;
    float out[3];
    EXPECT_NE(infer(image, out), 0);
    EXPECT_NE(infer(image, out), 0);
}

TEST_F(NetInferImage, AnOutputWithFewerThanThreeFloatsIsAFailure) {
    // No layer writes a tensor of this name, so there are not three floats to copy and the
    // caller's buffer keeps its 5.
    net.outputNames = {"nothing"};
    std::vector<uint8_t> image(224 * 224 * 3, 3);
    float out[3] = {5, 5, 5};
    EXPECT_NE(infer(image, out), 0);
    EXPECT_EQ(out[0], 5.0f);
}

TEST_F(NetTest, ClearLeavesANetworkThatCanBeFilledAgain) {
    addStep("a");
    addStep("b");
    addWeight(net, "old", 1, 1, 1, 4);
    shapeBlob(net, "x", 1, 1, 4);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(net.prepare());
    testing::internal::GetCapturedStdout();
    // Set so that the check after clear() can show that the input names survive.
    net.inputNames = {"x"};

    // Layers, blobs and loaded weights go, while the environment stays and the zero tensor is
    // present again as the only weight.
    EXPECT_TRUE(net.clear());
    EXPECT_EQ(layersDestroyed, 2);
    EXPECT_TRUE(net.layers.empty());
    EXPECT_TRUE(net.blobs.empty());
    EXPECT_EQ(net.weights.size(), 1u);
    expectZeroTensor(net);
    EXPECT_EQ(net.inputNames, std::vector<std::string>{"x"});
    EXPECT_EQ(envDestroyed, 0);
    log.clear();
    EXPECT_TRUE(net.run());

    // Refilled: the new binary16 weights are widened by a new preparation and a convolution
    // without bias finds the zero tensor again.
    const uint16_t halves[2] = {0x3C00, 0x4000};  // 1, 2
    Tensor* w = addWeight(net, "w", 2, 1, 1, 1);
    w->halfData = const_cast<uint16_t*>(halves);
    w->notOwned[Float16] = true;
    RecordStore store;
    shapeBlob(net, "in", 2, 2, 1);
    auto* conv = addLayer<ProbeConv>(net, store, "conv", "Conv", {"in", "out"}, {"w"},
                                     {1, 1, 0, 0, 0, 0, 1, 1, 1, 1});
    // The record names only "w", so the convolution falls back to the shared zero tensor; its
    // address must be that of the entry in the present weight map.
    EXPECT_EQ(conv->bias, &net.weights["__dummy_zero_tensor__"]);
    ASSERT_NE(conv->bias->floatData, nullptr);
    log.clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(net.prepare());
    // A second warmup line shows that clear() also undid the prepared state; otherwise prepare()
    // would return the old result and w would stay unwidened.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Warmup"), std::string::npos);
    ASSERT_NE(w->floatData, nullptr);
    EXPECT_EQ(w->floatData[0], 1.0f);
    EXPECT_EQ(w->floatData[1], 2.0f);
    // The two output channels match the n of 2 of the weight tensor, so the shape was worked out
    // for the refilled network.
    EXPECT_EQ(net.blobs["out"].c, 2);
}

// Destroying a null network is accepted and returns 0 as well. The counters are declared before
// the network and checked after it is gone, and show one environment and two layers deleted.
TEST(NetDestroy, DeletesLayersAndEnvironment) {
    EXPECT_EQ(destroyNet(nullptr), 0);
    std::vector<std::string> log;
    int envDestroyed = 0, layersDestroyed = 0;
    Net* net = new Net(new LoggingEnv(&log, &envDestroyed));
    net->layers.push_back(new Step("a", &log, &layersDestroyed));
    net->layers.push_back(new Step("b", &log, &layersDestroyed));
    EXPECT_EQ(destroyNet(net), 0);
    EXPECT_EQ(envDestroyed, 1);
    EXPECT_EQ(layersDestroyed, 2);
}

}  // namespace
