// Kernels of the x86 float fast path (AVX with FMA, x86_gemm_avxfma.cpp) over weights packed by
// packGemvWeights with blocks of 16.
#pragma once

namespace VexaMobile {
namespace x86 {

constexpr int kGemvFastBlock = 16;

// y[t] = bias[t] (or nothing) + sum_k A[k] * B[k][t] for t < N, with K a multiple of 16. Each
// output keeps one 8-float accumulator (fused multiply-add over k and k+8 of each block), reduced
// pairwise: lanes in pairs, then pairs of pairs, then the two halves.
void gemvX86AvxKernel(const float* packed, const float* a, const float* bias, float* y, int K,
                      int N);

}  // namespace x86
}  // namespace VexaMobile
