// The layer registry mechanism: registration, replacement, creation and its two messages. The
// tests use backend ids that nothing registers under and remove what they add.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/layer_registry.h"
#include "tests/engine/layer_test_support.h"

using namespace VexaMobile;
using namespace layertest;

namespace {

// Both ids also appear as text in the expected messages below, [6,Dequantize] and [3,Conv], so
// they have to be changed together.
constexpr int32_t kTestBackend = 6;
constexpr int32_t kOtherBackend = 3;

// The two creators differ only in forwardResult, so the value that forward() returns tells which
// of them built a layer.
Layer* createFirst(const LayerRecord* record, TensorMap* blobs, TensorMap* weights) {
    auto* layer = new ProbeConv(record, blobs, weights);
    layer->forwardResult = true;
    return layer;
}

Layer* createSecond(const LayerRecord* record, TensorMap* blobs, TensorMap* weights) {
    auto* layer = new ProbeConv(record, blobs, weights);
    layer->forwardResult = false;
    return layer;
}

class Registry : public ::testing::Test {
protected:
    // The maps outlive a test, while gtest builds and destroys a fixture for each one. Cleaning up
    // in the destructor also works when a failed ASSERT leaves the test body early. Only the maps
    // are emptied here, not the registration order.
    ~Registry() override {
        layerRegistry(kTestBackend)->clear();
        layerRegistry(kOtherBackend)->erase("Conv");
    }
    // Returns what the action printed to stdout. gtest allows one stdout capture at a time, so
    // calls must not be nested.
    std::string capture(const std::function<void()>& action) {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
    RecordStore store;
    TensorMap blobs, weights;
};

TEST_F(Registry, EachBackendHasItsOwnMap) {
    EXPECT_EQ(layerRegistry(0), layerRegistry(0));
    // Compares each pair of backends once, by map address.
    for (int32_t a = 0; a < kLayerBackendCount; ++a)
        for (int32_t b = a + 1; b < kLayerBackendCount; ++b) EXPECT_NE(layerRegistry(a), layerRegistry(b));
    EXPECT_TRUE(layerRegistry(kTestBackend)->empty());
}

TEST_F(Registry, ADuplicateNameIsReportedAndTheLastRegistrationWins) {
    // The order may already hold names from earlier tests, so the final check looks only at the
    // entries appended after this point.
    const size_t registeredBefore = layerRegistrationOrder(kTestBackend).size();
    EXPECT_EQ(capture([] { registerLayerCreator(kTestBackend, "Conv", &createFirst); }), "");
    LayerRecord record = store.make("c", "Conv", {"in", "out"});
    Layer* first = createLayer(kTestBackend, &record, &blobs, &weights);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->forward(nullptr));
    delete first;

    EXPECT_EQ(capture([] { registerLayerCreator(kTestBackend, "Conv", &createSecond); }),
              "Layer type Conv already registered.\n");
    Layer* second = createLayer(kTestBackend, &record, &blobs, &weights);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->forward(nullptr));
    // Name and type come from the record passed in.
    EXPECT_EQ(second->name, "c");
    EXPECT_EQ(second->type, "Conv");
    delete second;

    // The second registration replaced the map entry but was still appended to the order, hence
    // one entry here and two names below.
    EXPECT_EQ(layerRegistry(kTestBackend)->size(), 1u);
    const std::vector<std::string> order = layerRegistrationOrder(kTestBackend);
    EXPECT_EQ(std::vector<std::string>(order.begin() + registeredBefore, order.end()),
              (std::vector<std::string>{"Conv", "Conv"}));
}

TEST_F(Registry, UnknownTypesAndOtherBackendsPrintTheNotExistsMessage) {
    registerLayerCreator(kTestBackend, "Conv", &createFirst);
    LayerRecord dequantize = store.make("d", "Dequantize", {"in", "out"});
    // Starts as a non-null dummy, so the null check shows that createLayer returned null and not
    // that the variable was left alone.
    Layer* layer = reinterpret_cast<Layer*>(1);
    EXPECT_EQ(capture([&] { layer = createLayer(kTestBackend, &dequantize, &blobs, &weights); }),
              "Implementation not exists: [6,Dequantize]\n");
    EXPECT_EQ(layer, nullptr);

    // Conv is registered under kTestBackend only, so this shows that a lookup does not fall back
    // to another backend.
    LayerRecord conv = store.make("c", "Conv", {"in", "out"});
    EXPECT_EQ(capture([&] { layer = createLayer(kOtherBackend, &conv, &blobs, &weights); }),
              "Implementation not exists: [3,Conv]\n");
    EXPECT_EQ(layer, nullptr);
    EXPECT_TRUE(blobs.empty());  // nothing was built
}

TEST_F(Registry, HelpersRegisterAClassByItsConstructor) {
    // The way the built-in registrations are written: a static object per type name.
    const LayerRegistration registration(kTestBackend, "DepthwiseConv",
                                         &createLayerOf<ProbeDepthwiseConv>);
    ASSERT_EQ(layerRegistry(kTestBackend)->count("DepthwiseConv"), 1u);
    EXPECT_EQ(layerRegistrationOrder(kTestBackend).back(), "DepthwiseConv");

    // operator[] creates the entry, so the layer can find its weights by the name in the record.
    weights["dw"];
    LayerRecord record = store.make("dw0", "DepthwiseConv", {"in", "out"}, {"dw"},
                                    {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0});
    Layer* layer = createLayer(kTestBackend, &record, &blobs, &weights);
    // The cast gives null unless createLayerOf built this very class or one derived from it.
    auto* depthwise = dynamic_cast<ProbeDepthwiseConv*>(layer);
    ASSERT_NE(depthwise, nullptr);
    EXPECT_EQ(depthwise->group, 1);
    // Compares addresses: the layer must point at the entry in the map, not at a copy.
    EXPECT_EQ(depthwise->weights, &weights["dw"]);
    EXPECT_EQ(blobs["out"].producer, layer);
    delete layer;
}

}  // namespace
