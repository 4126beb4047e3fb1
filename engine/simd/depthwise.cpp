/*
 * Computes a depthwise or grouped convolution by choosing one kernel from the layer's shape and
 * calling it on the raw tensor buffers. forward takes the 128-bit or the 256-bit path; each fills
 * a DwShape, lets selectSimdDepthwise pick the kernel and hands it to runKernel. dwShape has to
 * succeed first, because runKernel dereferences the first input and output without testing them.
 */
#include "engine/simd/depthwise.h"

#include "engine/cpu_info.h"
#include "engine/numeric.h"
#include "engine/run_env.h"
#include "engine/simd/depthwise_kernels.h"
#include "engine/simd/grouped_conv_kernels.h"
#include "engine/simd/kernel_set.h"
#include "engine/simd/layer_args.h"
#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {

bool DepthwiseConv::dwShape(DwShape& s) const {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0]) return false;
    setConvShape(s, *this, *inputs[0], *outputs[0]);
    setConvTensorSizes(s, *this);
    s.group = group;
    return true;
}

bool DepthwiseConv::forward(core::RunEnv* env) {
    return useWideKernels(env, hasAvx2Fma()) ? runAvx2() : runSse();
}

bool DepthwiseConv::runSse() {
    DwShape s;
    return dwShape(s) && runKernel(selectSimdDepthwise(s, false));
}

bool DepthwiseConv::runAvx2() {
    DwShape s;
    return dwShape(s) && runKernel(selectSimdDepthwise(s, true));
}

void DepthwiseConv::setGeometry(DwConvArgs& a) const {
    setConvShape(a, *this, *inputs[0], *outputs[0]);
    a.group = group;
}

bool DepthwiseConv::runKernel(DwKernel kernel) {
    // The x86 ids have no case in the switch below, so without this test they would return true
    // with nothing computed.
    if (kernel == DwKernel::None || kernel == DwKernel::X86Dw3x3 || kernel == DwKernel::X86Dw3x3S1Wide)
        return false;
    Tensor& in = *inputs[0];
    Tensor& out = *outputs[0];
    DwConvArgs a;
    a.input = in.data(LayoutNhwc);
    a.output = out.data(LayoutNhwc);
    a.weights = weights->data(dwKernelLayout(kernel));
    a.bias = bias ? bias->data(LayoutNhwc) : nullptr;
    // A missing bias tensor is fine and leaves a.bias null; one that exists but gives no data is a
    // failure.
    if (!a.input || !a.output || !a.weights || (bias && !a.bias)) return false;
    setGeometry(a);
    a.split = splitRow(padLeft, padRight, strideW, a.outW, 4);

    if (kernel == DwKernel::DwGeneric) {  // no fused activation
        dwConvGeneric(a);
        return true;
    }
    // The grouped kernels read the bias padded to whole blocks, zero without a bias tensor.
    float* paddedBias = nullptr;
    if (dwKernelIsGrouped(kernel)) {
        const int B = dwKernelBlock(kernel);
        // Rounds C up to whole blocks: C = 24 with B = 8 gives (31 / 8) * 8 = 24.
        const size_t padded = (size_t)((a.C + B - 1) / B) * B;
        paddedBias = paddedBiasCopy(a.bias, a.C, padded);
        if (!paddedBias) return false;
        a.bias = paddedBias;
    }
    a.post = acceptPostOp(*this, PostOpKindsSimd);
    switch (kernel) {
        case DwKernel::Dw3x3s1Sse4: dwConv3x3s1Sse4(a); break;
        case DwKernel::Dw3x3s1Sse8: dwConv3x3s1Sse8(a); break;
        case DwKernel::Dw3x3s1Avx8: avx2::dwConv3x3s1Avx8(a); break;
        case DwKernel::Dw3x3s1Avx16: avx2::dwConv3x3s1Avx16(a); break;
        case DwKernel::DwSse4: dwConvSse4(a); break;
        case DwKernel::DwSse8: dwConvSse8(a); break;
        case DwKernel::DwAvx8: avx2::dwConvAvx8(a); break;
        case DwKernel::DwAvx16: avx2::dwConvAvx16(a); break;
        case DwKernel::GroupSse4: groupConvSse4(a); break;
        case DwKernel::GroupSse8: groupConvSse8(a); break;
        case DwKernel::GroupAvx8: avx2::groupConvAvx8(a); break;
        case DwKernel::GroupAvx16: avx2::groupConvAvx16(a); break;
        default: break;
    }
    // Must follow the kernel call, since for grouped kernels a.bias still points at this copy.
    alignedFree(paddedBias);
    return true;
}

}  // namespace simd
}  // namespace VexaMobile
