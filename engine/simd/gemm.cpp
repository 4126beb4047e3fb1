/*
 * Computes a matrix product in which one operand is a vector. forward settles the instruction set,
 * then both entry points meet in runDriver, which checks the tensors, asks chooseGemvPath for a
 * path and hands raw float pointers to the kernel. A refusal returns false before any kernel runs.
 */
#include "engine/simd/gemm.h"

#include "engine/cpu_info.h"
#include "engine/run_env.h"
#include "engine/simd/gemm_kernels.h"
#include "engine/simd/kernel_set.h"

namespace VexaMobile {
namespace simd {

// The order of the tests matters: M = 1, N = 1 without transA takes the first path even when
// transB is set. M = 1, N = 10 without transB gives ColAxpy, and M = 2, N = 10 is Unsupported.
GemvPath chooseGemvPath(int M, int N, bool transA, bool transB) {
    if (N == 1 && !transA) return GemvPath::RowDotInput;
    if (M != 1) return GemvPath::Unsupported;
    return transB ? GemvPath::RowDotWeights : GemvPath::ColAxpy;
}

bool Gemm::forward(core::RunEnv* env) {
    return useWideKernels(env, hasAvx2Fma()) ? runAvx2() : runSse();
}

bool Gemm::runSse() { return runDriver(false); }
bool Gemm::runAvx2() { return runDriver(true); }

bool Gemm::runDriver(bool wide) {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0] || !weights) return false;
    const core::GemmShape& s = productShape;
    const GemvPath path =
        s.computable() ? chooseGemvPath(s.M, s.N, transA != 0, transB != 0) : GemvPath::Unsupported;
    if (path == GemvPath::Unsupported) return false;
    const float* a = inputs[0]->data(LayoutNhwc);
    float* y = outputs[0]->data(LayoutNhwc);
    const float* b = weights->floatData;
    const float* bias = this->bias ? this->bias->floatData : nullptr;
    if (!a || !y || !b) return false;
    auto rowDot = wide ? gemvRowDotAvx : gemvRowDotSse;
    switch (path) {
        case GemvPath::RowDotInput: rowDot(a, b, bias, y, s.M, s.K); return true;
        // The operands swap here: B supplies N rows of K floats and A is the vector.
        case GemvPath::RowDotWeights: rowDot(b, a, bias, y, s.N, s.K); return true;
        case GemvPath::ColAxpy: (wide ? gemvColAxpyAvx : gemvColAxpySse)(b, a, bias, y, s.N, s.K); return true;
        case GemvPath::Unsupported: break;
    }
    return false;
}

}  // namespace simd
}  // namespace VexaMobile
