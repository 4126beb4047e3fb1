/*
 * Runs a pooling layer by reducing each request to a PoolKernel value and a PoolArgs record.
 * forward derives kind and set, runChoice maps them to one of six entry points, and these let
 * choosePoolKernel decide from shape(). The result passes through run, which fetches the buffers
 * and calls runPoolKernel. The border routines take a separate route that skips the kernel choice
 * and uses the float slots directly.
 */
#include "engine/simd/pooling.h"

#include "engine/cpu_info.h"
#include "engine/run_env.h"
#include "engine/simd/kernel_set.h"
#include "engine/simd/layer_args.h"

namespace VexaMobile {
namespace simd {

PoolSet Pooling::kernelSet(const core::RunEnv* env) {
    // Asks for hasAvx alone, while Gemm asks for hasAvx2Fma, so the two layers can run at
    // different widths on the same processor.
    return useWideKernels(env, hasAvx()) ? PoolSet::Avx : PoolSet::Sse;
}

bool Pooling::forward(core::RunEnv* env) {
    return runChoice(poolKindOf(type), kernelSet(env));
}

bool Pooling::runChoice(PoolKind kind, PoolSet set) {
    const bool avx = set == PoolSet::Avx;
    switch (kind) {
        case PoolKind::GlobalAverage: return avx ? runGlobalAvgAvx() : runGlobalAvgSse();
        case PoolKind::Average: return avx ? runAvgAvx() : runAvgSse();
        // Max leaves the switch for the final return, which also serves a kind value outside the
        // three cases.
        case PoolKind::Max: break;
    }
    return avx ? runMaxAvx() : runMaxSse();
}

// Sizes are filled in only from tensors that exist, so this can run before the tensors are
// checked; run turns a missing one into false later, through fetch.
PoolShape Pooling::shape() const {
    PoolShape s;
    setWindow(s, *this);
    if (!inputs.empty() && inputs[0]) {
        s.inH = inputs[0]->h;
        s.inW = inputs[0]->w;
    }
    if (!outputs.empty() && outputs[0]) {
        s.outH = outputs[0]->h;
        s.outW = outputs[0]->w;
        s.outC = outputs[0]->c;
    }
    return s;
}

// Kind and set are fixed by the entry point, with no processor check here: a caller that does not
// come through forward must know that the set is supported.
bool Pooling::runGlobalAvgSse() { return run(choosePoolKernel(PoolKind::GlobalAverage, PoolSet::Sse, shape())); }
bool Pooling::runGlobalAvgAvx() { return run(choosePoolKernel(PoolKind::GlobalAverage, PoolSet::Avx, shape())); }
bool Pooling::runAvgSse() { return run(choosePoolKernel(PoolKind::Average, PoolSet::Sse, shape())); }
bool Pooling::runAvgAvx() { return run(choosePoolKernel(PoolKind::Average, PoolSet::Avx, shape())); }
bool Pooling::runMaxSse() { return run(choosePoolKernel(PoolKind::Max, PoolSet::Sse, shape())); }
bool Pooling::runMaxAvx() { return run(choosePoolKernel(PoolKind::Max, PoolSet::Avx, shape())); }

// Dereferences inputs[0] and outputs[0] without a test, so callers check them first, as fetch and
// border do.
PoolArgs Pooling::argsOver(const float* in, float* out) const {
    PoolArgs a;
    a.in = in;
    a.out = out;
    const Tensor* input = inputs[0];
    const Tensor* output = outputs[0];
    a.inH = input->h;
    a.inW = input->w;
    a.inC = input->c;
    a.outH = output->h;
    a.outW = output->w;
    a.outC = output->c;
    setWindow(a, *this);
    return a;
}

// Both data calls come before argsOver, so the sizes are read after the tensors have been asked
// for NHWC. The record is written only on success.
bool Pooling::fetch(PoolArgs& a) {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0]) return false;
    const float* in = inputs[0]->data(LayoutNhwc);
    float* out = outputs[0]->data(LayoutNhwc);
    if (!in || !out) return false;
    a = argsOver(in, out);
    return true;
}

// The named kernel methods and the six choice methods all start their kernel here, which gives
// them the same tensor checks.
bool Pooling::run(PoolKernel kernel) {
    PoolArgs a;
    if (!fetch(a)) return false;
    runPoolKernel(kernel, a);
    return true;
}

// From here on each method forces one kernel without looking at geometry or channel count, so the
// caller must meet that kernel's conditions.
bool Pooling::globalAvgPoolSse4() { return run(PoolKernel::GlobalAvgSse4); }
bool Pooling::globalAvgPoolSse8() { return run(PoolKernel::GlobalAvgSse8); }
bool Pooling::globalAvgPoolAvx8() { return run(PoolKernel::GlobalAvgAvx8); }
bool Pooling::globalAvgPoolAvx16() { return run(PoolKernel::GlobalAvgAvx16); }
bool Pooling::maxPool3x3s2Sse4() { return run(PoolKernel::MaxPool3x3s2Sse4); }
bool Pooling::maxPool3x3s2Sse8() { return run(PoolKernel::MaxPool3x3s2Sse8); }
bool Pooling::maxPool3x3s2Avx8() { return run(PoolKernel::MaxPool3x3s2Avx8); }
bool Pooling::maxPool3x3s2Avx16() { return run(PoolKernel::MaxPool3x3s2Avx16); }
bool Pooling::poolGeneric(int mode) {
    // A mode other than 0 means average, so 2 acts like 1.
    return run(mode == 0 ? PoolKernel::GenericMax : PoolKernel::GenericAverage);
}
bool Pooling::avgPoolSse4() { return run(PoolKernel::AvgPoolSse4); }
bool Pooling::maxPoolSse4() { return run(PoolKernel::MaxPoolSse4); }
bool Pooling::avgPoolSse8() { return run(PoolKernel::AvgPoolSse8); }
bool Pooling::maxPoolSse8() { return run(PoolKernel::MaxPoolSse8); }
bool Pooling::avgPoolAvx8() { return run(PoolKernel::AvgPoolAvx8); }
bool Pooling::maxPoolAvx8() { return run(PoolKernel::MaxPoolAvx8); }
bool Pooling::avgPoolAvx16() { return run(PoolKernel::AvgPoolAvx16); }
bool Pooling::maxPoolAvx16() { return run(PoolKernel::MaxPoolAvx16); }

// Taking the routine as a pointer lets the eight wrappers below share one set of checks. When a
// tensor or float buffer is missing, cursor stays where it was and the caller gets no signal.
void Pooling::border(void (*routine)(const PoolArgs&, int&, int, int), int& cursor, int stop,
                     int outRow) {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0] ||
        !inputs[0]->floatData || !outputs[0]->floatData) {
        return;
    }
    // Uses floatData as it stands instead of asking for a layout, since a border call works on
    // buffers that an interior kernel is already using.
    routine(argsOver(inputs[0]->floatData, outputs[0]->floatData), cursor, stop, outRow);
}

void Pooling::avgPoolBorderSse4(int& c, int stop, int row) { border(pool::avgPoolBorderSse4, c, stop, row); }
void Pooling::maxPoolBorderSse4(int& c, int stop, int row) { border(pool::maxPoolBorderSse4, c, stop, row); }
void Pooling::avgPoolBorderSse8(int& c, int stop, int row) { border(pool::avgPoolBorderSse8, c, stop, row); }
void Pooling::maxPoolBorderSse8(int& c, int stop, int row) { border(pool::maxPoolBorderSse8, c, stop, row); }
void Pooling::avgPoolBorderAvx8(int& c, int stop, int row) { border(pool::avgPoolBorderAvx8, c, stop, row); }
void Pooling::maxPoolBorderAvx8(int& c, int stop, int row) { border(pool::maxPoolBorderAvx8, c, stop, row); }
void Pooling::avgPoolBorderAvx16(int& c, int stop, int row) { border(pool::avgPoolBorderAvx16, c, stop, row); }
void Pooling::maxPoolBorderAvx16(int& c, int stop, int row) { border(pool::maxPoolBorderAvx16, c, stop, row); }

}  // namespace simd
}  // namespace VexaMobile
