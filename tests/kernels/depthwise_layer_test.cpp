// "DepthwiseConv" end to end: the kernel choice as a table for every processor level, then
// x86::DepthwiseConv layers built from records and run at every forced level against the
// order-exact reference of the kernel that level chooses (bit for bit), the fused-activation
// hand-off, and the layers no kernel can serve safely, which are declined with the output left
// as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/impl_x86/x86_depthwise_conv.h"
#include "engine/run_env.h"
#include "engine/simd/activation.h"
#include "engine/simd/depthwise_select.h"
#include "tests/engine/layer_test_support.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/grouped_conv_reference.h"

using namespace VexaMobile;
using simd::DwKernel;
using testsupport::CpuLevel;
using testsupport::Rounding;

namespace {

// --- the choice, for every level ---------------------------------------------------------------

enum class Set { Sse, AvxFma, Avx2 };  // what a level offers the depthwise forwards

Set setOf(CpuLevel level) {
    switch (level) {
        case CpuLevel::AvxFma: return Set::AvxFma;
        case CpuLevel::Avx2Fma: return Set::Avx2;
        default: return Set::Sse;  // SSE2, SSE4.1, AVX without FMA, and the OS flag off
    }
}

simd::DwShape dw(int C, int k, int strideW, int strideH, int outW, int group = -1, int inC = -1) {
    simd::DwShape s;
    s.C = C;
    s.inC = inC < 0 ? C : inC;
    s.group = group < 0 ? C : group;
    s.kernelW = s.kernelH = k;
    s.strideW = strideW;
    s.strideH = strideH;
    s.outW = outW;
    s.hasWeights = true;
    s.weightN = C;
    s.weightH = s.weightW = k;
    s.weightC = s.inC / s.group;
    s.biasCount = C;
    return s;
}

struct Route {
    const char* what;
    simd::DwShape shape;
    DwKernel sse, avxFma, avx2;
};

std::vector<Route> routes() {
    std::vector<Route> r = {
        // The embedded model's layers.
        {"16 s2", dw(16, 3, 2, 2, 56), DwKernel::DwSse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        {"96 s2", dw(96, 3, 2, 2, 14), DwKernel::DwSse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        {"288 s2", dw(288, 3, 2, 2, 7), DwKernel::DwSse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        {"144 s1", dw(144, 3, 1, 1, 14), DwKernel::Dw3x3s1Sse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        {"240 s1", dw(240, 3, 1, 1, 14), DwKernel::Dw3x3s1Sse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        {"576 s1", dw(576, 3, 1, 1, 7), DwKernel::Dw3x3s1Sse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        {"72 s2", dw(72, 3, 2, 2, 28), DwKernel::DwSse8, DwKernel::DwSse8, DwKernel::DwAvx8},
        {"88 s1", dw(88, 3, 1, 1, 28), DwKernel::Dw3x3s1Sse8, DwKernel::Dw3x3s1Sse8, DwKernel::Dw3x3s1Avx8},
        {"120 s1", dw(120, 3, 1, 1, 14), DwKernel::Dw3x3s1Sse8, DwKernel::Dw3x3s1Sse8, DwKernel::Dw3x3s1Avx8},
        // Other channel counts, sizes and strides.
        {"12 s1", dw(12, 3, 1, 1, 9), DwKernel::Dw3x3s1Sse4, DwKernel::Dw3x3s1Sse4, DwKernel::Dw3x3s1Sse4},
        {"12 s2", dw(12, 3, 2, 2, 9), DwKernel::DwSse4, DwKernel::DwSse4, DwKernel::DwSse4},
        {"6", dw(6, 3, 1, 1, 9), DwKernel::DwGeneric, DwKernel::DwGeneric, DwKernel::DwGeneric},
        {"24 sW1 sH2", dw(24, 3, 1, 2, 9), DwKernel::DwSse8, DwKernel::DwSse8, DwKernel::DwAvx8},
        {"32 5x5", dw(32, 5, 1, 1, 9), DwKernel::DwSse8, DwKernel::DwSse8, DwKernel::DwAvx16},
        {"16 s1 x56", dw(16, 3, 1, 1, 56), DwKernel::Dw3x3s1Sse8, DwKernel::X86Dw3x3S1Wide, DwKernel::X86Dw3x3S1Wide},
        {"16 s1 x55", dw(16, 3, 1, 1, 55), DwKernel::Dw3x3s1Sse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        {"16 s1 x9", dw(16, 3, 1, 1, 9), DwKernel::Dw3x3s1Sse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        {"32 s3", dw(32, 3, 3, 3, 5), DwKernel::DwSse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3},
        // Grouped.
        {"g4 C64", dw(64, 3, 1, 1, 9, 4, 64), DwKernel::GroupSse8, DwKernel::GroupSse8, DwKernel::GroupAvx16},
        {"g2 C16 in8", dw(16, 3, 1, 1, 9, 2, 8), DwKernel::GroupSse8, DwKernel::GroupSse8, DwKernel::GroupAvx8},
        {"g3 C12", dw(12, 3, 1, 1, 9, 3, 6), DwKernel::GroupSse4, DwKernel::GroupSse4, DwKernel::GroupSse4},
        {"g2 C12", dw(12, 3, 1, 1, 9, 2, 12), DwKernel::None, DwKernel::None, DwKernel::None},
        // Declined: what the kernels assume does not hold.
        {"depthwise inC != C", dw(16, 3, 1, 1, 9, 16, 32), DwKernel::None, DwKernel::None, DwKernel::None},
        {"group does not divide C", dw(16, 3, 1, 1, 9, 5, 20), DwKernel::None, DwKernel::None, DwKernel::None},
        {"group larger than C", dw(16, 3, 1, 1, 9, 32, 32), DwKernel::None, DwKernel::None, DwKernel::None},
        {"group does not divide inC", dw(16, 3, 1, 1, 9, 2, 7), DwKernel::None, DwKernel::None, DwKernel::None},
    };
    Route dil{"16 dilated", dw(16, 3, 1, 1, 9), DwKernel::DwGeneric, DwKernel::DwGeneric, DwKernel::DwGeneric};
    dil.shape.dilationW = 2;
    r.push_back(dil);
    Route dilH{"72 dilated rows", dw(72, 3, 2, 2, 9), DwKernel::DwGeneric, DwKernel::DwGeneric, DwKernel::DwGeneric};
    dilH.shape.dilationH = 2;
    r.push_back(dilH);
    Route shortBias{"bias shorter than C", dw(2048, 3, 1, 1, 9), DwKernel::None, DwKernel::None, DwKernel::None};
    shortBias.shape.biasCount = 1024;  // the zero tensor of a convolution without a bias
    r.push_back(shortBias);
    Route noBias{"no bias", dw(16, 3, 2, 2, 9), DwKernel::DwSse8, DwKernel::X86Dw3x3, DwKernel::X86Dw3x3};
    noBias.shape.biasCount = -1;
    r.push_back(noBias);
    Route wrongWeights{"weights of another kernel size", dw(16, 3, 1, 1, 9), DwKernel::None, DwKernel::None, DwKernel::None};
    wrongWeights.shape.weightH = 5;
    r.push_back(wrongWeights);
    Route noWeights{"no weights", dw(16, 3, 1, 1, 9), DwKernel::None, DwKernel::None, DwKernel::None};
    noWeights.shape.hasWeights = false;
    r.push_back(noWeights);
    return r;
}

class DepthwiseRouting : public ::testing::TestWithParam<CpuLevel> {};

TEST_P(DepthwiseRouting, KernelForEveryShape) {
    testsupport::ForcedCpu forced(GetParam());
    const Set set = setOf(GetParam());
    for (const Route& r : routes()) {
        const DwKernel expected = set == Set::Sse ? r.sse : set == Set::AvxFma ? r.avxFma : r.avx2;
        EXPECT_STREQ(simd::dwKernelName(expected), simd::dwKernelName(simd::selectDepthwise(r.shape, simd::currentDwLevel())))
            << r.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DepthwiseRouting, ::testing::ValuesIn(testsupport::allCpuLevels()),
                         testsupport::CpuLevelName());

// --- layers ------------------------------------------------------------------------------------

struct LayerCase {
    const char* name;
    int inH, inW, inC, C, group;
    int k;
    int strideW, strideH;
    int padLeft, padRight, padTop, padBottom;
    int dilation;
    bool bias;
    int activation;  // the in-place activation after the layer: 0 none, 1 Relu, 2 BoundedRelu (cap 6), 9 HardSwish
};

const LayerCase kLayers[] = {
    {"L3", 112, 112, 16, 16, 16, 3, 2, 2, 0, 1, 0, 1, 1, true, 1},
    {"L8", 56, 56, 72, 72, 72, 3, 2, 2, 0, 1, 0, 1, 1, true, 1},
    {"L13", 28, 28, 88, 88, 88, 3, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"L20", 28, 28, 96, 96, 96, 3, 2, 2, 0, 1, 0, 1, 1, true, 9},
    {"L27", 14, 14, 240, 240, 240, 3, 1, 1, 1, 1, 1, 1, 1, true, 9},
    {"L35", 14, 14, 240, 240, 240, 3, 1, 1, 1, 1, 1, 1, 1, true, 9},
    {"L43", 14, 14, 120, 120, 120, 3, 1, 1, 1, 1, 1, 1, 1, true, 9},
    {"L50", 14, 14, 144, 144, 144, 3, 1, 1, 1, 1, 1, 1, 1, true, 9},
    {"L58", 14, 14, 288, 288, 288, 3, 2, 2, 0, 1, 0, 1, 1, true, 9},
    {"L65", 7, 7, 576, 576, 576, 3, 1, 1, 1, 1, 1, 1, 1, true, 9},
    {"L73", 7, 7, 576, 576, 576, 3, 1, 1, 1, 1, 1, 1, 1, true, 9},
    {"wide_s1_c32", 4, 60, 32, 32, 32, 3, 1, 1, 1, 1, 1, 1, 1, false, 2},
    {"c12_s1", 6, 9, 12, 12, 12, 3, 1, 1, 1, 1, 1, 1, 1, true, 2},
    {"c24_sH2", 9, 10, 24, 24, 24, 3, 1, 2, 1, 1, 1, 1, 1, true, 1},
    {"c6_relu_not_fused", 5, 9, 6, 6, 6, 3, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"padLeftWide", 3, 1, 16, 16, 16, 3, 1, 1, 3, 0, 1, 1, 1, true, 1},
    {"dilated_c16", 9, 11, 16, 16, 16, 3, 1, 1, 2, 2, 2, 2, 2, true, 1},
    {"grouped_g4", 6, 11, 32, 64, 4, 3, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"grouped_g2_dil2", 9, 12, 8, 16, 2, 3, 2, 2, 2, 1, 2, 1, 2, false, 2},
    {"grouped_g3_c12", 5, 8, 6, 12, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
};

bool fusedRounding(DwKernel k) {
    switch (k) {
        case DwKernel::Dw3x3s1Avx8:
        case DwKernel::Dw3x3s1Avx16:
        case DwKernel::DwAvx8:
        case DwKernel::DwAvx16:
        case DwKernel::GroupAvx8:
        case DwKernel::GroupAvx16:
        case DwKernel::X86Dw3x3:
        case DwKernel::X86Dw3x3S1Wide: return true;
        default: return false;
    }
}

// The activation kinds a kernel applies in its store.
bool fuses(DwKernel k, int kind) {
    if (k == DwKernel::DwGeneric || k == DwKernel::None) return false;
    if (k == DwKernel::X86Dw3x3 || k == DwKernel::X86Dw3x3S1Wide) return kind == 1;
    return kind == 1 || kind == 2 || kind == 6;
}

// A depthwise (or grouped) layer with its tensors, built from a record as the registry would.
struct DwLayer {
    explicit DwLayer(const LayerCase& c) {
        std::vector<std::string> wnames = {"w"};
        if (c.bias) wnames.push_back("b");
        Tensor& w = weights["w"];
        w.setName("w");
        w.n = c.C;
        w.h = w.w = c.k;
        w.c = c.inC / c.group;
        w.layoutId = LayoutNchw;
        plainWeights = testsupport::randomFloats((size_t)c.C * c.k * c.k * w.c, 31);
        float* nchw = w.data(LayoutNchw);
        for (int co = 0; co < c.C; ++co)
            for (int ci = 0; ci < w.c; ++ci)
                for (int y = 0; y < c.k; ++y)
                    for (int x = 0; x < c.k; ++x)
                        nchw[((co * w.c + ci) * c.k + y) * c.k + x] = plainWeights[((co * c.k + y) * c.k + x) * w.c + ci];
        if (c.bias) {
            Tensor& b = weights["b"];
            b.setName("b");
            b.n = b.h = b.w = 1;
            b.c = c.C;
            b.layoutId = LayoutNchw;
            biasValues = testsupport::randomFloats((size_t)c.C, 32);
            std::memcpy(b.data(LayoutNchw), biasValues.data(), biasValues.size() * sizeof(float));
        }
        // The network's zero bias of convolutions whose record names no bias.
        layertest::addZeroBias(weights);
        Tensor& in = blobs["in"];
        in.setName("in");
        in.n = 1;
        in.h = c.inH;
        in.w = c.inW;
        in.c = c.inC;
        inputValues = testsupport::randomFloats((size_t)c.inH * c.inW * c.inC, 33);
        std::memcpy(in.data(LayoutNhwc), inputValues.data(), inputValues.size() * sizeof(float));

        const LayerRecord record = store.make(
            "dw", "DepthwiseConv", {"in", "out"}, wnames,
            {c.k, c.k, c.padLeft, c.padRight, c.padTop, c.padBottom, c.strideW, c.strideH, c.dilation, c.dilation, c.group});
        layer.reset(new x86::DepthwiseConv(&record, &blobs, &weights));
        if (c.activation) {
            LayerRecord act = store.make("act", "Activation", {"out", "out"}, {}, {c.activation});
            layertest::setParamFloat(act, 16, 6.0f);
            activation.reset(new simd::Activation(&act, &blobs, &weights));
        }
        layer->reshape();
    }

    Tensor& out() { return blobs["out"]; }

    layertest::RecordStore store;
    TensorMap blobs, weights;
    std::unique_ptr<x86::DepthwiseConv> layer;
    std::unique_ptr<simd::Activation> activation;
    std::vector<float> plainWeights, biasValues, inputValues;
};

testsupport::ConvRefShape refShape(const LayerCase& c) {
    testsupport::ConvRefShape s;
    s.inH = c.inH;
    s.inW = c.inW;
    s.inC = c.inC;
    s.C = c.C;
    s.group = c.group;
    s.kernelH = s.kernelW = c.k;
    s.strideH = c.strideH;
    s.strideW = c.strideW;
    s.padLeft = c.padLeft;
    s.padRight = c.padRight;
    s.padTop = c.padTop;
    s.padBottom = c.padBottom;
    s.dilationH = s.dilationW = c.dilation;
    testsupport::setConvOutputSize(s);
    return s;
}

class DepthwiseLayer : public ::testing::TestWithParam<CpuLevel> {};

TEST_P(DepthwiseLayer, EveryCaseMatchesItsKernelBitForBit) {
    testsupport::ForcedCpu forced(GetParam());
    x86::RunEnv env;
    for (const LayerCase& c : kLayers) {
        SCOPED_TRACE(c.name);
        DwLayer l(c);
        simd::DwShape shape;
        ASSERT_TRUE(l.layer->dwShape(shape));
        const DwKernel kernel = simd::selectDepthwise(shape, simd::currentDwLevel());
        ASSERT_NE(kernel, DwKernel::None);
        const testsupport::ConvRefShape s = refShape(c);
        ASSERT_EQ(l.out().h, s.outH);
        ASSERT_EQ(l.out().w, s.outW);
        float* out = l.out().data(LayoutNhwc);
        const size_t outFloats = (size_t)s.outH * s.outW * c.C;
        std::fill(out, out + outFloats, std::numeric_limits<float>::quiet_NaN());

        ASSERT_TRUE(l.layer->forward(&env));

        const bool fused = c.activation && fuses(kernel, c.activation);
        if (l.activation) {
            EXPECT_EQ(l.activation->fusedByProducer, fused) << simd::dwKernelName(kernel);
        }
        testsupport::RefPostOp post;
        if (fused) {
            post.kind = c.activation;
            post.cap = 6.0f;
        }
        const std::vector<float> expected = testsupport::referenceGroupedConv(
            s, l.inputValues.data(), l.plainWeights.data(), c.bias ? l.biasValues.data() : nullptr,
            fusedRounding(kernel) ? Rounding::Fused : Rounding::MulAdd, post);
        EXPECT_EQ(0, std::memcmp(expected.data(), l.out().data(LayoutNhwc), outFloats * sizeof(float)))
            << simd::dwKernelName(kernel);
    }
}

// An input buffer that is not 32-byte aligned (attached, not from the tensor allocator): the
// x86 kernels' aligned loads would fault, so the fast path declines and the simd kernels run.
TEST_P(DepthwiseLayer, UnalignedInputLeavesTheFastPath) {
    testsupport::ForcedCpu forced(GetParam());
    const LayerCase c = {"c16", 6, 9, 16, 16, 16, 3, 1, 1, 1, 1, 1, 1, 1, true, 1};
    DwLayer l(c);
    std::vector<float> storage(l.inputValues.size() + 8);
    float* attached = storage.data();
    while ((reinterpret_cast<uintptr_t>(attached) & 31u) == 0) ++attached;
    std::memcpy(attached, l.inputValues.data(), l.inputValues.size() * sizeof(float));
    Tensor& in = l.blobs["in"];
    float* owned = in.floatData;
    in.floatData = attached;
    in.notOwned[0] = true;
    x86::RunEnv env;
    EXPECT_FALSE(l.layer->runFast());
    ASSERT_TRUE(l.layer->forward(&env));
    simd::DwShape shape;
    ASSERT_TRUE(l.layer->dwShape(shape));
    const DwKernel simdKernel = simd::selectSimdDepthwise(shape, simd::currentDwLevel().avx2Fma);
    testsupport::RefPostOp post;
    post.kind = 1;
    const testsupport::ConvRefShape s = refShape(c);
    const std::vector<float> expected = testsupport::referenceGroupedConv(
        s, l.inputValues.data(), l.plainWeights.data(), l.biasValues.data(),
        fusedRounding(simdKernel) ? Rounding::Fused : Rounding::MulAdd, post);
    EXPECT_EQ(0, std::memcmp(expected.data(), l.out().data(LayoutNhwc), expected.size() * sizeof(float)));
    in.floatData = owned;
    in.notOwned[0] = false;
}

// Layers the kernels would read out of bounds or silently skip: forward returns false, writes
// nothing and leaves the following activation to run as a layer.
TEST_P(DepthwiseLayer, UnservedLayersAreDeclined) {
    testsupport::ForcedCpu forced(GetParam());
    x86::RunEnv env;
    struct Bad {
        LayerCase c;
        int inputChannels;  // the input tensor's c after the layer was built
    } bad[] = {
        {{"depthwise, input has more channels", 5, 9, 16, 16, 16, 3, 1, 1, 1, 1, 1, 1, 1, true, 1}, 32},
        {{"depthwise, input has fewer channels", 5, 9, 16, 16, 16, 3, 1, 1, 1, 1, 1, 1, 1, true, 1}, 8},
        {{"group does not divide C", 5, 9, 10, 16, 5, 3, 1, 1, 1, 1, 1, 1, 1, true, 1}, 0},
        {{"group larger than C", 5, 9, 32, 16, 32, 3, 1, 1, 1, 1, 1, 1, 1, true, 1}, 0},
        {{"C / group not a multiple of 4", 5, 9, 12, 12, 2, 3, 1, 1, 1, 1, 1, 1, 1, true, 1}, 0},
        {{"grouped, input channels differ", 5, 9, 8, 16, 2, 3, 1, 1, 1, 1, 1, 1, 1, true, 1}, 10},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.c.name);
        DwLayer l(b.c);
        if (b.inputChannels) l.blobs["in"].c = b.inputChannels;
        float* out = l.out().data(LayoutNhwc);
        const size_t outFloats = (size_t)l.out().h * l.out().w * l.out().c;
        std::fill(out, out + outFloats, 7.0f);
        EXPECT_FALSE(l.layer->forward(&env));
        for (size_t i = 0; i < outFloats; ++i) ASSERT_EQ(out[i], 7.0f) << i;
        EXPECT_FALSE(l.activation->fusedByProducer);
    }
}

// A convolution record without a bias takes the network's 1024-float zero tensor; more channels
// than that would read past it.
TEST_P(DepthwiseLayer, BiasShorterThanTheChannelsIsDeclined) {
    testsupport::ForcedCpu forced(GetParam());
    const LayerCase c = {"c32", 3, 5, 32, 32, 32, 3, 1, 1, 1, 1, 1, 1, 1, true, 0};
    DwLayer l(c);
    l.weights["b"].c = 16;
    x86::RunEnv env;
    EXPECT_FALSE(l.layer->forward(&env));
}

INSTANTIATE_TEST_SUITE_P(Levels, DepthwiseLayer, ::testing::ValuesIn(testsupport::allCpuLevels()),
                         testsupport::CpuLevelName());

}  // namespace
