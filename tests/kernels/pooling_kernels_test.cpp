// Every pooling kernel against a scalar reference over a table of shapes. Max is exact in any
// order and every average kernel sums rows outer, columns inner and multiplies by the float
// reciprocal of the cell count, so all comparisons are exact. Inputs and outputs sit against an
// inaccessible page (after, then before) and outputs start as NaN.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/run_env.h"
#include "engine/simd/pooling.h"
#include "engine/simd/pooling_kernels.h"
#include "engine/simd/pooling_select.h"
#include "tests/engine/layer_test_support.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/grouped_conv_reference.h"
#include "tests/support/guarded_buffer.h"

using namespace VexaMobile::simd;
using testsupport::CpuLevel;
using testsupport::GuardedBuffer;

namespace {

struct PoolCase {
    const char* name;
    int inH, inW, C;
    int kernelH, kernelW;
    int padLeft, padRight, padTop, padBottom;
    int strideW, strideH;
    int dilation;
};

int outSize(int in, int padA, int padB, int kernel, int dilation, int stride) {
    return (in + padA + padB - (kernel - 1) * dilation - 1) / stride + 1;
}

PoolShape shapeOf(const PoolCase& c) {
    PoolShape s;
    s.kernelW = c.kernelW;
    s.kernelH = c.kernelH;
    s.padLeft = c.padLeft;
    s.padRight = c.padRight;
    s.padTop = c.padTop;
    s.padBottom = c.padBottom;
    s.strideW = c.strideW;
    s.strideH = c.strideH;
    s.dilationW = s.dilationH = c.dilation;
    s.inH = c.inH;
    s.inW = c.inW;
    s.outH = outSize(c.inH, c.padTop, c.padBottom, c.kernelH, c.dilation, c.strideH);
    s.outW = outSize(c.inW, c.padLeft, c.padRight, c.kernelW, c.dilation, c.strideW);
    s.outC = c.C;
    return s;
}

// The pooling the kernels implement: cells inside the input only, max from -FLT_MAX as
// acc > v ? acc : v, average as a float sum (rows outer, columns inner) times 1.0f / cells,
// and 0 for a window with no cell inside the input.
std::vector<float> referencePool(const std::vector<float>& in, const PoolShape& s, bool isMax) {
    std::vector<float> out;
    for (int i = 0; i < s.outH; ++i) {
        for (int j = 0; j < s.outW; ++j) {
            for (int ch = 0; ch < s.outC; ++ch) {
                float acc = isMax ? -FLT_MAX : 0.0f;
                int cells = 0;
                for (int ky = 0; ky < s.kernelH; ++ky) {
                    const int y = i * s.strideH - s.padTop + ky * s.dilationH;
                    if (y < 0 || y >= s.inH) continue;
                    for (int kx = 0; kx < s.kernelW; ++kx) {
                        const int x = j * s.strideW - s.padLeft + kx * s.dilationW;
                        if (x < 0 || x >= s.inW) continue;
                        const float v = in[(size_t(y) * s.inW + x) * s.outC + ch];
                        acc = isMax ? (acc > v ? acc : v) : acc + v;
                        ++cells;
                    }
                }
                out.push_back(isMax ? acc : (cells ? acc * (1.0f / float(cells)) : 0.0f));
            }
        }
    }
    return out;
}

bool cpuHasAvx() { return testsupport::cpuLevelRunsHere(CpuLevel::Avx); }

bool isAvxKernel(PoolKernel k) {
    return std::string(poolKernelName(k)).find("Avx") != std::string::npos;
}

int blockOf(PoolKernel k) {
    const std::string name = poolKernelName(k);
    if (name.find("16") != std::string::npos) return 16;
    if (name.find("8") != std::string::npos) return 8;
    if (name.find("4") != std::string::npos) return 4;
    return 1;
}

// Runs one kernel on guarded copies of the input and output and returns the output.
std::vector<float> runGuarded(PoolKernel k, const PoolShape& s, const std::vector<float>& in,
                              GuardedBuffer::Guard guard) {
    testsupport::GuardedCopy inBuf(in, guard);
    const size_t outCount = size_t(s.outH) * s.outW * s.outC;
    GuardedBuffer outBuf(outCount * sizeof(float), guard);
    float* out = outBuf.as<float>();
    for (size_t q = 0; q < outCount; ++q) out[q] = NAN;
    PoolArgs a;
    static_cast<WindowGeometry&>(a) = s;  // the shape's window
    a.in = inBuf.data();
    a.out = out;
    a.inH = s.inH;
    a.inW = s.inW;
    a.inC = s.outC;
    a.outH = s.outH;
    a.outW = s.outW;
    a.outC = s.outC;
    runPoolKernel(k, a);
    return std::vector<float>(out, out + outCount);
}

void expectSame(const std::vector<float>& want, const std::vector<float>& got, const char* what) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t q = 0; q < want.size(); ++q) {
        ASSERT_EQ(want[q], got[q]) << what << " at element " << q;
    }
}

// The kernels that may be given this shape: poolGeneric always, the interior kernels for a
// channel count that their block divides and no dilation, the 3x3 stride-2 kernels for the
// shapes they accept.
std::vector<PoolKernel> kernelsFor(const PoolShape& s, bool isMax) {
    std::vector<PoolKernel> all;
    if (isMax) {
        all = {PoolKernel::GenericMax, PoolKernel::MaxPoolSse4, PoolKernel::MaxPoolSse8,
               PoolKernel::MaxPoolAvx8, PoolKernel::MaxPoolAvx16};
        if (poolIs3x3s2Case(s)) {
            for (auto k : {PoolKernel::MaxPool3x3s2Sse4, PoolKernel::MaxPool3x3s2Sse8,
                           PoolKernel::MaxPool3x3s2Avx8, PoolKernel::MaxPool3x3s2Avx16}) {
                all.push_back(k);
            }
        }
    } else {
        all = {PoolKernel::GenericAverage, PoolKernel::AvgPoolSse4, PoolKernel::AvgPoolSse8,
               PoolKernel::AvgPoolAvx8, PoolKernel::AvgPoolAvx16};
    }
    std::vector<PoolKernel> fit;
    for (auto k : all) {
        const int b = blockOf(k);
        if (k != PoolKernel::GenericMax && k != PoolKernel::GenericAverage &&
            (s.outC % b != 0 || s.dilationW != 1 || s.dilationH != 1)) {
            continue;
        }
        if (isAvxKernel(k) && !cpuHasAvx()) continue;
        fit.push_back(k);
    }
    return fit;
}

class PoolKernelsTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(PoolKernelsTest, EveryKernelMatchesTheReference) {
    const PoolCase& c = GetParam();
    const PoolShape s = shapeOf(c);
    ASSERT_GT(s.outH, 0);
    ASSERT_GT(s.outW, 0);
    const auto in = testsupport::randomFloats(size_t(c.inH) * c.inW * c.C, 7u + c.inH * 31u + c.C);
    for (bool isMax : {true, false}) {
        const auto want = referencePool(in, s, isMax);
        for (PoolKernel k : kernelsFor(s, isMax)) {
            for (auto guard : {GuardedBuffer::Guard::After, GuardedBuffer::Guard::Before}) {
                SCOPED_TRACE(poolKernelName(k));
                expectSame(want, runGuarded(k, s, in, guard), poolKernelName(k));
            }
        }
    }
}

// name, inH, inW, C, kernelH, kernelW, pads l r t b, strideW, strideH, dilation
const PoolCase kPoolCases[] = {
    {"Avg3x3Pad1On4x4", 4, 4, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1},
    {"Max3x3s2On8x8", 8, 8, 16, 3, 3, 1, 1, 1, 1, 2, 2, 1},
    {"Max3x3s2OddInput", 7, 7, 8, 3, 3, 1, 1, 1, 1, 2, 2, 1},
    {"Max3x3s2OddInputNoBottomPad", 9, 13, 32, 3, 3, 1, 0, 1, 0, 2, 2, 1},
    {"Max3x3s2ThreeOutputRows", 6, 8, 12, 3, 3, 1, 1, 1, 1, 2, 2, 1},
    {"Max3x3s2TinyOutput", 3, 3, 4, 3, 3, 1, 1, 1, 1, 2, 2, 1},
    {"Max3x3s2NarrowOutput", 8, 5, 8, 3, 3, 1, 1, 1, 1, 2, 2, 1},
    {"Kernel2Stride2", 8, 9, 4, 2, 2, 0, 0, 0, 0, 2, 2, 1},
    {"Asymmetric", 5, 11, 12, 2, 3, 0, 2, 1, 0, 2, 1, 1},
    {"WideRowStride1", 17, 19, 24, 3, 3, 1, 1, 1, 1, 1, 1, 1},
    {"Stride3Pad2", 13, 22, 16, 5, 4, 2, 2, 2, 1, 3, 3, 1},
    {"WindowsWhollyInPads", 2, 2, 8, 2, 2, 3, 3, 3, 3, 1, 1, 1},
    {"LeftBorderWiderThanRow", 3, 1, 4, 3, 3, 4, 0, 1, 1, 1, 1, 1},
    {"KernelWiderThanInput", 3, 2, 8, 3, 5, 2, 2, 1, 1, 1, 1, 1},
    {"NegativeRightPad", 4, 10, 8, 3, 3, 0, -2, 1, 1, 1, 1, 1},  // interior ends inside the row
    {"OddChannelsGenericOnly", 6, 7, 3, 3, 3, 1, 1, 1, 1, 2, 2, 1},
    {"DilatedGenericOnly", 7, 7, 3, 3, 3, 2, 2, 2, 2, 1, 1, 2},
    {"DilatedBlockedChannels", 9, 8, 8, 3, 2, 1, 2, 2, 0, 1, 2, 2},
    {"GlobalOf7x7x576", 7, 7, 576, 7, 7, 0, 0, 0, 0, 1, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Shapes, PoolKernelsTest, ::testing::ValuesIn(kPoolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pads never take part: over an all-negative input no output of a padded max pooling is 0.
TEST(PoolKernels, PaddedMaxOfNegativeInputHasNoZero) {
    const PoolCase c = {"", 8, 8, 16, 3, 3, 1, 1, 1, 1, 2, 2, 1};
    const PoolShape s = shapeOf(c);
    std::vector<float> in(size_t(c.inH) * c.inW * c.C);
    for (size_t q = 0; q < in.size(); ++q) in[q] = -1.0f - float(q % 13);
    for (PoolKernel k : kernelsFor(s, true)) {
        for (float v : runGuarded(k, s, in, GuardedBuffer::Guard::After)) {
            ASSERT_LT(v, 0.0f) << poolKernelName(k);
        }
    }
}

// Average 3x3, stride 1, pads 1 over a 4x4 input of ones times the divisor: corners divide by
// 4, other edges by 6, inner outputs by 9.
TEST(PoolKernels, AverageCountsOnlyCellsInsideTheInput) {
    const PoolCase c = {"", 4, 4, 4, 3, 3, 1, 1, 1, 1, 1, 1, 1};
    const PoolShape s = shapeOf(c);
    const std::vector<float> in(16 * 4, 1.0f);
    for (PoolKernel k : kernelsFor(s, false)) {
        const auto out = runGuarded(k, s, in, GuardedBuffer::Guard::After);
        // A sum of n ones times 1/n is exactly 1 for n = 4, 6 and 9.
        for (float v : out) ASSERT_EQ(1.0f, v) << poolKernelName(k);
    }
}

// The global kernels: raster-order sum times 1/(h*w), last channel block shifted back.
struct GlobalCase {
    const char* name;
    int h, w, C;
};

class GlobalPoolKernelsTest : public ::testing::TestWithParam<GlobalCase> {};

TEST_P(GlobalPoolKernelsTest, EveryKernelMatchesTheReference) {
    const GlobalCase& g = GetParam();
    const PoolCase c = {"", g.h, g.w, g.C, g.h, g.w, 0, 0, 0, 0, 1, 1, 1};
    const PoolShape s = shapeOf(c);
    ASSERT_EQ(1, s.outH);
    ASSERT_EQ(1, s.outW);
    const auto in = testsupport::randomFloats(size_t(g.h) * g.w * g.C, 99u + g.C);
    const auto want = referencePool(in, s, false);
    struct { PoolKernel k; int minC; } kernels[] = {
        {PoolKernel::GlobalAvgSse4, 4}, {PoolKernel::GlobalAvgSse8, 8},
        {PoolKernel::GlobalAvgAvx8, 8}, {PoolKernel::GlobalAvgAvx16, 16},
        {PoolKernel::GenericAverage, 1},
    };
    for (auto& e : kernels) {
        if (g.C < e.minC || (isAvxKernel(e.k) && !cpuHasAvx())) continue;
        for (auto guard : {GuardedBuffer::Guard::After, GuardedBuffer::Guard::Before}) {
            expectSame(want, runGuarded(e.k, s, in, guard), poolKernelName(e.k));
        }
    }
}

const GlobalCase kGlobalCases[] = {
    {"Model7x7x576", 7, 7, 576}, {"C12", 3, 5, 12}, {"C5Shifted", 2, 3, 5},
    {"C20", 4, 4, 20}, {"C3", 4, 4, 3}, {"OnePixel", 1, 1, 16}, {"C33", 5, 2, 33},
};

INSTANTIATE_TEST_SUITE_P(Shapes, GlobalPoolKernelsTest, ::testing::ValuesIn(kGlobalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the layer: forward at every processor level ---------------------------------------------

// The forced levels this processor can execute: every one natively, fewer under an emulated
// older processor model.
bool runsHere(CpuLevel level) {
    using namespace VexaMobile::cpu;
    const VexaMobile::CpuInfo real, forced = testsupport::cpuInfoFor(level);
    return (!sse41(forced) || sse41(real)) && (!avx(forced) || avx(real)) &&
           (!avxFma(forced) || avxFma(real)) && (!avx2(forced) || avx2(real));
}

struct LayerCase {
    const char* name;
    const char* type;
    PoolCase shape;
};

class PoolLayerTest : public ::testing::TestWithParam<LayerCase> {};

// The layer, built from a record, gives the reference result at every processor level, whatever
// kernel the level's choice takes.
TEST_P(PoolLayerTest, ForwardMatchesTheReferenceAtEveryLevel) {
    const LayerCase& lc = GetParam();
    const PoolCase& c = lc.shape;
    layertest::RecordStore records;
    VexaMobile::TensorMap blobs, weights;
    const auto record = records.make("pool", lc.type, {"in", "out"}, {},
                                     {c.kernelW, c.kernelH, c.padLeft, c.padRight, c.padTop,
                                      c.padBottom, c.strideW, c.strideH, c.dilation, c.dilation});
    Pooling layer(&record, &blobs, &weights);
    VexaMobile::Tensor& in = blobs["in"];
    in.n = 1;
    in.h = c.inH;
    in.w = c.inW;
    in.c = c.C;
    const auto values = testsupport::randomFloats(size_t(c.inH) * c.inW * c.C, 5u + c.C);
    std::memcpy(in.data(VexaMobile::LayoutNhwc), values.data(), values.size() * sizeof(float));
    VexaMobile::x86::RunEnv env;
    ASSERT_TRUE(layer.prepare(&env));
    const PoolShape s = layer.shape();
    const auto want = referencePool(values, s, poolKindOf(lc.type) == PoolKind::Max);
    VexaMobile::Tensor& out = blobs["out"];
    for (auto level : testsupport::allCpuLevels()) {
        if (!runsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        SCOPED_TRACE(testsupport::cpuLevelName(level));
        float* o = out.data(VexaMobile::LayoutNhwc);
        ASSERT_NE(nullptr, o);
        for (size_t q = 0; q < want.size(); ++q) o[q] = NAN;
        ASSERT_TRUE(layer.forward(&env));
        expectSame(want, std::vector<float>(o, o + want.size()),
                   poolKernelName(choosePoolKernel(poolKindOf(lc.type), Pooling::kernelSet(&env), s)));
    }
}

const LayerCase kLayerCases[] = {
    {"GlobalModel", "GlobalAveragePool", {"", 7, 7, 576, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
    {"GlobalC12", "GlobalAveragePool", {"", 3, 4, 12, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
    {"GlobalC3", "GlobalAveragePool", {"", 3, 4, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
    {"Max3x3s2", "MaxPool", {"", 8, 8, 16, 3, 3, 1, 1, 1, 1, 2, 2, 1}},
    {"Max3x3s2OddInput", "MaxPool", {"", 7, 9, 8, 3, 3, 1, 1, 1, 1, 2, 2, 1}},
    {"Max3x3s2TinyOutput", "MaxPool", {"", 3, 3, 16, 3, 3, 1, 1, 1, 1, 2, 2, 1}},
    {"MaxDilatedBlocked", "MaxPool", {"", 9, 9, 16, 3, 3, 2, 2, 2, 2, 1, 1, 2}},
    {"AvgC20", "AveragePool", {"", 5, 6, 20, 3, 3, 1, 1, 1, 1, 1, 1, 1}},
    {"AvgC24", "AveragePool", {"", 6, 5, 24, 2, 2, 0, 1, 0, 1, 2, 2, 1}},
    {"AvgDilatedBlocked", "AveragePool", {"", 9, 8, 8, 3, 3, 2, 2, 2, 2, 1, 1, 2}},
    {"AvgWindowsInPads", "AveragePool", {"", 2, 2, 16, 2, 2, 3, 3, 3, 3, 1, 1, 1}},
    {"OtherTypeNameIsMax", "averagepool", {"", 5, 6, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Layers, PoolLayerTest, ::testing::ValuesIn(kLayerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
