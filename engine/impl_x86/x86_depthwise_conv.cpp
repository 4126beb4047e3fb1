/*
 * Runs a 3x3 depthwise layer on the AVX and FMA kernels when processor, shape and buffers allow,
 * and otherwise on the simd base class. forward checks the shape and tries runFast, which picks a
 * kernel, fills one argument block and runs it. Each refusal in runFast comes before a kernel
 * writes output, so forward can still fall back.
 */
#include "engine/impl_x86/x86_depthwise_conv.h"

#include <cstdint>

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_depthwise_conv_64_asm.h"
#include "engine/numeric.h"
#include "engine/simd/layer_args.h"
#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace x86 {

simd::RowSplit dwConvX86Split(int padLeft, int padRight, int strideW, int outW, bool wide) {
    simd::RowSplit s = simd::splitRow(padLeft, padRight, strideW, outW, wide ? 5 : 4);
    // The kernels' tile loop treats each stride other than 1 as 2, so at a stride of 3 it would
    // read the wrong pixels. An empty interior sends those columns to the one-by-one path.
    if (strideW != 1 && strideW != 2) s.interiorEnd = s.leftEnd;
    return s;
}

namespace {
bool aligned32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31u) == 0; }
}  // namespace

bool DepthwiseConv::forward(core::RunEnv* env) {
    simd::DwShape s;
    if (!dwShape(s) || !simd::dwShapeSupported(s)) return false;
    if (group == s.C && runFast()) return true;
    return simd::DepthwiseConv::forward(env);
}

bool DepthwiseConv::runFast() {
    simd::DwShape s;
    if (!dwShape(s)) return false;
    const simd::DwKernel kernel = simd::selectX86Depthwise(s, hasAvxFma());
    if (kernel == simd::DwKernel::None) return false;
    Tensor& in = *inputs[0];
    Tensor& out = *outputs[0];
    simd::DwConvArgs a;
    a.input = in.data(LayoutNhwc);
    a.output = out.data(LayoutNhwc);
    // The kernels load and store with aligned 256-bit accesses (tensor buffers are 64-byte
    // aligned; an attached buffer need not be).
    if (!a.input || !a.output || !aligned32(a.input) || !aligned32(a.output)) return false;
    a.weights = weights->data(LayoutBlock16);
    if (!a.weights || !aligned32(a.weights)) return false;
    float* zeroBias = nullptr;
    if (bias) {
        a.bias = bias->data(LayoutNhwc);
        if (!a.bias) return false;
    } else {
        // Stands in for a missing bias, since the kernels load C floats without a null test. Past
        // the null test below, no return comes before alignedFree.
        zeroBias = simd::paddedBiasCopy(nullptr, 0, (size_t)s.C);
        if (!zeroBias) return false;
        a.bias = zeroBias;
    }
    setGeometry(a);
    const bool wide = kernel == simd::DwKernel::X86Dw3x3S1Wide;
    a.split = dwConvX86Split(padLeft, padRight, strideW, a.outW, wide);
    a.post = simd::acceptPostOp(*this, simd::PostOpKindsReluOnly);
    if (wide)
        avxfma::dwConv3x3x86S1Wide(a);
    else
        avxfma::dwConv3x3x86(a);
    alignedFree(zeroBias);
    return true;
}

}  // namespace x86
}  // namespace VexaMobile
