// x86::Conv layers built from records and run at every forced processor level. With AVX and FMA
// each fast kernel is compared bit for bit with a scalar reference that adds in the kernel's own
// order (std::fma for its fused steps), over a table of shapes: borders, strides 1 and 2,
// dilations, channel counts below the tile that store into the output's slack, the embedded
// model's shapes. Inputs and biases sit against inaccessible pages; outputs are pre-filled with
// NaN and the slack past them is watched. At the other levels, and for every layer the fast path
// declines, the output is the simd forward's, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_conv.h"
#include "engine/numeric.h"
#include "engine/run_env.h"
#include "engine/simd/activation.h"
#include "tests/engine/layer_test_support.h"
#include "tests/support/conv_kernel_support.h"
#include "tests/support/conv_reference.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/grouped_conv_reference.h"
#include "tests/support/guarded_buffer.h"

using namespace VexaMobile;
using K = x86::ConvFastKernel;
using testsupport::ConvGeometry;
using testsupport::CpuLevel;
using testsupport::GuardedBuffer;

namespace {

// The forced levels this processor can execute.
bool runsHere(CpuLevel level) {
    using namespace VexaMobile::cpu;
    const CpuInfo real, forced = testsupport::cpuInfoFor(level);
    return (!sse41(forced) || sse41(real)) && (!avx(forced) || avx(real)) && (!avxFma(forced) || avxFma(real)) &&
           (!avx2(forced) || avx2(real));
}

bool fastLevel(CpuLevel level) { return level == CpuLevel::AvxFma || level == CpuLevel::Avx2Fma; }

struct Case {
    const char* name;
    ConvGeometry g;
    K kernel;        // chosen with AVX and FMA
    int activation;  // in-place activation after the layer: 0 none, 1 Relu, 2 BoundedRelu (cap 6)
    bool bias;       // false: the record names no bias and the network's zero tensor serves
};

// inH, inW, inC, C, k, strideW, strideH, pads left, right, top, bottom, dilationW, dilationH.
ConvGeometry geo(int inH, int inW, int inC, int C, int k, int sW, int sH, int pL, int pR, int pT, int pB, int dW = 1,
                 int dH = 1) {
    return testsupport::convGeometry(inH, inW, inC, C, k, k, sH, sW, pL, pR, pT, pB, dH, dW);
}

const Case kFastCases[] = {
    // Pointwise.
    {"L5 1x1 16->16", geo(56, 56, 16, 16, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile16, 0, true},
    {"L6 1x1 16->72 relu", geo(56, 56, 16, 72, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile24, 1, true},
    {"L61 1x1 288->96", geo(7, 7, 288, 96, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile32, 0, true},
    {"P196 1x1 24->96", geo(14, 14, 24, 96, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile32, 0, true},
    {"P196 1x1 40->48", geo(14, 14, 40, 48, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile24, 1, false},
    {"P1 1x1 7->32", geo(1, 1, 7, 32, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile32, 0, true},
    {"P2 1x1 5->16", geo(1, 2, 5, 16, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile16, 0, true},
    {"C12 below 16", geo(5, 3, 5, 12, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile16, 1, true},
    {"C20 below 24", geo(3, 5, 9, 20, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile24, 0, true},
    {"C27 below 32", geo(2, 5, 6, 27, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile32, 2, true},
    {"C64 bounded relu stays a layer", geo(3, 3, 8, 64, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile32, 2, true},
    // Window kernels.
    {"S1Tile16 inW 10", geo(5, 10, 3, 16, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile16, 1, true},
    {"S1Tile16 pads top 0 bottom 2", geo(6, 9, 4, 32, 3, 1, 1, 1, 1, 0, 2), K::conv3x3x86S1Tile16, 0, true},
    {"S1Tile16 C12 strideH 2", geo(7, 9, 5, 12, 3, 1, 2, 1, 1, 1, 1), K::conv3x3x86S1Tile16, 0, false},
    {"S1Tile16 outW 4", geo(3, 4, 2, 16, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile16, 0, true},
    {"S2Tile16 inW 112", geo(3, 112, 5, 16, 3, 2, 2, 1, 1, 1, 1), K::conv3x3x86S2Tile16, 0, true},
    {"S2Tile16 inW 113 relu", geo(5, 113, 4, 32, 3, 2, 2, 1, 1, 1, 1), K::conv3x3x86S2Tile16, 1, true},
    {"S2Tile16 C10 inC16", geo(6, 9, 16, 10, 3, 2, 2, 1, 1, 1, 1), K::conv3x3x86S2Tile16, 0, true},
    {"S1Tile24 outW 7", geo(4, 7, 5, 24, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile24, 1, true},
    {"S1Tile24 C48", geo(5, 8, 3, 48, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile24, 0, true},
    {"S1Tile24 C20 outW 3", geo(4, 3, 6, 20, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile24, 0, false},
    {"S1Tile4 C41 outW 14", geo(4, 14, 3, 41, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile4, 1, true},
    {"S1Tile4 C40", geo(5, 9, 4, 40, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile4, 0, true},
    {"S1Tile4 C6 strideH 2", geo(7, 11, 5, 6, 3, 1, 2, 1, 1, 0, 2), K::conv3x3x86S1Tile4, 1, true},
    {"S1Tile4 C2", geo(4, 6, 3, 2, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile4, 0, true},
    {"S1Tile4 C3 inC4 outW 48", geo(3, 48, 4, 3, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile4, 0, true},
    {"S2D2Tile4 C2 inW 20", geo(9, 20, 4, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2), K::conv3x3x86S2D2Tile4, 1, true},
    {"S2D2Tile4 C4 padRight 1", geo(8, 21, 3, 4, 3, 2, 1, 2, 1, 1, 0, 2, 1), K::conv3x3x86S2D2Tile4, 0, true},
    {"S2D2Tile4 C3 padRight 0", geo(6, 19, 5, 3, 3, 2, 2, 2, 0, 0, 1, 2, 3), K::conv3x3x86S2D2Tile4, 0, false},
    // General kernels.
    {"Tile16 C32 pads 2 dilations 2", geo(7, 12, 4, 32, 3, 1, 1, 2, 2, 2, 2, 2, 2), K::conv3x3x86Tile16, 1, true},
    {"Tile16 C48 dilationH 2", geo(7, 9, 3, 48, 3, 1, 1, 1, 1, 1, 1, 1, 2), K::conv3x3x86Tile16, 0, true},
    {"Tile16 C16 no pads strideH 2", geo(7, 11, 5, 16, 3, 1, 2, 0, 0, 0, 0), K::conv3x3x86Tile16, 0, true},
    {"Tile16 C9 pads 2 0", geo(5, 6, 3, 9, 3, 1, 1, 2, 0, 1, 1), K::conv3x3x86Tile16, 0, false},
    {"Tile16 outW 2", geo(3, 2, 3, 16, 3, 1, 1, 1, 1, 1, 1, 1, 2), K::conv3x3x86Tile16, 1, true},
    {"SmallCo C3 stride 3 inW 26", geo(6, 26, 4, 3, 3, 3, 3, 1, 1, 1, 1), K::conv3x3x86SmallCo, 1, true},
    {"SmallCo C3 stride 3 inW 20", geo(6, 20, 4, 3, 3, 3, 3, 1, 1, 1, 1), K::conv3x3x86SmallCo, 0, true},
    {"SmallCo C2 s2 pads 1 dilations 2", geo(9, 20, 4, 2, 3, 2, 2, 1, 1, 1, 1, 2, 2), K::conv3x3x86SmallCo, 0, true},
    {"SmallCo C4 s2 pads 0 2", geo(5, 17, 3, 4, 3, 2, 2, 0, 2, 0, 0), K::conv3x3x86SmallCo, 1, false},
    {"SmallCo left border as wide as the output", geo(3, 1, 4, 2, 3, 1, 1, 7, 1, 1, 1), K::conv3x3x86SmallCo, 0, true},
    // Staged rows.
    {"L0 stem", geo(224, 224, 3, 16, 3, 2, 2, 0, 1, 0, 1), K::conv3x3x86S2Block16, 0, true},
    {"S2Block16 padLeft 1 inW 9", geo(7, 9, 3, 16, 3, 2, 2, 1, 1, 1, 1), K::conv3x3x86S2Block16, 1, true},
    {"S2Block16 inC1 C12", geo(8, 10, 1, 12, 3, 2, 2, 0, 1, 0, 1), K::conv3x3x86S2Block16, 0, true},
    {"S2Block16 C32 pads top 1 bottom 0", geo(9, 15, 3, 32, 3, 2, 2, 1, 1, 1, 0), K::conv3x3x86S2Block16, 1, false},
    {"C3to1 64x64", geo(64, 64, 3, 1, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86C3to1, 1, true},
    {"C3to1 pads right bottom 0", geo(6, 50, 3, 1, 3, 1, 1, 1, 0, 1, 0), K::conv3x3x86C3to1, 0, true},
    {"C4to3 outW 64", geo(5, 64, 4, 3, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86C4to3, 1, true},
    {"C4to3 outW 32 padRight 0", geo(4, 33, 4, 3, 3, 1, 1, 1, 0, 1, 0), K::conv3x3x86C4to3, 0, false},
};

// Layers the fast path declines, among them those its kernels would serve out of bounds.
const Case kDeclinedCases[] = {
    {"L11 1x1 24->88", geo(28, 28, 24, 88, 1, 1, 1, 0, 0, 0, 0), K::None, 1, true},
    {"L23 1x1 96->40", geo(14, 14, 96, 40, 1, 1, 1, 0, 0, 0, 0), K::None, 0, true},
    {"1x1 with pads", geo(5, 6, 8, 16, 1, 1, 1, 1, 1, 1, 1), K::None, 0, true},
    {"S1Tile16 outW 3", geo(5, 3, 4, 16, 3, 1, 1, 1, 1, 1, 1), K::None, 1, true},
    {"S1Tile24 outW 2", geo(5, 2, 4, 24, 3, 1, 1, 1, 1, 1, 1), K::None, 0, true},
    {"S1Tile4 outW 5", geo(5, 5, 4, 8, 3, 1, 1, 1, 1, 1, 1), K::None, 0, true},
    {"S2Tile16 outW 3", geo(7, 6, 8, 32, 3, 2, 2, 1, 1, 1, 1), K::None, 0, true},
    {"S2D2Tile4 outW 5", geo(7, 10, 4, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2), K::None, 0, true},
    {"S2D2Tile4 padRight 3", geo(7, 20, 4, 2, 3, 2, 2, 2, 3, 2, 2, 2, 2), K::None, 0, true},
    {"S2Block16 outW 3", geo(7, 6, 3, 16, 3, 2, 2, 0, 1, 0, 1), K::None, 0, true},
    {"S2Block16 padLeft 2", geo(7, 12, 3, 16, 3, 2, 2, 2, 1, 0, 1), K::None, 0, true},
    {"C3to1 outW 40", geo(5, 40, 3, 1, 3, 1, 1, 1, 1, 1, 1), K::None, 0, true},
    {"C3to1 padTop 2", geo(5, 64, 3, 1, 3, 1, 1, 1, 1, 2, 1), K::None, 0, true},
    {"C3to1 padRight 2", geo(5, 63, 3, 1, 3, 1, 1, 1, 2, 1, 1), K::None, 0, true},
    {"C4to3 padTop 0", geo(5, 64, 4, 3, 3, 1, 1, 1, 1, 0, 1), K::None, 0, true},
    {"C4to3 padBottom 2", geo(5, 64, 4, 3, 3, 1, 1, 1, 1, 1, 2), K::None, 0, true},
    {"window misses the input rows", geo(5, 9, 4, 16, 3, 1, 1, 1, 1, 3, 1), K::None, 0, true},
    {"Tile16 left border wider than the output", geo(5, 1, 4, 16, 3, 1, 1, 5, 0, 1, 1), K::None, 0, true},
    {"SmallCo right pad past the interior", geo(3, 1, 4, 2, 3, 1, 1, 0, 40, 1, 1, 10, 1), K::None, 0, true},
};

// The fused activation layer kinds a fast kernel applies in its store: Relu only.
bool fastFuses(int kind) { return kind == ActivationRelu; }

// A convolution layer of class L with its tensors, built from a record as the registry would.
// The same case and seed give the same data for every class.
template <class L>
struct ConvLayer {
    explicit ConvLayer(const Case& c, unsigned seed = 7) : g(c.g) {
        plainWeights = testsupport::randomFloats(g.weightCount(), seed);
        Tensor& w = weights["w"];
        w.setName("w");
        w.n = g.C;
        w.h = g.kernelH;
        w.w = g.kernelW;
        w.c = g.inC;
        w.layoutId = LayoutNchw;
        const std::vector<float> nchw = testsupport::convWeightsToNchw(plainWeights, g);
        std::memcpy(w.data(LayoutNchw), nchw.data(), nchw.size() * sizeof(float));
        std::vector<std::string> names = {"w"};
        if (c.bias) {
            names.push_back("b");
            Tensor& b = weights["b"];
            b.setName("b");
            b.n = b.h = b.w = 1;
            b.c = g.C;
            b.layoutId = LayoutNchw;
            biasValues = testsupport::randomFloats((size_t)g.C, seed + 1);
            std::memcpy(b.data(LayoutNchw), biasValues.data(), biasValues.size() * sizeof(float));
        }
        // The network's zero bias of convolutions whose record names no bias.
        layertest::addZeroBias(weights);
        Tensor& in = blobs["in"];
        in.setName("in");
        in.n = 1;
        in.h = g.inH;
        in.w = g.inW;
        in.c = g.inC;
        inputValues = testsupport::randomFloats(g.inputCount(), seed + 2);
        if (!inputValues.empty()) std::memcpy(in.data(LayoutNhwc), inputValues.data(), inputValues.size() * sizeof(float));
        const LayerRecord record =
            store.make("conv", "Conv", {"in", "out"}, names,
                       {g.kernelW, g.kernelH, g.padLeft, g.padRight, g.padTop, g.padBottom, g.strideW, g.strideH,
                        g.dilationW, g.dilationH});
        layer.reset(new L(&record, &blobs, &weights));
        if (c.activation) {
            LayerRecord act = store.make("act", "Activation", {"out", "out"}, {}, {c.activation});
            layertest::setParamFloat(act, 16, 6.0f);
            activation.reset(new simd::Activation(&act, &blobs, &weights));
        }
        layer->reshape();
    }

    Tensor& out() { return blobs["out"]; }
    size_t outFloats() const { return g.outputCount(); }

    // The input's floats in a buffer against an inaccessible page (after or before them).
    void guardInput(GuardedBuffer::Guard side) {
        inputGuard.reset(new GuardedBuffer(inputValues.size() * sizeof(float), side));
        std::memcpy(inputGuard->data(), inputValues.data(), inputValues.size() * sizeof(float));
        attach(blobs["in"], inputGuard->as<float>());
    }

    // The bias attached as float data of its own: ending at an inaccessible page, or at an
    // address that is not 32-byte aligned.
    void guardBias() {
        biasGuard.reset(new GuardedBuffer(biasValues.size() * sizeof(float)));
        std::memcpy(biasGuard->data(), biasValues.data(), biasValues.size() * sizeof(float));
        attach(weights["b"], biasGuard->as<float>());
    }
    void misalignBias() {
        biasStorage.assign(biasValues.size() + 8, 0.0f);
        float* p = biasStorage.data();
        while ((reinterpret_cast<uintptr_t>(p) & 31u) == 0) ++p;
        std::memcpy(p, biasValues.data(), biasValues.size() * sizeof(float));
        attach(weights["b"], p);
    }

    static void attach(Tensor& t, float* data) {
        if (!t.notOwned[0]) alignedFree(t.floatData);
        t.floatData = data;
        t.notOwned[0] = true;
        t.layoutId = LayoutNhwc;
    }

    ConvGeometry g;
    layertest::RecordStore store;
    std::unique_ptr<GuardedBuffer> inputGuard, biasGuard;
    std::vector<float> biasStorage;
    TensorMap blobs, weights;
    std::unique_ptr<L> layer;
    std::unique_ptr<simd::Activation> activation;
    std::vector<float> plainWeights, biasValues, inputValues;
};

// ---- the order reference ----

int ceilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

float reluKeep(float x) { return 0.0f > x ? 0.0f : x; }  // NaN and -0 pass
float reluZero(float x) { return x > 0.0f ? x : 0.0f; }  // NaN and -0 become +0

enum class Order { Pointwise, Window, General, Staged };

Order orderOf(K k) {
    switch (k) {
    case K::conv1x1x86Tile16:
    case K::conv1x1x86Tile24:
    case K::conv1x1x86Tile32: return Order::Pointwise;
    case K::conv3x3x86Tile16:
    case K::conv3x3x86SmallCo: return Order::General;
    case K::conv3x3x86S2Block16:
    case K::conv3x3x86C3to1:
    case K::conv3x3x86C4to3: return Order::Staged;
    default: return Order::Window;
    }
}

// Every output as the kernel forms it. Window kernels and interiors: kernel rows inside the
// input, input channels, taps kx = 0, 1, 2, a tap left of or right of the input adding a zero
// product. Per-pixel columns of the general kernels: kernel rows, taps inside the input, input
// channels; fused in conv3x3x86Tile16, multiply then add in conv3x3x86SmallCo. Staged kernels:
// every kernel row and tap (rows and columns outside reading zero), taps kx = 0, 2, 1 in
// conv3x3x86S2Block16. Pointwise: input channels in order.
std::vector<float> orderReference(const ConvGeometry& g, K k, const float* in, const float* w, const float* bias,
                                  bool relu) {
    const int outH = g.outH(), outW = g.outW();
    std::vector<float> out(g.outputCount());
    const Order order = orderOf(k);
    const int T = k == K::conv3x3x86Tile16 ? 4 : 6;
    const int L = ceilDiv(g.padLeft, g.strideW), R = ceilDiv(g.padRight, g.strideW);
    const int interiorEnd = L + T * ((outW - L - R) / T);
    const int kxOrder[3] = {0, k == K::conv3x3x86S2Block16 ? 2 : 1, k == K::conv3x3x86S2Block16 ? 1 : 2};
    auto input = [&](int y, int x, int ci) { return in[((size_t)y * g.inW + x) * g.inC + ci]; };
    auto weight = [&](int co, int ky, int kx, int ci) {
        return w[(((size_t)co * g.kernelH + ky) * g.kernelW + kx) * g.inC + ci];
    };
    auto rowInside = [&](int y) { return y >= 0 && y < g.inH; };
    auto colInside = [&](int x) { return x >= 0 && x < g.inW; };
    for (int oy = 0; oy < outH; ++oy)
        for (int ox = 0; ox < outW; ++ox) {
            const int t = oy * g.strideH - g.padTop;
            const int s = ox * g.strideW - g.padLeft;
            const bool perPixel = order == Order::General && !(ox >= L && ox < interiorEnd);
            for (int co = 0; co < g.C; ++co) {
                float acc = bias ? bias[co] : 0.0f;
                if (order == Order::Pointwise) {
                    for (int ci = 0; ci < g.inC; ++ci) acc = std::fma(input(oy, ox, ci), weight(co, 0, 0, ci), acc);
                } else if (perPixel) {
                    for (int ky = 0; ky < g.kernelH; ++ky) {
                        const int y = t + ky * g.dilationH;
                        if (!rowInside(y)) continue;
                        for (int kx = 0; kx < g.kernelW; ++kx) {
                            const int x = s + kx * g.dilationW;
                            if (!colInside(x)) continue;
                            for (int ci = 0; ci < g.inC; ++ci) {
                                if (k == K::conv3x3x86SmallCo)
                                    acc = acc + input(y, x, ci) * weight(co, ky, kx, ci);
                                else
                                    acc = std::fma(input(y, x, ci), weight(co, ky, kx, ci), acc);
                            }
                        }
                    }
                } else {
                    for (int ky = 0; ky < g.kernelH; ++ky) {
                        const int y = t + ky * g.dilationH;
                        if (!rowInside(y) && order != Order::Staged) continue;
                        for (int ci = 0; ci < g.inC; ++ci)
                            for (int q = 0; q < 3; ++q) {
                                const int kx = kxOrder[q];
                                const int x = s + kx * g.dilationW;
                                const float v = rowInside(y) && colInside(x) ? input(y, x, ci) : 0.0f;
                                acc = std::fma(v, weight(co, ky, kx, ci), acc);
                            }
                    }
                }
                if (relu) {
                    const bool zeroForm = k == K::conv3x3x86S1Tile4 || k == K::conv3x3x86S2D2Tile4 ||
                                          (k == K::conv3x3x86SmallCo && !perPixel);
                    acc = zeroForm ? reluZero(acc) : reluKeep(acc);
                }
                out[((size_t)oy * outW + ox) * g.C + co] = acc;
            }
        }
    return out;
}

// Floats a kernel may write past the output's last element (a count below its tile).
size_t allowedSlack(K k, int C) {
    const int B = x86::convFastKernelBlock(k);
    return B > C ? (size_t)(B - C) : 0;
}

constexpr float kSentinel = 12345.0f;
constexpr size_t kWatched = 16;  // floats past the output; tensor storage has at least that many

void prefillOutput(Tensor& out, size_t floats) {
    float* p = out.data(LayoutNhwc);
    std::fill(p, p + floats, std::numeric_limits<float>::quiet_NaN());
    std::fill(p + floats, p + floats + kWatched, kSentinel);
}

void expectSlackKept(Tensor& out, size_t floats, size_t allowed) {
    const float* p = out.data(LayoutNhwc);
    for (size_t i = allowed; i < kWatched; ++i) EXPECT_EQ(kSentinel, p[floats + i]) << "written " << i << " floats past the output";
}

void expectSame(const std::vector<float>& expected, const float* got, size_t floats) {
    size_t bad = 0;
    for (size_t i = 0; i < floats; ++i) {
        if (std::memcmp(&expected[i], &got[i], sizeof(float)) == 0) continue;
        if (++bad <= 5) ADD_FAILURE() << "element " << i << ": expected " << expected[i] << ", got " << got[i];
    }
    EXPECT_EQ(0u, bad) << "differing elements";
}

// Runs the x86 layer and a simd twin of the same case at the current level: the outputs and the
// activation flags must agree, the x86 fast path having declined.
void expectSimdResult(const Case& c) {
    ConvLayer<x86::Conv> x(c);
    ConvLayer<simd::Conv> s(c);
    x86::RunEnv env;
    prefillOutput(x.out(), x.outFloats());
    prefillOutput(s.out(), s.outFloats());
    EXPECT_FALSE(x.layer->runFast());
    if (x.activation) {
        EXPECT_FALSE(x.activation->fusedByProducer) << "a declined layer marks nothing";
    }
    const bool ranX = x.layer->forward(&env);
    const bool ranS = s.layer->forward(&env);
    EXPECT_EQ(ranS, ranX);
    expectSame(std::vector<float>(s.out().data(LayoutNhwc), s.out().data(LayoutNhwc) + s.outFloats()),
               x.out().data(LayoutNhwc), x.outFloats());
    if (x.activation) {
        EXPECT_EQ(s.activation->fusedByProducer, x.activation->fusedByProducer);
    }
}

class X86ConvLayer : public ::testing::TestWithParam<CpuLevel> {
protected:
    void SetUp() override {
        if (!runsHere(GetParam())) GTEST_SKIP() << "this processor cannot run the level";
    }
};

TEST_P(X86ConvLayer, FastKernelsMatchTheirOrderReference) {
    testsupport::ForcedCpu forced(GetParam());
    if (!fastLevel(GetParam())) GTEST_SKIP() << "covered by FallbackGivesTheSimdResult";
    x86::RunEnv env;
    for (const Case& c : kFastCases) {
        SCOPED_TRACE(c.name);
        ConvLayer<x86::Conv> l(c);
        x86::ConvFastShape shape;
        ASSERT_TRUE(l.layer->fastShape(shape));
        ASSERT_STREQ(x86::convFastKernelName(c.kernel), x86::convFastKernelName(x86::selectConvFast(shape, hasAvxFma())));
        ASSERT_EQ(l.out().h, l.g.outH());
        ASSERT_EQ(l.out().w, l.g.outW());
        const bool fused = fastFuses(c.activation);
        const std::vector<float> expected = orderReference(l.g, c.kernel, l.inputValues.data(), l.plainWeights.data(),
                                                           c.bias ? l.biasValues.data() : nullptr, fused);

        // Input and bias ending at an inaccessible page; the slack past the output watched.
        l.guardInput(GuardedBuffer::Guard::After);
        if (c.bias) l.guardBias();
        prefillOutput(l.out(), l.outFloats());
        ASSERT_TRUE(l.layer->runFast());
        expectSame(expected, l.out().data(LayoutNhwc), l.outFloats());
        expectSlackKept(l.out(), l.outFloats(), allowedSlack(c.kernel, c.g.C));
        if (l.activation) {
            EXPECT_EQ(fused, l.activation->fusedByProducer);
        }

        // Input starting at an inaccessible page; a bias that is not 32-byte aligned.
        l.guardInput(GuardedBuffer::Guard::Before);
        if (c.bias) l.misalignBias();
        prefillOutput(l.out(), l.outFloats());
        ASSERT_TRUE(l.layer->forward(&env));
        expectSame(expected, l.out().data(LayoutNhwc), l.outFloats());
    }
}

TEST_P(X86ConvLayer, FallbackGivesTheSimdResult) {
    testsupport::ForcedCpu forced(GetParam());
    for (const Case& c : kDeclinedCases) {
        SCOPED_TRACE(c.name);
        expectSimdResult(c);
    }
    if (fastLevel(GetParam())) return;
    // Without AVX and FMA (or with the operating system flag off) every layer is declined.
    for (const Case& c : kFastCases) {
        SCOPED_TRACE(c.name);
        expectSimdResult(c);
    }
}

// The network input as bytes only: conv3x3x86S2Block16 stages them normalised, which gives what
// the same layer computes from the normalised floats.
TEST_P(X86ConvLayer, StemReadsTheInputBytes) {
    testsupport::ForcedCpu forced(GetParam());
    if (!fastLevel(GetParam())) GTEST_SKIP() << "the simd forward has its own byte path";
    const Case cases[] = {
        {"stem 3 channels", geo(30, 32, 3, 16, 3, 2, 2, 0, 1, 0, 1), K::conv3x3x86S2Block16, 1, true},
        {"one channel padLeft 1", geo(9, 13, 1, 32, 3, 2, 2, 1, 1, 1, 1), K::conv3x3x86S2Block16, 0, true},
    };
    const float mean = 127.5f;
    uint32_t scaleBits = 0x3C008081u;
    float scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvLayer<x86::Conv> bytes(c);
        std::vector<uint8_t> pixels(c.g.inputCount());
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)((i * 37 + 11) % 256);
        std::vector<float> normalised(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) normalised[i] = ((float)pixels[i] - mean) * scale;
        GuardedBuffer guarded(pixels.size());
        std::memcpy(guarded.data(), pixels.data(), pixels.size());
        testsupport::useByteInput(bytes.blobs["in"], c.g, static_cast<uint8_t*>(guarded.data()), mean, scale);
        const Tensor& in = bytes.blobs["in"];

        x86::ConvFastShape shape;
        ASSERT_TRUE(bytes.layer->fastShape(shape));
        ASSERT_EQ(K::conv3x3x86S2Block16, x86::selectConvFast(shape, hasAvxFma()));
        prefillOutput(bytes.out(), bytes.outFloats());
        ASSERT_TRUE(bytes.layer->runFast());
        const std::vector<float> expected =
            orderReference(c.g, c.kernel, normalised.data(), bytes.plainWeights.data(), bytes.biasValues.data(),
                           fastFuses(c.activation));
        expectSame(expected, bytes.out().data(LayoutNhwc), bytes.outFloats());
        EXPECT_EQ(nullptr, in.floatData) << "the bytes are read in place";

        ConvLayer<x86::Conv> floats(c);
        std::memcpy(floats.blobs["in"].data(LayoutNhwc), normalised.data(), normalised.size() * sizeof(float));
        ASSERT_TRUE(floats.layer->runFast());
        expectSame(expected, floats.out().data(LayoutNhwc), floats.outFloats());
    }
}

// Only conv3x3x86S2Block16 and the simd first-layer kernels read bytes. Any other layer given an
// input of bytes alone fails at every level: the fast kernel that its shape selects declines, the
// simd forward fails too, nothing is written, the fused Relu is not marked and the input's float
// slot stays empty. Two input channels are not staged, whatever the other geometry.
TEST_P(X86ConvLayer, ByteInputOutsideTheByteKernelsFails) {
    testsupport::ForcedCpu forced(GetParam());
    const Case cases[] = {
        {"pointwise", geo(5, 6, 8, 16, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile16, 1, true},
        {"S1Tile16", geo(5, 10, 3, 16, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile16, 1, true},
        {"S1Tile4", geo(5, 9, 4, 40, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile4, 1, true},
        {"SmallCo", geo(6, 26, 4, 3, 3, 3, 3, 1, 1, 1, 1), K::conv3x3x86SmallCo, 1, true},
        {"C3to1", geo(6, 64, 3, 1, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86C3to1, 1, true},
        {"C4to3", geo(5, 64, 4, 3, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86C4to3, 1, true},
        {"s2 inC16", geo(9, 9, 16, 32, 3, 2, 2, 1, 1, 1, 1), K::None, 1, true},
        {"s2 inC2", geo(9, 9, 2, 16, 3, 2, 2, 1, 1, 1, 1), K::None, 1, true},
        {"s2 inC2 padLeft 0", geo(9, 10, 2, 16, 3, 2, 2, 0, 1, 0, 1), K::None, 1, true},
        {"s2 inC2 stem pads, 224", geo(224, 224, 2, 16, 3, 2, 2, 0, 1, 0, 1), K::None, 1, true},
        {"L11 1x1 24->88", geo(28, 28, 24, 88, 1, 1, 1, 0, 0, 0, 0), K::None, 1, true},
    };
    x86::RunEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvLayer<x86::Conv> l(c);
        std::vector<uint8_t> pixels(c.g.inputCount(), 200);
        testsupport::useByteInput(l.blobs["in"], c.g, pixels.data(), 127.5f, 0.0078431377f);
        x86::ConvFastShape shape;
        ASSERT_TRUE(l.layer->fastShape(shape));
        EXPECT_STREQ(x86::convFastKernelName(fastLevel(GetParam()) ? c.kernel : K::None),
                     x86::convFastKernelName(x86::selectConvFast(shape, hasAvxFma())));
        prefillOutput(l.out(), l.outFloats());
        EXPECT_FALSE(l.layer->runFast());
        EXPECT_FALSE(l.layer->forward(&env));
        const float* o = l.out().data(LayoutNhwc);
        for (size_t i = 0; i < l.outFloats(); ++i) ASSERT_TRUE(std::isnan(o[i])) << i;
        expectSlackKept(l.out(), l.outFloats(), 0);
        EXPECT_FALSE(l.activation->fusedByProducer);
        EXPECT_EQ(nullptr, l.blobs["in"].floatData);
    }
}

// The fast kernels fuse Relu (kind 1) and no other kind: every other activation (2 BoundedRelu,
// 3 PRelu, 4 Tanh, 5 Sigmoid, 6 LeakyRelu, 7 Swish, 8 HardSigmoid, 9 HardSwish) stays unmarked
// over the plain sums, bit for bit, on every shape of the fast kernels.
TEST_P(X86ConvLayer, FastKernelsFuseReluOnly) {
    testsupport::ForcedCpu forced(GetParam());
    if (!fastLevel(GetParam())) GTEST_SKIP() << "the simd kernels' kinds are tested with simd::Conv";
    for (const Case& sh : kFastCases) {
        for (int kind = ActivationRelu; kind <= ActivationHardSwish; ++kind) {
            SCOPED_TRACE(std::string(sh.name) + ", kind " + std::to_string(kind));
            Case c = sh;
            c.activation = kind;
            ConvLayer<x86::Conv> l(c);
            x86::ConvFastShape shape;
            ASSERT_TRUE(l.layer->fastShape(shape));
            ASSERT_EQ(c.kernel, x86::selectConvFast(shape, hasAvxFma()));
            prefillOutput(l.out(), l.outFloats());
            ASSERT_TRUE(l.layer->runFast());
            const bool fused = fastFuses(kind);
            EXPECT_EQ(fused, l.activation->fusedByProducer);
            expectSame(orderReference(l.g, c.kernel, l.inputValues.data(), l.plainWeights.data(),
                                      l.biasValues.data(), fused),
                       l.out().data(LayoutNhwc), l.outFloats());
        }
    }
}

// A layer without any bias tensor: every kernel starts its sums at zero.
TEST_P(X86ConvLayer, NoBiasTensorSumsFromZero) {
    testsupport::ForcedCpu forced(GetParam());
    if (!fastLevel(GetParam())) GTEST_SKIP() << "fast kernels only";
    for (const Case& c : kFastCases) {
        SCOPED_TRACE(c.name);
        ConvLayer<x86::Conv> l(c);
        l.layer->bias = nullptr;
        prefillOutput(l.out(), l.outFloats());
        ASSERT_TRUE(l.layer->runFast());
        const std::vector<float> expected = orderReference(l.g, c.kernel, l.inputValues.data(), l.plainWeights.data(),
                                                           nullptr, fastFuses(c.activation));
        expectSame(expected, l.out().data(LayoutNhwc), l.outFloats());
        expectSlackKept(l.out(), l.outFloats(), allowedSlack(c.kernel, c.g.C));
    }
}

// The two Relu forms: "0 > x ? 0 : x" passes a NaN sum, "x > 0 ? x : 0" stores zero for it.
TEST_P(X86ConvLayer, ReluFormsOfANanSum) {
    testsupport::ForcedCpu forced(GetParam());
    if (!fastLevel(GetParam())) GTEST_SKIP() << "fast kernels only";
    const Case cases[] = {
        {"pointwise keeps NaN", geo(2, 3, 4, 16, 1, 1, 1, 0, 0, 0, 0), K::conv1x1x86Tile16, 1, true},
        {"S1Tile16 keeps NaN", geo(3, 6, 2, 16, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile16, 1, true},
        {"S1Tile4 stores zero", geo(3, 6, 2, 8, 3, 1, 1, 1, 1, 1, 1), K::conv3x3x86S1Tile4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvLayer<x86::Conv> l(c);
        l.blobs["in"].data(LayoutNhwc)[0] = std::numeric_limits<float>::quiet_NaN();  // pixel (0, 0)
        ASSERT_TRUE(l.layer->runFast());
        const float first = l.out().data(LayoutNhwc)[0];
        if (c.kernel == K::conv3x3x86S1Tile4)
            EXPECT_EQ(0.0f, first);
        else
            EXPECT_TRUE(std::isnan(first));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, X86ConvLayer, ::testing::ValuesIn(testsupport::allCpuLevels()),
                         testsupport::CpuLevelName());

}  // namespace
