// The main kernel families on the embedded network's own layer shapes, at each forced processor
// level. Every case builds its layers from records through the layer registry, as the network
// builder does, so a run measures the class the network creates and the kernel its forward
// chooses: weights are float in the (n, c, h, w) order (as the network holds them after
// preparation) and are packed into the kernel's layout by a first forward outside the timing;
// activations the network fuses into a producer are set up the same way (an in-place Relu
// handed to the convolution before it).
//
// Reported per case: time per forward, the layer class and kernel as the label, GFLOP/s for the
// convolutions, and the bytes read and written per second for the element-wise families. The
// rows ending in /simd run the convolutions as simd::Conv at AVX2 with FMA whatever class the
// registry makes for "Conv", so that its kernels can be set against the x86 fast paths.
#include <benchmark/benchmark.h>

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core_layers.h"
#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_conv.h"
#include "engine/layer.h"
#include "engine/layer_registry.h"
#include "engine/net.h"
#include "engine/run_env.h"
#include "engine/simd/conv.h"
#include "engine/simd/depthwise.h"
#include "engine/simd/pooling.h"
#include "engine/tensor.h"
#include "tests/support/cpu_levels.h"

using namespace VexaMobile;
using testsupport::CpuLevel;

namespace {

// The levels whose kernel choices differ for at least one family here.
const struct {
    CpuLevel level;
    const char* name;
} kLevels[] = {
    {CpuLevel::Sse2, "Sse2"},
    {CpuLevel::Avx, "Avx"},
    {CpuLevel::AvxFma, "AvxFma"},
    {CpuLevel::Avx2Fma, "Avx2Fma"},
};

std::string className(const Layer& layer) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(layer).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : typeid(layer).name();
    std::free(name);
    const std::string prefix = "VexaMobile::";
    if (result.compare(0, prefix.size(), prefix) == 0) result.erase(0, prefix.size());
    return result;
}

// A few layers in a network of their own (the network owns the layers, the tensor maps and
// the x86 run environment; its run skips the activations a producer applied, as in the
// embedded network).
class LayerRig {
public:
    LayerRig() : net_(new x86::RunEnv) {}

    // An activation tensor of random values in [-range, range], NHWC.
    void input(const std::string& name, int h, int w, int c, float range = 1.0f) {
        Tensor& t = net_.blobs[name];
        t.setName(name);
        t.n = 1, t.h = h, t.w = w, t.c = c;
        t.layoutId = LayoutNhwc;
        fill(t.data(LayoutNhwc), t.elementCount(), range);
    }

    // A constant tensor of random values, stored in the (n, c, h, w) order like the model's.
    void weight(const std::string& name, int n, int h, int w, int c) {
        Tensor& t = net_.weights[name];
        t.setName(name);
        t.n = n, t.h = h, t.w = w, t.c = c;
        t.layoutId = LayoutNchw;
        fill(t.data(LayoutNchw), t.elementCount(), 0.5f);
    }

    Layer* layer(const std::string& type, const std::vector<std::string>& tensors,
                 const std::vector<std::string>& weightNames = {},
                 const std::vector<int32_t>& params = {}) {
        LayerRecord record{};
        const std::string name = type + std::to_string(net_.layers.size());
        record.name = name.c_str();
        record.type = type.c_str();
        for (size_t i = 0; i < params.size() && i < size_t(kLayerRecordParams); ++i)
            record.params[i] = params[i];
        for (size_t i = 0; i < tensors.size() && i < size_t(kLayerRecordNames); ++i)
            record.tensorNames[i] = tensors[i].c_str();
        for (size_t i = 0; i < weightNames.size() && i < size_t(kLayerRecordNames); ++i)
            record.weightNames[i] = weightNames[i].c_str();
        Layer* made = type == "Conv" && convCreator ? convCreator(&record, &net_.blobs, &net_.weights)
                                                    : createLayer(kX86BackendId, &record, &net_.blobs, &net_.weights);
        if (made) {
            made->index = int32_t(net_.layers.size());
            net_.layers.push_back(made);
        }
        return made;
    }

    // Prepares every layer and runs once, which packs the weights for the current level's
    // kernels (a packed weight tensor cannot be repacked for another level, so each case builds
    // its rig under its own level). False when a layer is missing or refuses.
    bool prepare() {
        for (Layer* l : net_.layers)
            if (!l || !l->prepare(net_.runEnv)) return false;
        net_.prepared = true;
        if (!net_.run()) return false;
        for (auto& kept : fresh_) {
            const float* p = kept.first->data(LayoutNhwc);
            kept.second.assign(p, p + kept.first->elementCount());
        }
        return true;
    }

    bool run() { return net_.run(); }

    // A tensor that a layer updates in place: its contents after preparation are written back
    // every few runs, so that repeated updates neither drift into subnormal numbers (hard-swish
    // halves small values) nor grow without bound (a residual sum).
    void keepFresh(const std::string& name) { fresh_.emplace_back(&net_.blobs[name], std::vector<float>()); }
    bool hasFresh() const { return !fresh_.empty(); }
    void refresh() {
        for (auto& kept : fresh_)
            std::memcpy(kept.first->data(LayoutNhwc), kept.second.data(), kept.second.size() * sizeof(float));
    }

    Layer& first() { return *net_.layers.front(); }
    Layer* second() { return net_.layers.size() > 1 ? net_.layers[1] : nullptr; }
    core::RunEnv* env() { return net_.runEnv; }
    Tensor& blob(const std::string& name) { return net_.blobs[name]; }

    // Makes "Conv" layers with this creator instead of the registry's (null: the registry's).
    LayerCreator convCreator = nullptr;

private:
    void fill(float* p, int64_t count, float range) {
        if (!p) return;
        std::uniform_real_distribution<float> dist(-range, range);
        for (int64_t i = 0; i < count; ++i) p[i] = dist(rng_);
    }

    Net net_;
    std::mt19937 rng_{2024};
    std::vector<std::pair<Tensor*, std::vector<float>>> fresh_;
};

// ---- Labels: the class the registry made and, where its choice can be asked, the kernel ----

// Whether the Relu behind a convolution was applied by its kernel or ran as a layer of its own.
std::string reluNote(LayerRig& rig) {
    Layer* relu = rig.second();
    if (!relu) return "";
    return relu->fusedByProducer ? " +relu fused" : " +relu as a layer";
}

std::string convLabel(LayerRig& rig) {
    Layer& l = rig.first();
    std::string label = className(l);
    // An x86 convolution runs its fast kernel when it has one for the layer, else the simd tree.
    if (auto* fast = dynamic_cast<x86::Conv*>(&l)) {
        x86::ConvFastShape s;
        const x86::ConvFastKernel k =
            fast->fastShape(s) ? x86::selectConvFast(s, hasAvxFma()) : x86::ConvFastKernel::None;
        if (k != x86::ConvFastKernel::None) return label + " " + x86::convFastKernelName(k) + reluNote(rig);
    }
    if (auto* conv = dynamic_cast<simd::Conv*>(&l)) {
        simd::ConvShape s;
        if (conv->convShape(s))
            label += " " + std::string(simd::convKernelName(simd::selectConvKernel(s, simd::convIsaForProcessor())));
    }
    return label + reluNote(rig);
}

std::string depthwiseLabel(LayerRig& rig) {
    Layer& l = rig.first();
    std::string label = className(l);
    if (auto* dw = dynamic_cast<simd::DepthwiseConv*>(&l)) {
        simd::DwShape s;
        if (dw->dwShape(s)) {
            const simd::DwLevel level = simd::currentDwLevel();
            const simd::DwKernel k = typeid(l) == typeid(simd::DepthwiseConv)
                                         ? simd::selectSimdDepthwise(s, level.avx2Fma)
                                         : simd::selectDepthwise(s, level);
            label += " " + std::string(simd::dwKernelName(k));
        }
    }
    return label + reluNote(rig);
}

std::string poolingLabel(LayerRig& rig) {
    Layer& l = rig.first();
    std::string label = className(l);
    if (auto* pool = dynamic_cast<simd::Pooling*>(&l)) {
        const simd::PoolKernel k = simd::choosePoolKernel(
            simd::poolKindOf(l.type), simd::Pooling::kernelSet(rig.env()), pool->shape());
        label += " " + std::string(simd::poolKernelName(k));
    }
    return label;
}

std::string classLabel(LayerRig& rig) { return className(rig.first()); }

// ---- The cases ----

struct Case {
    std::string name;                        // family/shape
    std::function<void(LayerRig&)> build;    // inputs, weights and layers
    std::function<std::string(LayerRig&)> label;
    bool convolution;                        // report GFLOP/s from the layer's operation count
    int64_t bytesPerRun;                     // element-wise families: bytes read and written
};

std::vector<int32_t> geometry(int k, int stride, int padL, int padR, int padT, int padB, int group = 0) {
    return {k, k, padL, padR, padT, padB, stride, stride, 1, 1, group};
}

// A convolution (or a depthwise one, group = channels) of input h x w x inC into C channels,
// optionally followed by an in-place Relu handed to it as the network's fusion pass does.
void buildConv(LayerRig& rig, const std::string& type, int h, int w, int inC, int C, int k, int stride,
               bool relu) {
    rig.input("x", h, w, inC);
    const bool depthwise = type == "DepthwiseConv";
    rig.weight("w", C, k, k, depthwise ? 1 : inC);
    rig.weight("b", 1, 1, 1, C);
    const int pad = k / 2;
    const std::vector<int32_t> params = stride == 2 ? geometry(k, 2, 0, 1, 0, 1, depthwise ? C : 0)
                                                    : geometry(k, 1, pad, pad, pad, pad, depthwise ? C : 0);
    rig.layer(type, {"x", "y"}, {"w", "b"}, params);
    if (relu) rig.layer("Relu", {"y", "y"}, {}, {ActivationRelu});
}

std::string shapeName(int h, int w, int c) {
    return std::to_string(h) + "x" + std::to_string(w) + "x" + std::to_string(c);
}

std::vector<Case> cases() {
    std::vector<Case> all;

    // Pointwise convolutions: the expansions and projections of the blocks (the first two with
    // the Relu the network fuses into them).
    const struct {
        int side, inC, C;
        bool relu;
    } pointwise[] = {
        {56, 16, 72, true}, {28, 24, 88, true}, {14, 40, 240, false},
        {14, 240, 40, false}, {7, 96, 576, false}, {7, 576, 96, false},
    };
    for (const auto& p : pointwise) {
        const std::string name = "pointwise/" + shapeName(p.side, p.side, p.inC) + "to" + std::to_string(p.C) +
                                 (p.relu ? "_relu" : "");
        all.push_back({name,
                       [p](LayerRig& rig) { buildConv(rig, "Conv", p.side, p.side, p.inC, p.C, 1, 1, p.relu); },
                       convLabel, true, 0});
    }

    // The stem: 224x224x3 to 112x112x16, 3x3 stride 2, padded right and bottom only.
    all.push_back({"stem/224x224x3to16_3x3s2",
                   [](LayerRig& rig) { buildConv(rig, "Conv", 224, 224, 3, 16, 3, 2, false); }, convLabel,
                   true, 0});

    // Depthwise 3x3 (with the Relu of the first three, as in the network).
    const struct {
        int side, C, stride;
        bool relu;
    } depthwise[] = {
        {112, 16, 2, true}, {56, 72, 2, true}, {28, 88, 1, true}, {14, 240, 1, false}, {7, 576, 1, false},
    };
    for (const auto& d : depthwise) {
        const std::string name = "depthwise/" + shapeName(d.side, d.side, d.C) + "_s" + std::to_string(d.stride) +
                                 (d.relu ? "_relu" : "");
        all.push_back({name,
                       [d](LayerRig& rig) {
                           buildConv(rig, "DepthwiseConv", d.side, d.side, d.C, d.C, 3, d.stride, d.relu);
                       },
                       depthwiseLabel, true, 0});
    }

    // Hard-swish in place on its input, values spread over the curved part [-3, 3] and beyond.
    for (const auto& s : {std::make_pair(56, 72), std::make_pair(14, 240)}) {
        const int side = s.first, c = s.second;
        all.push_back({"hardswish/" + shapeName(side, side, c),
                       [side, c](LayerRig& rig) {
                           rig.input("x", side, side, c, 4.0f);
                           rig.layer("HardSwish", {"x", "x"}, {}, {ActivationHardSwish});
                           rig.keepFresh("x");
                       },
                       classLabel, false, int64_t(side) * side * c * 4 * 2});
    }

    // The residual Add, in place on its first input.
    all.push_back({"add/28x28x24",
                   [](LayerRig& rig) {
                       rig.input("a", 28, 28, 24);
                       rig.input("b", 28, 28, 24);
                       rig.layer("Add", {"a", "b", "a"}, {}, {BinaryOpAdd});
                       rig.keepFresh("a");
                   },
                   classLabel, false, int64_t(28) * 28 * 24 * 4 * 3});

    // Global average pooling of the last feature map.
    all.push_back({"globalavgpool/7x7x576",
                   [](LayerRig& rig) {
                       rig.input("x", 7, 7, 576);
                       rig.layer("GlobalAveragePool", {"x", "y"});
                   },
                   poolingLabel, false, int64_t(7) * 7 * 576 * 4 + 576 * 4});
    return all;
}

void runCase(benchmark::State& state, const Case& c, CpuLevel level, LayerCreator convCreator) {
    testsupport::ForcedCpu forced(level);
    LayerRig rig;
    rig.convCreator = convCreator;
    c.build(rig);
    if (!rig.prepare()) {
        state.SkipWithError("the layer was not created or refused its shape");
        return;
    }
    const bool refresh = rig.hasFresh();
    int sinceRefresh = 0;
    bool ok = true;
    for (auto _ : state) {
        if (refresh && ++sinceRefresh == 32) {
            state.PauseTiming();
            rig.refresh();
            sinceRefresh = 0;
            state.ResumeTiming();
        }
        ok = rig.run() && ok;
        benchmark::ClobberMemory();
    }
    if (!ok) state.SkipWithError("a forward failed");
    state.SetItemsProcessed(state.iterations());
    if (c.convolution)
        state.counters["GFLOP/s"] =
            benchmark::Counter(double(rig.first().flops) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    if (c.bytesPerRun > 0) state.SetBytesProcessed(state.iterations() * c.bytesPerRun);
    state.SetLabel(c.label(rig));
}

const bool registered = [] {
    for (const Case& c : cases())
        for (const auto& l : kLevels) {
            if (!testsupport::cpuLevelRunsHere(l.level)) continue;
            const CpuLevel level = l.level;
            benchmark::RegisterBenchmark((c.name + "/" + l.name).c_str(), [c, level](benchmark::State& state) {
                runCase(state, c, level, nullptr);
            })->Unit(benchmark::kMicrosecond);
        }
    // The simd convolution itself where the registry's class may run kernels of its own first
    // (its 256-bit kernels need AVX2 with FMA; below that both take the 128-bit tree).
    if (testsupport::cpuLevelRunsHere(CpuLevel::Avx2Fma))
        for (const Case& c : cases()) {
            if (c.name.compare(0, 9, "pointwise") != 0 && c.name.compare(0, 4, "stem") != 0) continue;
            benchmark::RegisterBenchmark((c.name + "/Avx2Fma/simd").c_str(), [c](benchmark::State& state) {
                runCase(state, c, CpuLevel::Avx2Fma, &createLayerOf<simd::Conv>);
            })->Unit(benchmark::kMicrosecond);
        }
    return true;
}();

}  // namespace
