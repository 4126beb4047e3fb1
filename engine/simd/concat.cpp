/*
 * Joins its inputs along the channel axis: forward picks the 128-bit or 256-bit copy, and run lets
 * gather validate the shapes and fill ConcatArgs before the copy touches raw buffers.
 */
#include "engine/simd/concat.h"

#include "engine/cpu_info.h"
#include "engine/run_env.h"
#include "engine/simd/kernel_set.h"

namespace VexaMobile {
namespace simd {

bool Concat::gather(ConcatArgs& a) {
    if (outputs.empty() || !outputs[0]) return false;
    Tensor& out = *outputs[0];
    ConcatShape s;
    // Must precede the loop, which fills arrays of kConcatMaxInputs entries.
    if (inputs.size() > (size_t)kConcatMaxInputs) return false;
    s.inputs = (int)inputs.size();
    for (int j = 0; j < s.inputs; ++j) {
        if (!inputs[j]) return false;
        s.channels[j] = inputs[j]->c;
        s.inputFloats[j] = inputs[j]->elementCount();
    }
    s.outC = out.c;
    s.outFloats = out.elementCount();
    s.pixels = (int64_t)out.h * out.w;
    if (!concatSupported(s)) return false;
    // The args keep their defaults of zero inputs and zero pixels, so the kernel that run calls
    // next copies nothing and the layer succeeds.
    if (s.inputs == 0) return true;

    a.output = out.data(LayoutNhwc);
    if (!a.output) return false;
    a.inputs = s.inputs;
    a.pixels = s.pixels;
    for (int j = 0; j < s.inputs; ++j) {
        a.input[j] = inputs[j]->data(LayoutNhwc);
        if (!a.input[j]) return false;
        a.channels[j] = s.channels[j];
    }
    return true;
}

bool Concat::forward(core::RunEnv* env) {
    return useWideKernels(env, hasAvx()) ? runAvx() : runSse();
}

bool Concat::run(void (*kernel)(const ConcatArgs&)) {
    ConcatArgs a;
    if (!gather(a)) return false;
    kernel(a);
    return true;
}

bool Concat::runSse() { return run(concatSse); }
bool Concat::runAvx() { return run(concatAvx); }

}  // namespace simd
}  // namespace VexaMobile
