// "Concat": the copy kernels over guarded buffers for every input count they handle, then
// x86::Concat layers built from records at every forced level, and the layers the copies would
// overrun, which are declined with the output left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_concat.h"
#include "engine/run_env.h"
#include "engine/simd/concat_kernels.h"
#include "tests/engine/layer_test_support.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/grouped_conv_reference.h"

using namespace VexaMobile;
using testsupport::CpuLevel;
using testsupport::GuardedBuffer;

namespace {

std::vector<float> concatReference(const std::vector<std::vector<float>>& inputs,
                                   const std::vector<int>& channels, int pixels) {
    std::vector<float> out;
    for (int p = 0; p < pixels; ++p)
        for (size_t j = 0; j < inputs.size(); ++j)
            for (int k = 0; k < channels[j]; ++k) out.push_back(inputs[j][(size_t)p * channels[j] + k]);
    return out;
}

// "8+2+2" for a list of channel counts, to name a case in a message.
std::string channelList(const std::vector<int>& channels) {
    std::string s;
    for (size_t j = 0; j < channels.size(); ++j) s += (j ? "+" : "") + std::to_string(channels[j]);
    return s;
}

struct CopyCase {
    const char* name;
    std::vector<int> channels;
    int pixels;
};

const CopyCase kCopies[] = {
    {"8_2_2_five_pixels", {8, 2, 2}, 5},
    {"8_2_2_even", {8, 2, 2}, 6},
    {"2_2_8", {2, 2, 8}, 5},
    {"5_3", {5, 3}, 7},
    {"16_7_1", {16, 7, 1}, 3},
    {"one_input", {7}, 4},
    {"four_of_one", {1, 1, 1, 1}, 9},
    {"eight_inputs", {3, 5, 9, 17, 2, 1, 4, 8}, 5},
    {"empty_input", {0, 4}, 3},
};

using CopyFn = void (*)(const simd::ConcatArgs&);

class ConcatCopies : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ConcatCopies, MatchTheReference) {
    const CopyCase& c = GetParam();
    const int n = (int)c.channels.size();
    std::vector<std::vector<float>> inputs;
    int total = 0;
    for (int j = 0; j < n; ++j) {
        inputs.push_back(testsupport::randomFloats((size_t)c.pixels * c.channels[j], 40 + j));
        total += c.channels[j];
    }
    const std::vector<float> expected = concatReference(inputs, c.channels, c.pixels);
    std::vector<std::pair<const char*, CopyFn>> kernels = {{"concatSse", simd::concatSse}};
    if (cpu::avx(CpuInfo())) kernels.push_back({"concatAvx", simd::concatAvx});
    if (c.channels == std::vector<int>{8, 2, 2}) kernels.push_back({"concat8x2x2", x86::concat8x2x2});
    for (const auto& k : kernels) {
        std::vector<std::unique_ptr<GuardedBuffer>> guarded;
        simd::ConcatArgs a;
        a.inputs = n;
        a.pixels = c.pixels;
        for (int j = 0; j < n; ++j) {
            guarded.emplace_back(new GuardedBuffer(inputs[j].size() * sizeof(float)));
            if (!inputs[j].empty())
                std::memcpy(guarded.back()->data(), inputs[j].data(), inputs[j].size() * sizeof(float));
            a.input[j] = guarded.back()->as<float>();
            a.channels[j] = c.channels[j];
        }
        GuardedBuffer out((size_t)c.pixels * total * sizeof(float));
        a.output = out.as<float>();
        std::fill(a.output, a.output + (size_t)c.pixels * total, std::numeric_limits<float>::quiet_NaN());
        k.second(a);
        EXPECT_EQ(0, std::memcmp(expected.data(), a.output, expected.size() * sizeof(float))) << k.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConcatCopies, ::testing::ValuesIn(kCopies),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// A Concat layer over inputs of h x w pixels with the given channel counts; the inputs after
// the first get `extraRows` more rows than the output, which takes input 0's size.
struct ConcatLayer {
    ConcatLayer(const std::vector<int>& channels, int h, int w, int extraRows = 0) {
        std::vector<std::string> names;
        for (size_t j = 0; j < channels.size(); ++j) {
            const std::string name = "in" + std::to_string(j);
            names.push_back(name);
            Tensor& t = blobs[name];
            t.setName(name);
            t.n = 1;
            t.h = j == 0 ? h : h + extraRows;
            t.w = w;
            t.c = channels[j];
            values.push_back(testsupport::randomFloats((size_t)t.h * w * channels[j], 50 + (unsigned)j));
            if (!values.back().empty())
                std::memcpy(t.data(LayoutNhwc), values.back().data(), values.back().size() * sizeof(float));
        }
        // A record names at most eight tensors (seven inputs and the output); further inputs
        // are wired by hand.
        std::vector<std::string> recordNames(names.begin(), names.begin() + std::min<size_t>(names.size(), 7));
        recordNames.push_back("out");
        const LayerRecord record = store.make("cat", "Concat", recordNames);
        layer.reset(new x86::Concat(&record, &blobs, &weights));
        for (size_t j = recordNames.size() - 1; j < names.size(); ++j) {
            Tensor* t = &blobs[names[j]];
            layer->inputs.push_back(t);
            t->addConsumer(layer.get());
        }
        layer->reshape();
    }
    Tensor& out() { return blobs["out"]; }
    float* fillOutput(float v) {
        float* p = out().data(LayoutNhwc);
        std::fill(p, p + out().elementCount(), v);
        return p;
    }

    layertest::RecordStore store;
    TensorMap blobs, weights;
    std::unique_ptr<x86::Concat> layer;
    std::vector<std::vector<float>> values;
};

class ConcatLayerTest : public ::testing::TestWithParam<CpuLevel> {};

// 8 + 2 + k with k other than 2 is not the fixed copy's shape. Inputs holding more pixels than
// the output are read from their start, one output's worth of pixels.
TEST_P(ConcatLayerTest, ConcatenatesChannels) {
    testsupport::ForcedCpu forced(GetParam());
    x86::RunEnv env;
    const std::vector<std::vector<int>> lists = {{8, 2, 2}, {8, 2, 1}, {8, 2, 4}, {2, 2, 8}, {5, 3}, {7},
                                                 {1, 1, 1, 1}, {3, 5, 9, 17, 2, 1, 4, 8}};
    for (const auto& channels : lists) {
        for (int extraRows : {0, 2}) {
            ConcatLayer l(channels, 3, 5, extraRows);
            l.fillOutput(std::numeric_limits<float>::quiet_NaN());
            ASSERT_TRUE(l.layer->forward(&env)) << channelList(channels) << ", " << extraRows << " extra rows";
            const std::vector<float> expected = concatReference(l.values, channels, 15);
            ASSERT_EQ((size_t)l.out().elementCount(), expected.size());
            EXPECT_EQ(0, std::memcmp(expected.data(), l.out().data(LayoutNhwc), expected.size() * sizeof(float)))
                << channelList(channels) << ", " << extraRows << " extra rows";
        }
    }
}

// More inputs than the copy can hold, an input smaller than the output, an output whose channel
// count is not the sum: the copy would run out of bounds, so forward returns false and writes
// nothing.
TEST_P(ConcatLayerTest, DeclinesWhatTheCopyWouldOverrun) {
    testsupport::ForcedCpu forced(GetParam());
    x86::RunEnv env;
    {
        ConcatLayer l({1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 3);
        float* out = l.fillOutput(7.0f);
        EXPECT_FALSE(l.layer->forward(&env)) << "nine inputs";
        for (int64_t i = 0; i < l.out().elementCount(); ++i) ASSERT_EQ(out[i], 7.0f);
    }
    for (const std::vector<int>& channels : {std::vector<int>{8, 2, 2}, std::vector<int>{5, 3}, std::vector<int>{4}}) {
        ConcatLayer l(channels, 4, 4);
        Tensor& last = l.blobs["in" + std::to_string(channels.size() - 1)];
        last.h = 3;  // 12 pixels for an output of 16
        float* out = l.fillOutput(7.0f);
        EXPECT_FALSE(l.layer->forward(&env)) << channels.size() << " inputs, one of them short";
        for (int64_t i = 0; i < l.out().elementCount(); ++i) ASSERT_EQ(out[i], 7.0f);
    }
    {
        ConcatLayer l({5, 3}, 2, 2);
        l.out().c = 6;  // not reshaped to the sum of 8
        EXPECT_FALSE(l.layer->forward(&env)) << "output channels";
    }
}

TEST_P(ConcatLayerTest, NoInputsLeavesTheOutput) {
    testsupport::ForcedCpu forced(GetParam());
    ConcatLayer l({}, 1, 1);
    Tensor& out = l.out();
    out.n = out.h = out.w = 1;
    out.c = 4;
    float* p = l.fillOutput(3.0f);
    x86::RunEnv env;
    EXPECT_TRUE(l.layer->forward(&env));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Levels, ConcatLayerTest, ::testing::ValuesIn(testsupport::allCpuLevels()),
                         testsupport::CpuLevelName());

}  // namespace
