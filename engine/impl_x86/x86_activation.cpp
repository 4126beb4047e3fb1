/*
 * Runs sigmoid and swish through a vector kernel chosen at run time from the CPU's features, and
 * leaves other activation kinds to the base class. The three public run methods differ only in the
 * function they pass to runSigmoid, which gets the buffers and count from makeArgs and tells the
 * kernel whether to compute swish.
 */
#include "engine/impl_x86/x86_activation.h"

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_activation_kernels.h"
#include "engine/simd/activation_vec.h"

namespace VexaMobile {
namespace x86 {

void sigmoidSwishSse(const float* src, float* dst, int64_t n, bool swish) {
    simd::sigmoidSwishLoop<simd::VecSse, 1, false>(src, dst, n, swish, simd::expCephesSse);
}

bool Activation::forward(core::RunEnv* env) {
    if (skipAppliedInPlace()) return true;
    if (activationType == ActivationSigmoid || activationType == ActivationSwish) {
        // Widest first: a CPU with AVX2 also has AVX, so testing AVX earlier would keep the AVX2
        // kernel from being reached.
        if (hasAvx2Fma()) return runSigmoidAvx2();
        if (hasAvx()) return runSigmoidAvx();
        return runSigmoidSse();
    }
    return simd::Activation::forward(env);
}

bool Activation::runSigmoid(void (*kernel)(const float*, float*, int64_t, bool)) {
    if (activationType != ActivationSigmoid && activationType != ActivationSwish) return true;
    simd::ActivationArgs args;
    if (!makeArgs(args)) return false;
    kernel(args.src, args.dst, args.count, activationType == ActivationSwish);
    return true;
}

bool Activation::runSigmoidAvx2() { return runSigmoid(sigmoidSwishAvx2); }
bool Activation::runSigmoidAvx() { return runSigmoid(sigmoidSwishAvx); }
bool Activation::runSigmoidSse() { return runSigmoid(sigmoidSwishSse); }

}  // namespace x86
}  // namespace VexaMobile
