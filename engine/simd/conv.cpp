#include "engine/simd/conv.h"

#include "engine/cpu_info.h"
#include "engine/run_env.h"
#include "engine/simd/conv_kernels.h"
#include "engine/simd/kernel_set.h"
#include "engine/simd/layer_args.h"
#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {

namespace {

bool isFirstLayer(ConvKernel k) {
    return k == ConvKernel::conv3x3s2C1Sse || k == ConvKernel::conv3x3s2C3Sse ||
           k == ConvKernel::conv3x3s2C1Avx || k == ConvKernel::conv3x3s2C3Avx;
}

bool fuses(ConvKernel k) {
    return k != ConvKernel::convReference && k != ConvKernel::convSingleOutSse &&
           k != ConvKernel::convSingleOutAvx;
}

}  // namespace

bool runConvKernel(ConvKernel k, const ConvArgs& a) {
    switch (k) {
    case ConvKernel::convReference: convReference(a); return true;
    case ConvKernel::convSingleOutSse: convSingleOutSse(a); return true;
    case ConvKernel::convSingleOutAvx: avx2::convSingleOutAvx(a); return true;
    case ConvKernel::conv1x1Sse4: conv1x1Sse4(a); return true;
    case ConvKernel::conv1x1Sse8: conv1x1Sse8(a); return true;
    case ConvKernel::conv1x1Avx8: avx2::conv1x1Avx8(a); return true;
    case ConvKernel::conv1x1Avx16: avx2::conv1x1Avx16(a); return true;
    case ConvKernel::conv3x3s2C1Sse: return conv3x3s2C1Sse(a);
    case ConvKernel::conv3x3s2C3Sse: return conv3x3s2C3Sse(a);
    case ConvKernel::conv3x3s2C1Avx: return avx2::conv3x3s2C1Avx(a);
    case ConvKernel::conv3x3s2C3Avx: return avx2::conv3x3s2C3Avx(a);
    case ConvKernel::convSse4: convSse4(a); return true;
    case ConvKernel::convSse8: convSse8(a); return true;
    case ConvKernel::convAvx8: avx2::convAvx8(a); return true;
    case ConvKernel::convAvx16: avx2::convAvx16(a); return true;
    case ConvKernel::convDilatedSse4: convDilatedSse4(a); return true;
    case ConvKernel::convDilatedSse8: convDilatedSse8(a); return true;
    case ConvKernel::convDilatedAvx8: avx2::convDilatedAvx8(a); return true;
    case ConvKernel::convDilatedAvx16: avx2::convDilatedAvx16(a); return true;
    }
    return false;
}

int convKernelLayout(ConvKernel k) {
    switch (k) {
    case ConvKernel::convReference:
    case ConvKernel::convSingleOutSse:
    case ConvKernel::convSingleOutAvx: return LayoutNhwc;
    case ConvKernel::conv1x1Sse4:
    case ConvKernel::convSse4:
    case ConvKernel::convDilatedSse4:
    case ConvKernel::conv3x3s2C1Sse:
    case ConvKernel::conv3x3s2C3Sse: return LayoutBlock4;
    case ConvKernel::conv1x1Avx16:
    case ConvKernel::convAvx16:
    case ConvKernel::convDilatedAvx16: return LayoutBlock16;
    default: return LayoutBlock8;
    }
}

bool Conv::forward(core::RunEnv* env) {
    return useWideKernels(env, hasAvx2Fma()) ? runAvx2() : runSse();
}

bool Conv::runSse() {
    ConvShape s;
    return convShape(s) && runKernel(selectConvSse(s));
}

bool Conv::runAvx2() {
    ConvShape s;
    return convShape(s) && runKernel(selectConvAvx2(s));
}

bool Conv::convShape(ConvShape& s) const {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0] || !weights) return false;
    setConvShape(s, *this, *inputs[0], *outputs[0]);
    return true;
}

bool Conv::runKernel(ConvKernel kernel) {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0] || !weights) return false;
    Tensor& in = *inputs[0];
    Tensor& out = *outputs[0];
    ConvArgs a;
    setConvShape(a, *this, in, out);
    // Every kernel reads C x kernelH x kernelW x inC weights and C bias floats: other weight dims,
    // or a shorter bias (the shared zero bias of layers without one holds 1024 floats), are
    // declined before anything is fetched or marked.
    ConvTensorSizes sizes;
    setConvTensorSizes(sizes, *this);
    if (!convTensorsFit(sizes, a)) return false;
    // Only the first-layer kernels read bytes. They accept (and mark) the fused activation
    // before they test their input; every other kernel marks it only when it has an input it can
    // read, so a layer declined for its input marks nothing.
    const bool readsBytes = isFirstLayer(kernel);
    const bool hasInput = setConvInput(a, in, readsBytes);
    if (fuses(kernel) && (hasInput || readsBytes)) a.post = acceptPostOp(*this, PostOpKindsSimd);
    if (!hasInput) return false;
    a.output = out.data(LayoutNhwc);
    a.weights = weights->data(convKernelLayout(kernel));
    a.bias = bias ? bias->data(LayoutNhwc) : nullptr;
    if (!a.output || !a.weights || (bias && !a.bias)) return false;
    return runConvKernel(kernel, a);
}

}  // namespace simd
}  // namespace VexaMobile
