// simd::Conv built from a layer record like the network builds it (weights stored in the
// (n, c, h, w) order, packed by the tensor on the first forward), run at every forced processor
// level: the output equals the double-precision reference within its error bound, the fused
// activation is taken exactly when the chosen kernel fuses and the kind is 1, 2 or 6, the
// first-layer kernels read byte input, and shapes whose former kernels read or wrote out of
// bounds run on an input and an output that end at an inaccessible page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core_layers.h"
#include "engine/numeric.h"
#include "engine/run_env.h"
#include "engine/simd/activation.h"
#include "engine/simd/conv.h"
#include "tests/engine/layer_test_support.h"
#include "tests/support/conv_kernel_support.h"
#include "tests/support/conv_reference.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/grouped_conv_reference.h"
#include "tests/support/guarded_buffer.h"

using namespace VexaMobile;
using simd::ConvKernel;
using testsupport::ConvGeometry;
using testsupport::convGeometry;
using testsupport::CpuLevel;
using testsupport::GuardedBuffer;

namespace {

float* ownedCopy(const std::vector<float>& v) {
    float* p = static_cast<float*>(alignedCalloc(v.size() * sizeof(float), 64, -1));
    std::memcpy(p, v.data(), v.size() * sizeof(float));
    return p;
}

// One convolution layer with its tensors, optionally followed by in-place activations.
class ConvLayer {
public:
    ConvLayer(const ConvGeometry& g, bool withBias, unsigned seed) : g_(g) {
        input_ = testsupport::randomFloats(g.inputCount(), seed);
        weightsPlain_ = testsupport::randomFloats(g.weightCount(), seed + 1);
        if (withBias) bias_ = testsupport::randomFloats(g.C, seed + 2);

        Tensor& w = weights_["w"];
        w.n = g.C, w.h = g.kernelH, w.w = g.kernelW, w.c = g.inC;
        w.layoutId = LayoutNchw;
        w.floatData = ownedCopy(testsupport::convWeightsToNchw(weightsPlain_, g));
        if (withBias) {
            Tensor& b = weights_["b"];
            b.n = b.h = b.w = 1, b.c = g.C;
            b.floatData = ownedCopy(bias_);
        } else {
            // Without a bias tensor the layer takes the network's shared zero bias.
            layertest::addZeroBias(weights_);
        }
        Tensor& in = blobs_["in"];
        in.n = 1, in.h = g.inH, in.w = g.inW, in.c = g.inC;
        inBuf_.reset(new GuardedBuffer(g.inputCount() * sizeof(float)));
        std::memcpy(inBuf_->data(), input_.data(), g.inputCount() * sizeof(float));
        in.floatData = inBuf_->as<float>();
        in.notOwned[0] = true;

        record_ = LayerRecord{};
        record_.name = "conv";
        record_.type = "Conv";
        const int32_t p[10] = {g.kernelW, g.kernelH, g.padLeft, g.padRight, g.padTop,
                               g.padBottom, g.strideW, g.strideH, g.dilationW, g.dilationH};
        std::memcpy(record_.params, p, sizeof(p));
        record_.tensorNames[0] = "in";
        record_.tensorNames[1] = "out";
        record_.weightNames[0] = "w";
        record_.weightNames[1] = withBias ? "b" : nullptr;
        conv_.reset(new simd::Conv(&record_, &blobs_, &weights_));
    }

    // An in-place activation on the output, appended to the convolution's fused list.
    simd::Activation* addActivation(int kind, float param) {
        records_.emplace_back(new LayerRecord{});
        LayerRecord& r = *records_.back();
        r.name = "act";
        r.type = "Activation";
        r.params[0] = kind;
        std::memcpy(&r.params[16], &param, sizeof(float));
        r.tensorNames[0] = "out";
        r.tensorNames[1] = "out";
        activations_.emplace_back(new simd::Activation(&r, &blobs_, &weights_));
        return activations_.back().get();
    }

    // Prepares the layer, gives it a guarded output pre-filled with NaN and runs its forward.
    bool run() {
        EXPECT_TRUE(conv_->prepare(&env_));
        Tensor& out = blobs_["out"];
        EXPECT_EQ(out.h, g_.outH());
        EXPECT_EQ(out.w, g_.outW());
        EXPECT_EQ(out.c, g_.C);
        outBuf_.reset(new GuardedBuffer(g_.outputCount() * sizeof(float)));
        float* o = outBuf_->as<float>();
        std::fill(o, o + g_.outputCount(), std::numeric_limits<float>::quiet_NaN());
        out.floatData = o;
        out.notOwned[0] = true;
        return conv_->forward(&env_);
    }

    std::vector<float> output() const {
        const float* o = outBuf_->as<float>();
        return std::vector<float>(o, o + g_.outputCount());
    }

    ConvKernel chosen() const {
        simd::ConvShape s;
        EXPECT_TRUE(conv_->convShape(s));
        return simd::selectConvKernel(s, simd::convIsaForProcessor());
    }

    testsupport::ConvReferenceResult reference() const {
        return testsupport::convReferenceDouble(g_, input_.data(), weightsPlain_.data(),
                                                bias_.empty() ? nullptr : bias_.data());
    }

    const std::vector<float>& input() const { return input_; }
    Tensor& inputTensor() { return blobs_["in"]; }
    Tensor& weightTensor() { return weights_["w"]; }
    Tensor& biasTensor() { return *conv_->bias; }
    simd::Conv& conv() { return *conv_; }

private:
    ConvGeometry g_;
    std::vector<float> input_, weightsPlain_, bias_;
    TensorMap blobs_, weights_;
    LayerRecord record_;
    std::vector<std::unique_ptr<LayerRecord>> records_;
    std::unique_ptr<simd::Conv> conv_;
    std::vector<std::unique_ptr<simd::Activation>> activations_;
    std::unique_ptr<GuardedBuffer> inBuf_, outBuf_;
    x86::RunEnv env_;
};

bool kernelFuses(ConvKernel k) {
    return k != ConvKernel::convReference && k != ConvKernel::convSingleOutSse &&
           k != ConvKernel::convSingleOutAvx;
}

struct LayerCase {
    const char* name;
    ConvGeometry g;
    bool bias;
    int kind;  // activation kind of the in-place activation, 0 for none
    float param;
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

const LayerCase kLayerCases[] = {
    // The embedded model's first convolution and pointwise convolutions that reach this forward.
    {"model_L0", convGeometry(224, 224, 3, 16, 3, 3, 2, 2, 0, 1, 0, 1), true, 1, 0.0f},
    {"model_L23_c40", convGeometry(14, 14, 96, 40, 1, 1, 1, 1, 0, 0, 0, 0), true, 0, 0.0f},
    {"model_L11_c88", convGeometry(28, 28, 24, 88, 1, 1, 1, 1, 0, 0, 0, 0), true, 1, 0.0f},
    {"model_L62_c576", convGeometry(7, 7, 96, 576, 1, 1, 1, 1, 0, 0, 0, 0), true, 2, 6.0f},
    // Pointwise geometry with pads: the output is larger than the input.
    {"pw_pads_c16", convGeometry(6, 7, 8, 16, 1, 1, 1, 1, 1, 2, 1, 0), true, 1, 0.0f},
    {"pw_pads_c20", convGeometry(5, 5, 3, 20, 1, 1, 1, 1, 0, 1, 0, 1), true, 6, 0.1f},
    {"pw_pads_c5", convGeometry(5, 6, 3, 5, 1, 1, 1, 1, 1, 1, 1, 1), false, 2, 0.5f},
    // First-layer geometry inside and outside the first-layer kernels' limits.
    {"fl_16_cin3_c16", convGeometry(16, 16, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1), true, 6, 0.1f},
    {"fl_16_cin1_c12", convGeometry(16, 16, 1, 12, 3, 3, 2, 2, 1, 1, 1, 1), true, 2, 0.5f},
    {"fl_odd_15_cin3_c16", convGeometry(15, 15, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1), true, 1, 0.0f},
    {"fl_narrow_cin3_c8", convGeometry(6, 6, 3, 8, 3, 3, 2, 2, 1, 1, 1, 1), true, 1, 0.0f},
    {"fl_cin3_c6", convGeometry(12, 12, 3, 6, 3, 3, 2, 2, 1, 1, 1, 1), true, 6, 0.1f},
    {"fl_cin1_c1", convGeometry(12, 12, 1, 1, 3, 3, 2, 2, 1, 1, 1, 1), true, 1, 0.0f},
    // Two and three output channels, and a left pad wider than the row.
    {"c2_k3", convGeometry(5, 7, 3, 2, 3, 3, 1, 1, 1, 1, 1, 1), true, 1, 0.0f},
    {"c3_k3_s2", convGeometry(7, 9, 4, 3, 3, 3, 2, 2, 1, 0, 1, 0), true, 2, 0.5f},
    {"padLeftWide_c1", convGeometry(2, 2, 3, 1, 1, 7, 1, 1, 6, 0, 0, 0), true, 0, 0.0f},
    {"padLeftWide_c8", convGeometry(2, 2, 3, 8, 1, 7, 1, 1, 6, 0, 0, 0), true, 2, 0.5f},
    // Dilated, one-output and general layers.
    {"d2_c12", convGeometry(8, 11, 3, 12, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), true, 1, 0.0f},
    {"d2_c6", convGeometry(8, 10, 3, 6, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), true, 1, 0.0f},
    {"d2_c16", convGeometry(9, 13, 5, 16, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), false, 6, 0.1f},
    {"c1_cin8", convGeometry(9, 11, 8, 1, 3, 3, 1, 1, 1, 1, 1, 1), true, 1, 0.0f},
    {"k5_c12", convGeometry(9, 13, 4, 12, 5, 5, 1, 1, 2, 2, 2, 2), true, 2, 0.5f},
    {"k7_s3_c20", convGeometry(16, 19, 3, 20, 7, 7, 3, 3, 3, 1, 2, 0), true, 6, 0.1f},
    {"k3_c32_sigmoid", convGeometry(6, 9, 4, 32, 3, 3, 1, 1, 1, 1, 1, 1), true, 5, 0.0f},
    {"k3_c16_hardswish", convGeometry(6, 9, 4, 16, 3, 3, 1, 1, 1, 1, 1, 1), true, 9, 0.0f},
};

class ConvLayerTest : public ::testing::TestWithParam<std::tuple<LayerCase, CpuLevel>> {};

TEST_P(ConvLayerTest, ForwardMatchesReferenceAndFusesWhereTheKernelDoes) {
    const LayerCase& c = std::get<0>(GetParam());
    testsupport::ForcedCpu forced(std::get<1>(GetParam()));
    ConvLayer layer(c.g, c.bias, 101u + (unsigned)c.g.C);
    simd::Activation* act = c.kind ? layer.addActivation(c.kind, c.param) : nullptr;
    ASSERT_TRUE(layer.run());
    const ConvKernel k = layer.chosen();
    SCOPED_TRACE(simd::convKernelName(k));
    const bool fused = act && kernelFuses(k) && (c.kind == 1 || c.kind == 2 || c.kind == 6);
    if (act) {
        EXPECT_EQ(act->fusedByProducer, fused);
    }
    const std::vector<float> got = layer.output();
    const testsupport::ConvReferenceResult ref = layer.reference();
    int misses = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const double want = testsupport::convActivationDouble(fused ? c.kind : 0, ref.value[i], c.param, c.param);
        const double bound = testsupport::convErrorBound(ref.magnitude[i], ref.terms);
        if (!(std::fabs(got[i] - want) <= bound) && misses++ < 5)
            ADD_FAILURE() << "at " << i << ": got " << got[i] << " want " << want << " bound " << bound;
    }
    EXPECT_EQ(misses, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ConvLayer, ConvLayerTest,
    ::testing::Combine(::testing::ValuesIn(kLayerCases), ::testing::ValuesIn(testsupport::allCpuLevels())),
    [](const ::testing::TestParamInfo<std::tuple<LayerCase, CpuLevel>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + testsupport::cpuLevelName(std::get<1>(info.param));
    });

// Only the first fused activation is looked at: a Sigmoid first hides a Relu behind it. An
// empty list marks nothing and stores the raw sums.
TEST(ConvLayerFusion, OnlyTheFirstFusedActivationCounts) {
    for (CpuLevel level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;  // its kernels would not execute here
        testsupport::ForcedCpu forced(level);
        const ConvGeometry g = convGeometry(5, 9, 3, 16, 3, 3, 1, 1, 1, 1, 1, 1);
        ConvLayer plain(g, true, 7);
        ASSERT_TRUE(plain.run());
        ConvLayer layer(g, true, 7);
        simd::Activation* sigmoid = layer.addActivation(ActivationSigmoid, 0.0f);
        simd::Activation* relu = layer.addActivation(ActivationRelu, 0.0f);
        ASSERT_EQ(layer.conv().fusedActivations.size(), 2u);
        ASSERT_TRUE(layer.run());
        EXPECT_FALSE(sigmoid->fusedByProducer);
        EXPECT_FALSE(relu->fusedByProducer);
        const std::vector<float> a = plain.output(), b = layer.output();
        for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
        bool anyNegative = false;
        for (float v : b) anyNegative |= v < 0.0f;
        EXPECT_TRUE(anyNegative);
    }
}

struct NamedShape {
    const char* name;
    ConvGeometry g;
};

// The fused forms of kinds 1, 2 and 6 applied to a stored sum x (cap and alpha are p). Exact in
// both kernel sets: one of max(x, 0) and min(x, 0) is zero, so kind 6 rounds once either way.
float fusedForm(int kind, float x, float p) {
    const float pos = x > 0.0f ? x : 0.0f;
    const float neg = x < 0.0f ? x : 0.0f;
    if (kind == ActivationBoundedRelu) return pos < p ? pos : p;
    if (kind == ActivationLeakyRelu) return pos + p * neg;
    return pos;
}

// Every kernel family that fuses takes kinds 1, 2 and 6 and no other kind: the activation is
// marked exactly for these and the stored values are the plain sums through its formula; every
// other kind (3 PRelu, 4 Tanh, 5 Sigmoid, 7 Swish, 8 HardSigmoid, 9 HardSwish) is left to run as
// a layer over the plain sums, bit for bit.
TEST(ConvLayerFusion, OnlyKindsOneTwoAndSixAreFused) {
    const NamedShape shapes[] = {
        {"pointwise C20", convGeometry(5, 6, 8, 20, 1, 1, 1, 1, 0, 0, 0, 0)},
        {"pointwise C4", convGeometry(5, 6, 8, 4, 1, 1, 1, 1, 0, 0, 0, 0)},
        {"first layer 3 channels C16", convGeometry(16, 16, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1)},
        {"first layer 1 channel C12", convGeometry(16, 16, 1, 12, 3, 3, 2, 2, 1, 1, 1, 1)},
        {"3x3 C16", convGeometry(5, 9, 3, 16, 3, 3, 1, 1, 1, 1, 1, 1)},
        {"3x3 C12", convGeometry(5, 9, 3, 12, 3, 3, 1, 1, 1, 1, 1, 1)},
        {"dilated C16", convGeometry(9, 13, 5, 16, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2)},
        {"dilated C12", convGeometry(8, 11, 3, 12, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2)},
    };
    const float p = 0.3f;  // cap and alpha
    for (CpuLevel level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;  // its kernels would not execute here
        testsupport::ForcedCpu forced(level);
        for (const NamedShape& sh : shapes) {
            ConvLayer plain(sh.g, true, 11);
            ASSERT_TRUE(plain.run());
            const std::vector<float> sums = plain.output();
            ASSERT_TRUE(kernelFuses(plain.chosen()));
            for (int kind = ActivationRelu; kind <= ActivationHardSwish; ++kind) {
                SCOPED_TRACE(std::string(sh.name) + ", kind " + std::to_string(kind) + " at " +
                             testsupport::cpuLevelName(level) + ", " + simd::convKernelName(plain.chosen()));
                ConvLayer layer(sh.g, true, 11);
                simd::Activation* act = layer.addActivation(kind, p);
                ASSERT_TRUE(layer.run());
                const bool fused = kind == ActivationRelu || kind == ActivationBoundedRelu || kind == ActivationLeakyRelu;
                EXPECT_EQ(act->fusedByProducer, fused);
                const std::vector<float> got = layer.output();
                for (size_t i = 0; i < got.size(); ++i) {
                    const float want = fused ? fusedForm(kind, sums[i], p) : sums[i];
                    ASSERT_EQ(std::memcmp(&got[i], &want, sizeof want), 0) << i << ": " << got[i] << " vs " << want;
                }
            }
        }
    }
}

// The first-layer kernels read the input's byte slot when its float slot is empty, with the
// tensor's first mean and scale; the result equals the float input normalised the same way.
TEST(ConvLayerFirstLayer, ByteInputEqualsNormalisedFloatInput) {
    const ConvGeometry g = convGeometry(16, 20, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1);
    float scale;
    const uint32_t scaleBits = 0x3C008081u;
    std::memcpy(&scale, &scaleBits, 4);
    std::vector<uint8_t> bytes(g.inputCount());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)((i * 53 + 7) % 256);
    std::vector<float> normalised(bytes.size());
    normalizeU8(bytes.data(), normalised.data(), bytes.size(), 127.5f, scale);
    for (CpuLevel level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;  // its kernels would not execute here
        testsupport::ForcedCpu forced(level);
        ConvLayer viaBytes(g, true, 3);
        testsupport::useByteInput(viaBytes.inputTensor(), g, bytes.data(), 127.5f, scale);
        ASSERT_TRUE(viaBytes.run());
        const ConvKernel k = viaBytes.chosen();
        EXPECT_TRUE(k == ConvKernel::conv3x3s2C3Sse || k == ConvKernel::conv3x3s2C3Avx)
            << simd::convKernelName(k);

        ConvLayer viaFloats(g, true, 3);
        std::memcpy(viaFloats.inputTensor().floatData, normalised.data(), normalised.size() * sizeof(float));
        ASSERT_TRUE(viaFloats.run());
        const std::vector<float> a = viaBytes.output(), b = viaFloats.output();
        for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << testsupport::cpuLevelName(level) << " at " << i;
    }
}

// A first-layer kernel with neither float nor byte input fails and leaves the output alone;
// a weight tensor that cannot give the kernel's order makes the forward fail, not crash.
TEST(ConvLayerFailures, MissingDataFails) {
    for (CpuLevel level : testsupport::allCpuLevels()) {
        testsupport::ForcedCpu forced(level);
        {
            ConvLayer layer(convGeometry(16, 16, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1), true, 3);
            layer.inputTensor().floatData = nullptr;
            layer.inputTensor().notOwned[0] = false;
            EXPECT_FALSE(layer.run());
            for (float v : layer.output()) ASSERT_TRUE(std::isnan(v));
        }
        {
            ConvLayer layer(convGeometry(5, 9, 3, 16, 3, 3, 1, 1, 1, 1, 1, 1), true, 3);
            ASSERT_NE(layer.weightTensor().data(LayoutBlock32), nullptr);  // another kernel's order
            EXPECT_FALSE(layer.run());
            for (float v : layer.output()) ASSERT_TRUE(std::isnan(v));
        }
    }
}

// Only the first-layer kernels read bytes. A layer that any other kernel computes, given an input
// of bytes alone, fails: nothing is written, its fused Relu is not marked and the input's float
// slot stays empty (no zero buffer is computed over in place of the bytes).
TEST(ConvLayerFailures, ByteInputOutsideTheFirstLayerKernelsFails) {
    const NamedShape cases[] = {
        {"stem geometry, padLeft 0", convGeometry(16, 16, 3, 16, 3, 3, 2, 2, 0, 1, 0, 1)},
        {"first-layer geometry, odd input", convGeometry(15, 15, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1)},
        {"first-layer geometry, 2 input channels", convGeometry(16, 16, 2, 16, 3, 3, 2, 2, 1, 1, 1, 1)},
        {"pointwise", convGeometry(6, 7, 8, 16, 1, 1, 1, 1, 0, 0, 0, 0)},
        {"3x3 C12", convGeometry(5, 9, 3, 12, 3, 3, 1, 1, 1, 1, 1, 1)},
        {"dilated", convGeometry(8, 11, 3, 12, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2)},
        {"one output channel", convGeometry(9, 11, 8, 1, 3, 3, 1, 1, 1, 1, 1, 1)},
        {"two output channels", convGeometry(5, 7, 3, 2, 3, 3, 1, 1, 1, 1, 1, 1)},
    };
    for (CpuLevel level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;  // a wrongly taken kernel would run
        testsupport::ForcedCpu forced(level);
        for (const NamedShape& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + testsupport::cpuLevelName(level));
            std::vector<uint8_t> bytes(c.g.inputCount(), 200);
            ConvLayer layer(c.g, true, 5);
            testsupport::useByteInput(layer.inputTensor(), c.g, bytes.data(), 127.5f, 0.0078431377f);
            simd::Activation* relu = layer.addActivation(ActivationRelu, 0.0f);
            EXPECT_FALSE(layer.run()) << simd::convKernelName(layer.chosen());
            for (float v : layer.output()) ASSERT_TRUE(std::isnan(v));
            EXPECT_FALSE(relu->fusedByProducer);
            EXPECT_EQ(layer.inputTensor().floatData, nullptr);
        }
    }
}

// Tensors the kernels would read past are declined before anything is fetched or marked: more
// output channels than the shared zero bias holds (1024) without a bias tensor, a bias shorter
// than C, and weight tensors whose dims are not (C, kernelH, kernelW, inC).
TEST(ConvLayerFailures, TensorsTheKernelsWouldOverrunAreDeclined) {
    enum Fault { NoBiasPast1024, ShortBias, WeightsOfOtherInputChannels, WeightsOfTransposedKernel };
    struct Case {
        const char* name;
        ConvGeometry g;
        bool bias;
        Fault fault;
    };
    const Case cases[] = {
        {"1040 channels, zero bias", convGeometry(2, 3, 4, 1040, 1, 1, 1, 1, 0, 0, 0, 0), false, NoBiasPast1024},
        {"1032 channels 3x3, zero bias", convGeometry(3, 3, 2, 1032, 3, 3, 1, 1, 1, 1, 1, 1), false, NoBiasPast1024},
        {"bias of C - 1", convGeometry(5, 6, 3, 16, 3, 3, 1, 1, 1, 1, 1, 1), true, ShortBias},
        {"weights of 2 x inC", convGeometry(5, 6, 3, 16, 3, 3, 1, 1, 1, 1, 1, 1), true, WeightsOfOtherInputChannels},
        {"weights 1x3 for a 3x1 kernel", convGeometry(6, 6, 4, 8, 3, 1, 1, 1, 1, 1, 0, 0), true, WeightsOfTransposedKernel},
    };
    for (CpuLevel level : testsupport::allCpuLevels()) {
        testsupport::ForcedCpu forced(level);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + testsupport::cpuLevelName(level));
            ConvLayer layer(c.g, c.bias, 5);
            simd::Activation* relu = layer.addActivation(ActivationRelu, 0.0f);
            switch (c.fault) {
                case NoBiasPast1024: ASSERT_EQ(layer.biasTensor().elementCount(), kDummyZeroTensorChannels); break;
                case ShortBias: layer.biasTensor().c = c.g.C - 1; break;
                case WeightsOfOtherInputChannels: layer.weightTensor().c = 2 * c.g.inC; break;
                case WeightsOfTransposedKernel: std::swap(layer.weightTensor().h, layer.weightTensor().w); break;
            }
            EXPECT_FALSE(layer.run());
            for (float v : layer.output()) ASSERT_TRUE(std::isnan(v));
            EXPECT_FALSE(relu->fusedByProducer);
        }
    }
}

}  // namespace
