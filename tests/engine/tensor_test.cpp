/*
 * Checks a tensor's starting state, which buffers it owns, and how half floats become floats. Each
 * element kind has its own data pointer and a notOwned flag, and the tests often set these members
 * directly. They then call an attach method or syncFloatFromHalf and look at the pointer, flag and
 * shape that result. TensorMap is covered only as far as making, finding and ordering its entries.
 */
#include "engine/tensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/numeric.h"

using namespace VexaMobile;

namespace {

void expectFresh(const Tensor& t) {
    EXPECT_EQ(t.n, 0);
    EXPECT_EQ(t.h, 0);
    EXPECT_EQ(t.w, 0);
    EXPECT_EQ(t.c, 0);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.layoutId, LayoutNhwc);
    EXPECT_TRUE(t.name.empty());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(t.mean[k], 0.0f);
        EXPECT_EQ(t.scale[k], 1.0f);
    }
    EXPECT_EQ(t.floatData, nullptr);
    EXPECT_EQ(t.halfData, nullptr);
    EXPECT_EQ(t.u8Data, nullptr);
    EXPECT_EQ(t.int8Data, nullptr);
    EXPECT_EQ(t.kind4Data, nullptr);
    EXPECT_EQ(t.int32Data, nullptr);
    for (bool flag : t.notOwned) EXPECT_FALSE(flag);
    EXPECT_FALSE(t.transposed);
    EXPECT_EQ(t.producer, nullptr);
    EXPECT_TRUE(t.consumers.empty());
    EXPECT_EQ(t.tag, 0);
}

}  // namespace

TEST(Tensor, FreshTensorAndMapEntry) {
    Tensor alone;
    expectFresh(alone);
    TensorMap map;
    // makeNode keys the entry but leaves the tensor's own name empty; setName fills that in
    // separately. The reference has to survive two more insertions, because it is used again at
    // the end.
    Tensor& made = map.makeNode("conv1.weight");
    expectFresh(made);
    EXPECT_EQ(&map["conv1.weight"], &made);  // lookup finds the same tensor
    map.makeNode("a");
    map.makeNode("B");
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    // Iteration follows byte order, so the uppercase B (0x42) comes before the lowercase a (0x61).
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "conv1.weight"}));
    made.setName("conv1.weight");
    EXPECT_EQ(made.name, "conv1.weight");
}

TEST(Tensor, ElementKindSlots) {
    EXPECT_EQ(elementKindSlot(Float32), 0);
    EXPECT_EQ(elementKindSlot(Int32), 5);
    EXPECT_EQ(elementKindSlot(Int8), 3);
    // Both 6 and -1 fall back to the Uint8 slot rather than being used as an index.
    EXPECT_EQ(elementKindSlot(6), Uint8);
    EXPECT_EQ(elementKindSlot(-1), Uint8);
}

// Attached data is never released by the tensor; an owned buffer it replaces is. The sanitizer
// build turns a wrong release (of the stack arrays below) or a leak into a failure.
TEST(Tensor, AttachRules) {
    uint8_t bytes[4] = {1, 2, 3, 4};
    int8_t signedBytes[4] = {-1, 2, -3, 4};
    int32_t other[2] = {7, 8};
    {
        Tensor t;
        EXPECT_TRUE(t.attachUint8(1, 2, 3, 4, LayoutNchw, nullptr));
        EXPECT_EQ(t.n, 1);
        EXPECT_EQ(t.h, 2);
        EXPECT_EQ(t.w, 3);
        EXPECT_EQ(t.c, 4);
        EXPECT_EQ(t.layoutId, LayoutNchw);
        // With null data only the shape and layout change; the slot stays empty and its flag
        // clear.
        EXPECT_EQ(t.u8Data, nullptr);
        EXPECT_FALSE(t.notOwned[Uint8]);

        // Over an owned buffer: released and replaced.
        t.u8Data = static_cast<uint8_t*>(alignedCalloc(16, 64, -1));
        EXPECT_TRUE(t.attachUint8(2, 1, 1, 2, LayoutNhwc, bytes));
        EXPECT_EQ(t.u8Data, bytes);
        EXPECT_TRUE(t.notOwned[Uint8]);
        // Attaching leaves count alone, while elementCount() works from the shape: 2 * 1 * 1 * 2 =
        // 4.
        EXPECT_EQ(t.count, 0);
        EXPECT_EQ(t.elementCount(), 4);

        // Null keeps the attached buffer; another attach over a not-owned one leaves it alone.
        EXPECT_TRUE(t.attachUint8(4, 1, 1, 1, LayoutNhwc, nullptr));
        EXPECT_EQ(t.u8Data, bytes);
        uint8_t moreBytes[4] = {};
        EXPECT_TRUE(t.attachUint8(4, 1, 1, 1, LayoutNhwc, moreBytes));
        EXPECT_EQ(t.u8Data, moreBytes);

        t.int8Data = static_cast<int8_t*>(alignedCalloc(4, 64, -1));
        EXPECT_TRUE(t.attachInt8(1, 1, 1, 4, LayoutNhwc, signedBytes));
        EXPECT_EQ(t.int8Data, signedBytes);
        EXPECT_TRUE(t.notOwned[Int8]);
        EXPECT_TRUE(t.attachKind4(1, 1, 1, 2, LayoutNhwc, other));
        EXPECT_EQ(t.kind4Data, other);
        EXPECT_TRUE(t.notOwned[Kind4]);

        // Owned buffers in the other slots are released by the destructor.
        t.floatData = static_cast<float*>(alignedCalloc(16, 64, -1));
        t.int32Data = static_cast<int32_t*>(alignedCalloc(16, 64, -1));
    }
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(signedBytes[0], -1);
}

TEST(Tensor, SyncFloatFromHalf) {
    Tensor empty;
    empty.syncFloatFromHalf();
    EXPECT_EQ(empty.floatData, nullptr);

    // In order: 1, -2, the smallest subnormal (2^-24), the largest finite half (65504), negative
    // zero and 0.5.
    std::vector<uint16_t> half = {0x3C00, 0xC000, 0x0001, 0x7BFF, 0x8000, 0x3800};
    Tensor t;
    t.n = 1;
    t.h = 2;
    t.w = 1;
    t.c = 3;
    t.halfData = half.data();
    // The vector owns this storage, so the flag must be set before the tensor is destroyed.
    t.notOwned[Float16] = true;
    t.syncFloatFromHalf();
    ASSERT_NE(t.floatData, nullptr);
    EXPECT_FALSE(t.notOwned[Float32]);
    // The number of values converted comes from the shape, 1 * 2 * 1 * 3 = 6, not from count,
    // which stays 0.
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.floatData) % 64, 0u);
    const float want[6] = {1.0f, -2.0f, 5.9604644775390625e-08f, 65504.0f, -0.0f, 0.5f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.floatData[i], want[i]) << i;
    // Negative zero compares equal to zero, so the loop above would miss a lost sign.
    EXPECT_TRUE(std::signbit(t.floatData[4]));

    // An existing float buffer is reused and refreshed.
    float* before = t.floatData;
    half[0] = 0x4000;
    t.syncFloatFromHalf();
    EXPECT_EQ(t.floatData, before);
    EXPECT_EQ(t.floatData[0], 2.0f);
}

TEST(Tensor, ConsumersKeepDuplicates) {
    Tensor t;
    // Made-up addresses serve as distinct values to compare; the test never dereferences them.
    Layer* a = reinterpret_cast<Layer*>(0x1000);
    Layer* b = reinterpret_cast<Layer*>(0x2000);
    t.addConsumer(a);
    t.addConsumer(b);
    t.addConsumer(a);
    EXPECT_EQ(t.consumers, (std::vector<Layer*>{a, b, a}));
}
