/*
 * Connects the activation layer's tensors to the raw-buffer kernels. forward first checks whether
 * the producer has already done the work in place, then chooses a width. Both widths pass through
 * run, where makeArgs checks sizes and fills the arguments before a kernel touches memory.
 */
#include "engine/simd/activation.h"

#include "engine/cpu_info.h"
#include "engine/run_env.h"
#include "engine/simd/activation_vec.h"
#include "engine/simd/float_slot.h"
#include "engine/simd/kernel_set.h"

namespace VexaMobile {
namespace simd {

void activationSse(const ActivationArgs& args) { activationKernel<VecSse>(args, expCephesSse); }

void expVectorSse(const float* src, float* dst, int64_t n) {
    for (int64_t i = 0; i + 4 <= n; i += 4) _mm_storeu_ps(dst + i, expCephesSse(_mm_loadu_ps(src + i)));
}

bool Activation::skipAppliedInPlace() {
    if (inputs.empty() || outputs.empty()) return false;
    if (outputs[0] != inputs[0] || !fusedByProducer) return false;
    // Clearing the flag limits the skip to one call: the next forward computes again unless the
    // flag has been set anew.
    fusedByProducer = false;
    return true;
}

bool Activation::makeArgs(ActivationArgs& args) {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0]) return false;
    Tensor& in = *inputs[0];
    Tensor& out = *outputs[0];
    args.kind = activationType;
    args.cap = cap;
    args.alpha = alpha;
    args.count = in.elementCount();
    // An empty input counts as success: count and the default pixels are both 0, so the kernel
    // loops do nothing.
    if (args.count <= 0) {
        args.count = 0;
        return true;
    }
    args.src = floatSlot(in);
    args.dst = floatSlot(out);
    if (!args.src || !args.dst) return false;
    // The output is written over the input's element count: never past its own buffer.
    if (out.elementCount() < args.count) return false;
    if (activationType == ActivationPRelu) {
        // Without slopes nothing could be computed; with fewer than c slopes the channel loop
        // would read past them.
        if (!slopes) return false;
        args.channels = in.c;
        // The PRelu loop is bounded by pixels and channels, not by count. For n = 1, h = w = 2 and
        // c = 3 it visits 4 * 3 = 12 elements, and the last check below keeps that product within
        // count.
        args.pixels = int64_t(in.n) * in.h * in.w;
        if (args.channels <= 0 || args.pixels <= 0) {
            args.pixels = 0;
            return true;
        }
        args.slopes = floatSlot(*slopes);
        if (!args.slopes || slopes->elementCount() < args.channels) return false;
        if (args.pixels * args.channels > args.count) return false;
    }
    return true;
}

bool Activation::forward(core::RunEnv* env) {
    if (skipAppliedInPlace()) return true;
    return useWideKernels(env, hasAvx2Fma()) ? runAvx2() : runSse();
}

bool Activation::run(void (*kernel)(const ActivationArgs&)) {
    ActivationArgs args;
    if (!makeArgs(args)) return false;
    kernel(args);
    return true;
}

bool Activation::runSse() { return run(activationSse); }
bool Activation::runAvx2() { return run(activationAvx2); }

}  // namespace simd
}  // namespace VexaMobile
