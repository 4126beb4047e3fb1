// Every depthwise kernel against the order-exact scalar reference over a table of shapes: the
// embedded model's eleven depthwise layers, strides 1 and 2 (and 3), asymmetric pads, widths that
// make every split of a row occur (no interior, interiors leaving 0 ... 3 columns, a left pad
// wider than the row), rows whose kernel rows all fall outside the input, and channel counts that
// pick each member. Interior and border columns must agree with the reference bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_depthwise_conv_64_asm.h"
#include "engine/simd/depthwise_kernels.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/conv_kernel_support.h"
#include "tests/support/grouped_conv_reference.h"

using namespace VexaMobile;
using testsupport::ConvRefShape;
using testsupport::GuardedBuffer;
using testsupport::GuardedCopy;
using testsupport::Rounding;

namespace {

struct DwCase {
    const char* name;
    int inH, inW, C;
    int kernelH, kernelW;
    int strideH, strideW;
    int padLeft, padRight, padTop, padBottom;
    int dilation;
    bool bias;
    int post;  // activation kind: 0, 1, 2 (cap 0.5), 6 (alpha 0.1)
};

const DwCase kCases[] = {
    // The embedded model's depthwise layers.
    {"L3_112x16_s2", 112, 112, 16, 3, 3, 2, 2, 0, 1, 0, 1, 1, true, 1},
    {"L8_56x72_s2", 56, 56, 72, 3, 3, 2, 2, 0, 1, 0, 1, 1, true, 1},
    {"L13_28x88_s1", 28, 28, 88, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"L20_28x96_s2", 28, 28, 96, 3, 3, 2, 2, 0, 1, 0, 1, 1, true, 0},
    {"L27_14x240_s1", 14, 14, 240, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"L35_14x240_s1", 14, 14, 240, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"L43_14x120_s1", 14, 14, 120, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"L50_14x144_s1", 14, 14, 144, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"L58_14x288_s2", 14, 14, 288, 3, 3, 2, 2, 0, 1, 0, 1, 1, true, 0},
    {"L65_7x576_s1", 7, 7, 576, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"L73_7x576_s1", 7, 7, 576, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
    // Interiors of 4k columns leaving 0, 1, 2, 3 columns to the right border.
    {"w6_s1_c48", 5, 6, 48, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 2},
    {"w7_s1_c48", 4, 7, 48, 3, 3, 1, 1, 1, 1, 1, 1, 1, false, 6},
    {"w8_s1_c24", 3, 8, 24, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"w9_s1_c12", 3, 9, 12, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 6},
    {"w56_s1_c16", 3, 56, 16, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"w61_s1_c32", 2, 61, 32, 3, 3, 1, 1, 1, 1, 1, 1, 1, false, 0},
    {"w11_s2_c32", 5, 11, 32, 3, 3, 2, 2, 1, 1, 1, 1, 1, true, 2},
    {"w12_s2_c24", 4, 12, 24, 3, 3, 2, 2, 0, 1, 0, 1, 1, true, 0},
    // No interior at all.
    {"w1_s1_c16", 3, 1, 16, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"w2_s1_c8", 2, 2, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 1},
    {"w4_s2_c16", 4, 4, 16, 3, 3, 2, 2, 1, 1, 1, 1, 1, true, 0},
    // A left pad wider than the row (ceil(padLeft / strideW) > outW).
    {"padLeftWide_s1", 2, 1, 16, 3, 3, 1, 1, 3, 0, 1, 1, 1, true, 1},
    {"padLeftWide_s2", 2, 1, 32, 3, 3, 2, 2, 5, 0, 1, 1, 1, true, 0},
    // Asymmetric pads; rows whose kernel rows all fall outside the input.
    {"asym_s1_c16", 6, 11, 16, 3, 3, 1, 1, 2, 0, 0, 2, 1, true, 6},
    {"asym_s2_c24", 7, 13, 24, 3, 3, 2, 2, 1, 2, 2, 0, 1, true, 1},
    {"topRowsOutside", 3, 9, 16, 3, 3, 1, 1, 1, 1, 4, 0, 1, true, 2},
    // Other strides and kernels.
    {"s3_c32", 7, 13, 32, 3, 3, 3, 3, 1, 1, 1, 1, 1, true, 1},
    {"sh2sw1_c24", 9, 10, 24, 3, 3, 2, 1, 1, 1, 1, 1, 1, true, 0},
    {"sh1sw2_c32", 6, 14, 32, 3, 3, 1, 2, 1, 1, 1, 1, 1, true, 0},
    {"k5_s1_c32", 9, 13, 32, 5, 5, 1, 1, 2, 2, 2, 2, 1, true, 6},
    {"k5_s2_c16", 9, 15, 16, 5, 5, 2, 2, 2, 1, 2, 1, 1, false, 1},
    {"k3x1_c8", 5, 7, 8, 3, 1, 1, 1, 0, 0, 1, 1, 1, true, 0},
    {"k1x3_c12", 5, 10, 12, 1, 3, 1, 1, 1, 1, 0, 0, 1, true, 0},
    // Channel counts only the generic kernel serves; dilation (generic kernel only).
    {"c6_s1", 5, 9, 6, 3, 3, 1, 1, 1, 1, 1, 1, 1, true, 0},
    {"c3_s2", 6, 9, 3, 3, 3, 2, 2, 0, 1, 0, 1, 1, false, 0},
    {"dil2_c8", 9, 11, 8, 3, 3, 1, 1, 2, 2, 2, 2, 2, true, 0},
    {"dil2_s2_c6", 9, 12, 6, 3, 3, 2, 2, 1, 3, 2, 1, 2, true, 0},
};

enum class Family { S1x3, General, Generic, X86, X86Wide };

struct Kernel {
    const char* name;
    void (*fn)(const simd::DwConvArgs&);
    int block;
    Family family;
    Rounding rounding;
    bool needsAvx2;
    bool needsAvxFma;
};

const Kernel kKernels[] = {
    {"dwConv3x3s1Sse4", simd::dwConv3x3s1Sse4, 4, Family::S1x3, Rounding::MulAdd, false, false},
    {"dwConv3x3s1Sse8", simd::dwConv3x3s1Sse8, 8, Family::S1x3, Rounding::MulAdd, false, false},
    {"dwConv3x3s1Avx8", simd::avx2::dwConv3x3s1Avx8, 8, Family::S1x3, Rounding::Fused, true, false},
    {"dwConv3x3s1Avx16", simd::avx2::dwConv3x3s1Avx16, 16, Family::S1x3, Rounding::Fused, true, false},
    {"dwConvSse4", simd::dwConvSse4, 4, Family::General, Rounding::MulAdd, false, false},
    {"dwConvSse8", simd::dwConvSse8, 8, Family::General, Rounding::MulAdd, false, false},
    {"dwConvAvx8", simd::avx2::dwConvAvx8, 8, Family::General, Rounding::Fused, true, false},
    {"dwConvAvx16", simd::avx2::dwConvAvx16, 16, Family::General, Rounding::Fused, true, false},
    {"dwConvGeneric", simd::dwConvGeneric, 0, Family::Generic, Rounding::MulAdd, false, false},
    {"dwConv3x3x86", x86::avxfma::dwConv3x3x86, 16, Family::X86, Rounding::Fused, false, true},
    {"dwConv3x3x86S1Wide", x86::avxfma::dwConv3x3x86S1Wide, 16, Family::X86Wide, Rounding::Fused, false, true},
};

bool applies(const Kernel& k, const DwCase& c) {
    if (k.family == Family::Generic) return true;
    if (c.dilation != 1 || c.C % k.block != 0) return false;
    const bool is3x3 = c.kernelH == 3 && c.kernelW == 3;
    switch (k.family) {
        case Family::S1x3: return is3x3 && c.strideH == 1 && c.strideW == 1;
        case Family::X86: return is3x3;
        case Family::X86Wide: return is3x3 && c.strideW == 1;
        default: return true;
    }
}

bool machineHas(const Kernel& k) {
    const CpuInfo real;
    if (k.needsAvx2 && !cpu::avx2Fma(real)) return false;
    if (k.needsAvxFma && !cpu::avxFma(real)) return false;
    return true;
}

ConvRefShape shapeOf(const DwCase& c) {
    ConvRefShape s;
    s.inH = c.inH;
    s.inW = c.inW;
    s.inC = c.C;
    s.C = c.C;
    s.kernelH = c.kernelH;
    s.kernelW = c.kernelW;
    s.padLeft = c.padLeft;
    s.padRight = c.padRight;
    s.padTop = c.padTop;
    s.padBottom = c.padBottom;
    s.strideH = c.strideH;
    s.strideW = c.strideW;
    s.dilationH = s.dilationW = c.dilation;
    s.group = c.C;
    testsupport::setConvOutputSize(s);
    return s;
}

class DepthwiseKernels : public ::testing::TestWithParam<DwCase> {};

TEST_P(DepthwiseKernels, MatchReferenceBitForBit) {
    const DwCase& c = GetParam();
    const ConvRefShape s = shapeOf(c);
    ASSERT_GT(s.outH, 0);
    ASSERT_GT(s.outW, 0);
    std::vector<float> input = testsupport::randomFloats((size_t)c.inH * c.inW * c.C, 11);
    const std::vector<float> plain = testsupport::randomFloats((size_t)c.C * c.kernelH * c.kernelW, 12);
    const std::vector<float> bias = testsupport::randomFloats((size_t)c.C, 13);
    if (c.post == 1 || c.post == 2) input[input.size() / 3] = std::numeric_limits<float>::quiet_NaN();
    const size_t outFloats = (size_t)s.outH * s.outW * c.C;

    int ran = 0;
    for (const Kernel& k : kKernels) {
        if (!applies(k, c) || !machineHas(k)) continue;
        const bool x86 = k.family == Family::X86 || k.family == Family::X86Wide;
        // The x86 kernels accept Relu only (and always read a bias).
        testsupport::RefPostOp post;
        post.kind = (x86 && c.post != 1) || k.family == Family::Generic ? 0 : c.post;
        post.cap = 0.5f;
        post.alpha = 0.1f;
        const bool withBias = c.bias || x86;
        const std::vector<float> zeros(c.C, 0.0f);
        const std::vector<float>& b = c.bias ? bias : zeros;
        const std::vector<float> expected = testsupport::referenceGroupedConv(
            s, input.data(), plain.data(), withBias ? b.data() : nullptr, k.rounding, post);
        const int B = k.family == Family::Generic ? c.C : k.block;
        const std::vector<float> packed =
            testsupport::packBlockedWeights(plain, c.C, c.kernelH, c.kernelW, 1, B);

        for (GuardedBuffer::Guard g : {GuardedBuffer::Guard::After, GuardedBuffer::Guard::Before}) {
            GuardedCopy in(input, g), w(packed, g), bs(b, g);
            GuardedCopy out(std::vector<float>(outFloats, std::numeric_limits<float>::quiet_NaN()), g);
            simd::DwConvArgs a = testsupport::dwConvArgs(s, in.data(), out.data(), w.data(),
                                                         withBias ? bs.data() : nullptr, post);
            a.split = x86 ? x86::dwConvX86Split(c.padLeft, c.padRight, c.strideW, s.outW,
                                                k.family == Family::X86Wide)
                          : simd::splitRow(c.padLeft, c.padRight, c.strideW, s.outW, 4);
            k.fn(a);
            if (!testsupport::sameBits(k.name, out.data(), expected, s)) return;
        }
        ++ran;
    }
    EXPECT_GT(ran, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DepthwiseKernels, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DwCase>& info) { return std::string(info.param.name); });

// The row split: borders of ceil(pad / stride) columns, whole tiles in between; a left pad wider
// than the row makes every column a border column instead of running past the row.
TEST(DepthwiseRowSplit, BordersAndTiles) {
    struct Row {
        int padLeft, padRight, strideW, outW, tile, leftEnd, interiorEnd;
    } rows[] = {
        {1, 1, 1, 14, 4, 1, 13},  // columns 1 ... 12 in three tiles
        {1, 1, 1, 7, 4, 1, 5},    // 1 ... 4; 0, 5, 6 by the border
        {0, 1, 2, 28, 4, 0, 24},  // 56x56 stride 2: 0 ... 23
        {0, 1, 2, 56, 4, 0, 52},  // the model's first depthwise layer on the x86 kernel
        {1, 1, 1, 56, 5, 1, 51},  // the wide kernel: ten tiles of five
        {1, 1, 1, 2, 4, 1, 1},    // no interior
        {3, 0, 1, 2, 4, 2, 2},    // left pad wider than the row: clamped
        {5, 0, 2, 2, 4, 2, 2},
        {-2, -1, 1, 9, 4, 0, 8},  // negative pads: no border, tiles inside the row
    };
    for (const Row& r : rows) {
        const simd::RowSplit s = simd::splitRow(r.padLeft, r.padRight, r.strideW, r.outW, r.tile);
        EXPECT_EQ(s.leftEnd, r.leftEnd) << r.padLeft << " " << r.outW;
        EXPECT_EQ(s.interiorEnd, r.interiorEnd) << r.padLeft << " " << r.outW;
    }
    // Strides other than 1 and 2 have no interior on the x86 kernels.
    const simd::RowSplit s3 = x86::dwConvX86Split(1, 1, 3, 5, false);
    EXPECT_EQ(s3.leftEnd, 1);
    EXPECT_EQ(s3.interiorEnd, 1);
}

}  // namespace
