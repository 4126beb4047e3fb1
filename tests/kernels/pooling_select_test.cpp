// The pooling choice as a routing table: kind from the type name, kernel set from the processor
// level, kernel from the channel count and the geometry. No kernel runs here.
#include <gtest/gtest.h>

#include <string>

#include "engine/run_env.h"
#include "engine/simd/pooling.h"
#include "engine/simd/pooling_select.h"
#include "tests/support/cpu_levels.h"

using namespace VexaMobile::simd;
using testsupport::CpuLevel;

namespace {

// The match covers the whole string and is case-sensitive. A name that equals neither average name
// is not an error but falls back to Max, so "Pool" and "MaxPool" give the same kind.
TEST(PoolSelect, KindComesFromTheExactTypeName) {
    EXPECT_EQ(PoolKind::GlobalAverage, poolKindOf("GlobalAveragePool"));
    EXPECT_EQ(PoolKind::Average, poolKindOf("AveragePool"));
    EXPECT_EQ(PoolKind::Max, poolKindOf("MaxPool"));
    // Near misses: wrong case, a trailing space, a suffix and the empty string, each of which a
    // trimming, prefix or case-blind comparison would treat differently.
    for (const char* other : {"globalaveragepool", "GlobalAveragePool ", "averagePool",
                              "AveragePool2", "", "Pool"}) {
        EXPECT_EQ(PoolKind::Max, poolKindOf(other)) << '"' << other << '"';
    }
}

// The AVX set wherever the forward's predicate holds; the SSE set otherwise and in the
// (never switched on) half-precision mode.
TEST(PoolSelect, KernelSetAtEveryProcessorLevel) {
    // One env serves every level, so a flag set in one pass carries into the next unless it is
    // reset.
    VexaMobile::x86::RunEnv env;
    for (CpuLevel level : testsupport::allCpuLevels()) {
        testsupport::ForcedCpu forced(level);
        // A level not listed here is expected to give the SSE set, so a new level with AVX has to
        // be added to this condition.
        const bool avx = level == CpuLevel::Avx || level == CpuLevel::AvxFma ||
                         level == CpuLevel::Avx2Fma;
        EXPECT_EQ(avx ? PoolSet::Avx : PoolSet::Sse, Pooling::kernelSet(&env))
            << testsupport::cpuLevelName(level);
        // Half-precision mode outranks the processor level: even the AVX levels must now give the
        // SSE set.
        env.halfPrecisionMode = true;
        EXPECT_EQ(PoolSet::Sse, Pooling::kernelSet(&env));
        // Without this reset the next level's first check would run in half-precision mode, and an
        // AVX level would fail it.
        env.halfPrecisionMode = false;
    }
}

// Builds a square window with the same stride, pad and dilation in both directions; cases that
// need the directions to differ change a field afterwards.
PoolShape window(int k, int stride, int pad, int inH, int inW, int C, int dilation = 1) {
    PoolShape s;
    s.kernelW = s.kernelH = k;
    s.strideW = s.strideH = stride;
    s.padLeft = s.padRight = s.padTop = s.padBottom = pad;
    s.dilationW = s.dilationH = dilation;
    s.inH = inH;
    s.inW = inW;
    // Integer division drops a last partial step. With k 3, stride 2 and pad 1, inputs of 8 and 7
    // both give 4 outputs (7 / 2 + 1 and 6 / 2 + 1). The last window covers 5 to 7 either way,
    // which lies inside an input of 8 but reaches the pad of an input of 7.
    s.outH = (inH + 2 * pad - (k - 1) * dilation - 1) / stride + 1;
    s.outW = (inW + 2 * pad - (k - 1) * dilation - 1) / stride + 1;
    s.outC = C;
    return s;
}

// The kernel size is 0 because the global kind takes its window from the input, not from the
// shape's kernel fields.
PoolShape global(int h, int w, int C) { return window(0, 1, 0, h, w, C); }

// Changes a single field of a copy and keeps the outH that window computed, so the route differs
// from its 3x3 stride-2 neighbour in that field alone.
PoolShape withStrideH(PoolShape s, int v) { s.strideH = v; return s; }
PoolShape withPadTop(PoolShape s, int v) { s.padTop = v; return s; }

// One table row: a kind and a shape, with the kernel expected from the SSE set and the one
// expected from the AVX set.
struct Route {
    const char* name;
    PoolKind kind;
    PoolShape shape;
    PoolKernel sse, avx;
};

class PoolRoutingTest : public ::testing::TestWithParam<Route> {};

TEST_P(PoolRoutingTest, BothSetsChooseTheListedKernel) {
    const Route& r = GetParam();
    // Comparing names instead of enum values makes a failure print both kernels readably.
    EXPECT_STREQ(poolKernelName(r.sse), poolKernelName(choosePoolKernel(r.kind, PoolSet::Sse, r.shape)));
    EXPECT_STREQ(poolKernelName(r.avx), poolKernelName(choosePoolKernel(r.kind, PoolSet::Avx, r.shape)));
}

using K = PoolKernel;
const PoolKind G = PoolKind::GlobalAverage, A = PoolKind::Average, M = PoolKind::Max;

// For windowed kinds without dilation, the widest block that divides the channel count wins: 32
// channels take 8 in the SSE set and 16 in the AVX set, 20 take the 4-wide SSE kernel in both, and
// 6 go to the scalar kernel. Global pooling needs no exact division: 5 channels still take
// GlobalAvgSse4, and 12 take GlobalAvgAvx8 in the AVX set.
const Route kRoutes[] = {
    {"GlobalC3", G, global(4, 4, 3), K::GenericAverage, K::GenericAverage},
    {"GlobalC4", G, global(4, 4, 4), K::GlobalAvgSse4, K::GlobalAvgSse4},
    {"GlobalC5", G, global(4, 4, 5), K::GlobalAvgSse4, K::GlobalAvgSse4},
    {"GlobalC12", G, global(4, 4, 12), K::GlobalAvgSse4, K::GlobalAvgAvx8},
    {"GlobalC24", G, global(4, 4, 24), K::GlobalAvgSse8, K::GlobalAvgAvx8},
    {"GlobalModel", G, global(7, 7, 576), K::GlobalAvgSse8, K::GlobalAvgAvx16},
    {"AvgC20", A, window(3, 1, 1, 8, 8, 20), K::AvgPoolSse4, K::AvgPoolSse4},
    {"AvgC24", A, window(3, 1, 1, 8, 8, 24), K::AvgPoolSse8, K::AvgPoolAvx8},
    {"AvgC32", A, window(3, 1, 1, 8, 8, 32), K::AvgPoolSse8, K::AvgPoolAvx16},
    {"AvgC6", A, window(3, 1, 1, 8, 8, 6), K::GenericAverage, K::GenericAverage},
    {"Max3x3s2C8", M, window(3, 2, 1, 8, 8, 8), K::MaxPool3x3s2Sse8, K::MaxPool3x3s2Avx8},
    {"Max3x3s2C16", M, window(3, 2, 1, 8, 8, 16), K::MaxPool3x3s2Sse8, K::MaxPool3x3s2Avx16},
    {"Max3x3s2C4", M, window(3, 2, 1, 8, 8, 4), K::MaxPool3x3s2Sse4, K::MaxPool3x3s2Sse4},
    {"Max3x3s2C6", M, window(3, 2, 1, 8, 8, 6), K::GenericMax, K::GenericMax},
    {"Max3x3s2StrideH1", M, withStrideH(window(3, 2, 1, 8, 8, 8), 1), K::MaxPoolSse8, K::MaxPoolAvx8},
    {"Max3x3s2PadTop0", M, withPadTop(window(3, 2, 1, 8, 8, 8), 0), K::MaxPoolSse8, K::MaxPoolAvx8},
    {"Max3x3s2ThreeRows", M, window(3, 2, 1, 6, 8, 8), K::MaxPool3x3s2Sse8, K::MaxPool3x3s2Avx8},
    {"MaxC20", M, window(2, 2, 0, 8, 8, 20), K::MaxPoolSse4, K::MaxPoolSse4},
    // 3x3 stride-2 shapes whose last step would read or write outside the tensors take the
    // clipping kernels: odd inputs with bottom and right pads, outputs under 2 x 4.
    {"Max3x3s2OddInput", M, window(3, 2, 1, 7, 7, 8), K::MaxPoolSse8, K::MaxPoolAvx8},
    {"Max3x3s2OddWidth", M, window(3, 2, 1, 8, 9, 16), K::MaxPoolSse8, K::MaxPoolAvx16},
    {"Max3x3s2OneOutputRow", M, window(3, 2, 1, 2, 8, 8), K::MaxPoolSse8, K::MaxPoolAvx8},
    {"Max3x3s2ThreeOutputColumns", M, window(3, 2, 1, 8, 6, 8), K::MaxPoolSse8, K::MaxPoolAvx8},
    // Dilated windows go to the scalar kernel, the only one that applies dilation.
    {"Max3x3s2Dilated", M, window(3, 2, 1, 16, 16, 8, 2), K::GenericMax, K::GenericMax},
    {"MaxDilatedC16", M, window(3, 1, 2, 9, 9, 16, 2), K::GenericMax, K::GenericMax},
    {"AvgDilatedC8", A, window(3, 1, 2, 9, 9, 8, 2), K::GenericAverage, K::GenericAverage},
};

// The row's name becomes part of the test name, so GoogleTest needs it to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, PoolRoutingTest, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PoolSelect, DilationInOneDirectionAlsoGoesToTheScalarKernel) {
    PoolShape s = window(3, 1, 1, 9, 9, 8);
    // Set after window returns, so only the vertical dilation differs from 1; a check of dilationW
    // alone would miss it.
    s.dilationH = 2;
    EXPECT_EQ(K::GenericMax, choosePoolKernel(M, PoolSet::Avx, s));
    EXPECT_FALSE(poolIs3x3s2Case(window(3, 2, 1, 8, 8, 8, 2)));
    // An 8 x 8 input gives a 4 x 4 output, just wide enough for the 3x3 stride-2 kernels.
    EXPECT_TRUE(poolIs3x3s2Case(window(3, 2, 1, 8, 8, 8)));
}

}  // namespace
