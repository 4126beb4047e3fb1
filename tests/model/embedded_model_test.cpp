// The embedded network end to end: its tables, what the fusion pass makes of them, the
// registrations it is built through, and its scores against a double-precision
// implementation of the same network at every processor level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "classifier/embedded_model.h"
#include "engine/layer_registry.h"
#include "engine/net.h"
#include "engine/numeric.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/model_reference.h"
#include "tests/support/synthetic_images.h"

using namespace VexaMobile;

namespace {

struct NetDeleter {
    void operator()(Net* n) const { destroyNet(n); }
};
using NetPtr = std::unique_ptr<Net, NetDeleter>;

NetPtr build() { return NetPtr(buildEmbeddedNet()); }

// The reference reads the weights straight from the embedded tables, widened exactly.
class EmbeddedWeights {
public:
    EmbeddedWeights() {
        for (const WeightRecord& r : embeddedWeightRecords) {
            const size_t count = size_t(r.n) * r.h * r.w * r.c;
            std::vector<float>& v = values_[r.name];
            v.resize(count);
            for (size_t i = 0; i < count; ++i) v[i] = halfToFloatOne(static_cast<const uint16_t*>(r.data)[i]);
        }
    }
    const float* operator()(const std::string& name, size_t count) const {
        auto it = values_.find(name);
        return it == values_.end() || it->second.size() != count ? nullptr : it->second.data();
    }

private:
    std::map<std::string, std::vector<float>> values_;
};

}  // namespace

TEST(EmbeddedModel, TablesAndWeightArea) {
    // Sorted by name, each array on a 128-byte boundary, in table order inside the area.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(embeddedWeightData);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 128, 0u);
    size_t offset = 0, values = 0;
    for (size_t i = 0; i < kEmbeddedWeightRecordCount; ++i) {
        const WeightRecord& r = embeddedWeightRecords[i];
        if (i) { EXPECT_LT(std::strcmp(embeddedWeightRecords[i - 1].name, r.name), 0) << r.name; }
        EXPECT_EQ(r.layoutId, LayoutNchw);
        EXPECT_EQ(r.elementKind, 1);
        offset = (offset + 127) / 128 * 128;
        EXPECT_EQ(static_cast<const uint8_t*>(r.data), base + offset) << r.name;
        const size_t count = size_t(r.n) * r.h * r.w * r.c;
        offset += count * 2;
        values += count;
    }
    EXPECT_EQ(values, 424563u);
    EXPECT_EQ((offset + 127) / 128 * 128, kEmbeddedWeightBytes);
}

TEST(EmbeddedModel, RegistryHoldsTheTwentyTypesInOrder) {
    const std::vector<std::string> expected = {
        "Activation", "Relu",    "PRelu",   "Sigmoid",     "LeakyRelu",         "Swish",    "HardSigmoid",
        "HardSwish",  "Concat",  "Conv",    "DepthwiseConv", "Gemm",            "Softmax",  "MatMul",
        "MaxPool",    "AveragePool", "GlobalAveragePool", "BinaryOp", "Mul", "Add"};
    EXPECT_EQ(layerRegistrationOrder(2), expected);
    EXPECT_EQ(layerRegistry(2)->size(), 20u);
    for (int id = 0; id < 8; ++id)
        if (id != 2) { EXPECT_TRUE(layerRegistry(id)->empty()) << id; }
}

TEST(EmbeddedModel, BuildCountsNamesAndShapes) {
    NetPtr net = build();
    ASSERT_EQ(net->layers.size(), 85u);
    for (size_t i = 0; i < net->layers.size(); ++i) EXPECT_EQ(net->layers[i]->index, int(i));
    EXPECT_EQ(net->weights.size(), 71u);
    EXPECT_EQ(net->blobs.size(), 86u);
    EXPECT_EQ(net->inputNames, std::vector<std::string>{"input_1"});
    EXPECT_EQ(net->outputNames, std::vector<std::string>{"output"});
    for (const WeightRecord& r : embeddedWeightRecords) {
        const Tensor& t = net->weights.at(r.name);
        EXPECT_EQ(t.halfData, static_cast<const uint16_t*>(r.data)) << r.name;
        EXPECT_TRUE(t.notOwned[1]);
        EXPECT_EQ(t.floatData, nullptr);
    }
    std::map<std::string, int> types;
    for (const LayerRecord& r : embeddedLayerRecords) ++types[r.type];
    EXPECT_EQ(types["Conv"], 23);
    EXPECT_EQ(types["HardSigmoid"], 18);
    EXPECT_EQ(types["Mul"], 18);
    EXPECT_EQ(types["DepthwiseConv"], 11);
    EXPECT_EQ(types["Add"], 7);
    EXPECT_EQ(types["Relu"], 5);

    // Shape inference against the reference's layer geometry.
    ASSERT_TRUE(net->prepare());
    int side = 224;
    const auto& ref = testsupport::referenceLayers();
    size_t refIndex = 0;
    for (Layer* layer : net->layers) {
        if (layer->type != "Conv" && layer->type != "DepthwiseConv") continue;
        const testsupport::RefLayerSpec& s = ref[refIndex++];
        side = (side + s.padT + s.padB - s.kernel) / s.stride + 1;
        const Tensor* out = layer->outputs[0];
        EXPECT_EQ(out->h, side) << layer->name;
        EXPECT_EQ(out->w, side) << layer->name;
        EXPECT_EQ(out->c, s.outC) << layer->name;
    }
    EXPECT_EQ(refIndex, ref.size() - 1);  // all but the dense layer
    for (int i = 82; i <= 84; ++i) {
        const Tensor* out = net->layers[i]->outputs[0];
        EXPECT_EQ(out->h * out->w * out->c, 3) << i;
    }
}

TEST(EmbeddedModel, FusionOutcome) {
    NetPtr net = build();
    int removed = 0, hardSwish = 0, toRun = 0;
    for (Layer* l : net->layers) {
        removed += l->removed;
        hardSwish += l->type == "HardSwish";
        toRun += !l->removed;
        if (l->type == "Mul") { EXPECT_TRUE(l->removed) << l->name; }
    }
    EXPECT_EQ(removed, 18);
    EXPECT_EQ(hardSwish, 18);
    EXPECT_EQ(toRun, 67);
    // The five Relu layers are handed to their producers.
    for (int producer : {3, 6, 8, 11, 13}) {
        Layer* l = net->layers[producer];
        ASSERT_EQ(l->fusedActivations.size(), 1u) << producer;
        EXPECT_EQ(l->fusedActivations[0], net->layers[producer + 1]);
    }
    // Additions work in place on their first input.
    for (int add : {16, 31, 39, 54, 69, 77, 83}) {
        Layer* l = net->layers[add];
        EXPECT_EQ(l->outputs[0], l->inputs[0]) << add;
    }
    // Hard-swish layers work in place on their input.
    for (Layer* l : net->layers)
        if (l->type == "HardSwish") { EXPECT_EQ(l->outputs[0], l->inputs[0]) << l->name; }
}

// Every processor level agrees with the double-precision network. The engine computes in
// single precision (the 256-bit kernels with fused multiply-add, the 128-bit ones without) over
// 67 layers; the scores differ from the reference by at most 2e-6 at any level on these
// pictures, so 1e-5 leaves a margin of five without hiding a wrong kernel (a single wrong
// channel moves the scores by 1e-3 or more).
class EmbeddedModelLevels : public ::testing::TestWithParam<testsupport::CpuLevel> {};

TEST_P(EmbeddedModelLevels, ScoresMatchTheReference) {
    static const EmbeddedWeights weights;
    testsupport::ForcedCpu forced(GetParam());
    NetPtr net = build();
    for (int seed : {1, 2, 3, 7}) {
        const std::vector<uint8_t> image = testsupport::syntheticRgb(seed);
        float scores[3] = {-1, -1, -1};
        ASSERT_EQ(net->inferImage(image.data(), scores), 0);
        const auto ref = testsupport::referenceScores({testsupport::referenceInput(image.data())},
                                                      std::cref(weights))[0];
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(scores[j], ref[j], 1e-5) << "seed " << seed << " score " << j;
            EXPECT_GT(scores[j], 0.02f);
            EXPECT_LT(scores[j], 0.98f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EmbeddedModelLevels, ::testing::ValuesIn(testsupport::allCpuLevels()),
                         testsupport::CpuLevelName());

TEST(EmbeddedModel, TwoNetworksShareTheWeightArrays) {
    NetPtr a = build();
    NetPtr b = build();
    const std::vector<uint8_t> image = testsupport::syntheticRgb(5);
    float sa[3], sb[3];
    ASSERT_EQ(a->inferImage(image.data(), sa), 0);
    ASSERT_EQ(b->inferImage(image.data(), sb), 0);
    EXPECT_EQ(std::memcmp(sa, sb, sizeof sa), 0);
    const std::string name = embeddedWeightRecords[0].name;
    EXPECT_EQ(a->weights.at(name).halfData, b->weights.at(name).halfData);
    EXPECT_NE(a->weights.at(name).floatData, b->weights.at(name).floatData);
    a.reset();
    float again[3];
    ASSERT_EQ(b->inferImage(image.data(), again), 0);
    EXPECT_EQ(std::memcmp(sb, again, sizeof sb), 0);
}
