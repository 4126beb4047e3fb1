// Every grouped convolution kernel against the order-exact scalar reference over a table of
// shapes: group counts from 1 (an ordinary convolution) up, channel counts per group that pick
// each member, both dilations, strides 1 and 2, asymmetric pads, widths that make every split of
// a row occur, rows whose kernel rows all fall outside the input. Interior and border columns
// must agree with the reference bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/cpu_info.h"
#include "engine/simd/grouped_conv_kernels.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/conv_kernel_support.h"
#include "tests/support/grouped_conv_reference.h"

using namespace VexaMobile;
using testsupport::ConvRefShape;
using testsupport::GuardedBuffer;
using testsupport::GuardedCopy;
using testsupport::Rounding;

namespace {

// Rows of kCases fill this struct by position, so the field order here and the column order there
// must change together. The test divides both inC and C by group, so each has to be a multiple of
// it.
struct GroupCase {
    const char* name;
    int inH, inW, inC, C, group;
    int kernelH, kernelW;
    int strideH, strideW;
    int padLeft, padRight, padTop, padBottom;
    int dilationH, dilationW;
    bool bias;
    int post;  // 0, 1, 2 (cap 0.5), 6 (alpha 0.1)
};

// C / group decides which kernels a row reaches: g3_in6_c12 gives 12 / 3 = 4 and runs only the
// block of 4, g2_in16_c48_dil2 gives 24 and runs blocks 4 and 8, g4_in32_c64 gives 16 and runs all
// three sizes. In rowsOutside, padTop 4 puts the first output row's kernel over input rows -4 to
// -2, so it touches no input.
const GroupCase kCases[] = {
    {"g2_in8_c16_w10", 4, 10, 8, 16, 2, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"g1_in3_c16_s2", 9, 15, 3, 16, 1, 3, 3, 2, 2, 0, 1, 0, 1, 1, 1, true, 2},
    {"g1_in5_c32_w9", 5, 9, 5, 32, 1, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, false, 0},
    {"g4_in32_c64", 6, 11, 32, 64, 4, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, true, 6},
    {"g3_in6_c12", 5, 8, 6, 12, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"g3_in9_c24_s2", 7, 13, 9, 24, 3, 3, 3, 2, 2, 1, 2, 2, 0, 1, 1, true, 0},
    {"g2_in16_c48_dil2", 9, 12, 16, 48, 2, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2, true, 2},
    {"g2_in4_c16_dilW2_s2", 6, 17, 4, 16, 2, 3, 3, 2, 2, 1, 3, 1, 1, 1, 2, true, 6},
    {"dilH2_padTop2", 7, 9, 8, 8, 1, 3, 3, 1, 1, 1, 1, 2, 2, 2, 1, true, 0},
    {"rowsOutside", 3, 9, 8, 16, 2, 3, 3, 1, 1, 1, 1, 4, 0, 1, 1, true, 2},
    {"padLeftWide", 2, 1, 8, 16, 2, 3, 3, 1, 1, 3, 0, 1, 1, 1, 1, true, 1},
    {"w6", 3, 6, 8, 32, 4, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"w7_noBias", 3, 7, 8, 32, 4, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, false, 1},
    {"w1", 3, 1, 8, 16, 1, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"k5x3_s2", 9, 14, 12, 32, 2, 5, 3, 2, 1, 1, 1, 2, 2, 1, 1, true, 6},
    {"k1x1_g2", 4, 7, 6, 16, 2, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, true, 1},
};

struct Kernel {
    const char* name;
    void (*fn)(const simd::DwConvArgs&);
    // Sets the weight packing as well as the divisibility check on output channels per group.
    int block;
    // A fused multiply-add rounds once, a separate multiply and add twice, so the reference must
    // round the same way for the bits to match.
    Rounding rounding;
    bool needsAvx2;
    void (*blockedTwin)(const simd::ConvArgs&);  // the dilated blocked convolution of the same B
};

const Kernel kKernels[] = {
    {"groupConvSse4", simd::groupConvSse4, 4, Rounding::MulAdd, false, simd::convDilatedSse4},
    {"groupConvSse8", simd::groupConvSse8, 8, Rounding::MulAdd, false, simd::convDilatedSse8},
    {"groupConvAvx8", simd::avx2::groupConvAvx8, 8, Rounding::Fused, true, simd::avx2::convDilatedAvx8},
    {"groupConvAvx16", simd::avx2::groupConvAvx16, 16, Rounding::Fused, true, simd::avx2::convDilatedAvx16},
};

class GroupedConvKernels : public ::testing::TestWithParam<GroupCase> {};

// Each kernel that fits the shape runs on guarded copies of the same data, and its output is
// compared with a reference computed for its rounding.
TEST_P(GroupedConvKernels, MatchReferenceBitForBit) {
    const GroupCase& c = GetParam();
    ConvRefShape s;
    s.inH = c.inH;
    s.inW = c.inW;
    s.inC = c.inC;
    s.C = c.C;
    s.group = c.group;
    s.kernelH = c.kernelH;
    s.kernelW = c.kernelW;
    s.strideH = c.strideH;
    s.strideW = c.strideW;
    s.padLeft = c.padLeft;
    s.padRight = c.padRight;
    s.padTop = c.padTop;
    s.padBottom = c.padBottom;
    s.dilationH = c.dilationH;
    s.dilationW = c.dilationW;
    testsupport::setConvOutputSize(s);
    // Stops before the sizes are cast to size_t, where a negative one would become a huge
    // allocation.
    ASSERT_GT(s.outH, 0);
    ASSERT_GT(s.outW, 0);
    const int gIn = c.inC / c.group, gOut = c.C / c.group;
    const std::vector<float> input = testsupport::randomFloats((size_t)c.inH * c.inW * c.inC, 21);
    // A filter sees only its own group's inputs, hence gIn rather than inC: g2_in8_c16_w10 needs
    // 16 * 3 * 3 * 4 = 576 weights.
    const std::vector<float> plain =
        testsupport::randomFloats((size_t)c.C * c.kernelH * c.kernelW * gIn, 22);
    const std::vector<float> bias = testsupport::randomFloats((size_t)c.C, 23);
    const size_t outFloats = (size_t)s.outH * s.outW * c.C;
    testsupport::RefPostOp post;
    post.kind = c.post;
    post.cap = 0.5f;
    post.alpha = 0.1f;

    int ran = 0;
    for (const Kernel& k : kKernels) {
        if (gOut % k.block != 0) continue;
        // Without AVX2 and FMA these entries are skipped, not failed; the SSE ones still run.
        if (k.needsAvx2 && !cpu::avx2Fma(CpuInfo())) continue;
        const std::vector<float> expected = testsupport::referenceGroupedConv(
            s, input.data(), plain.data(), c.bias ? bias.data() : nullptr, k.rounding, post);
        const std::vector<float> packed =
            testsupport::packBlockedWeights(plain, c.C, c.kernelH, c.kernelW, gIn, k.block);
        // Running with the guard on either side covers accesses past the end as well as ahead of
        // the start.
        for (GuardedBuffer::Guard g : {GuardedBuffer::Guard::After, GuardedBuffer::Guard::Before}) {
            GuardedCopy in(input, g), w(packed, g), bs(bias, g);
            // Prefilled with NaN so that an element the kernel never writes cannot match the
            // reference.
            GuardedCopy out(std::vector<float>(outFloats, std::numeric_limits<float>::quiet_NaN()), g);
            simd::DwConvArgs a =
                testsupport::dwConvArgs(s, in.data(), out.data(), w.data(), c.bias ? bs.data() : nullptr, post);
            // The split must be in place before the kernel is called.
            a.split = simd::splitRow(c.padLeft, c.padRight, c.strideW, s.outW, 4);
            k.fn(a);
            if (c.group == 1) {
                // One group: the same bits as the dilated blocked convolution.
                std::vector<float> twin(outFloats, std::numeric_limits<float>::quiet_NaN());
                // Only the output is redirected, which keeps the grouped result intact for the
                // reference check below.
                simd::ConvArgs b = a;
                b.output = twin.data();
                k.blockedTwin(b);
                EXPECT_EQ(0, std::memcmp(twin.data(), out.data(), outFloats * sizeof(float))) << k.name;
            }
            // Leaves the whole test at the first mismatch, skipping the remaining guards and
            // kernels.
            if (!testsupport::sameBits(k.name, out.data(), expected, s)) return;
        }
        ++ran;
    }
    // Keeps a row from passing untested: 6 output channels per group, for example, would fit no
    // block.
    EXPECT_GT(ran, 0);
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, which
// binds the name column of kCases.
INSTANTIATE_TEST_SUITE_P(Table, GroupedConvKernels, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

}  // namespace
