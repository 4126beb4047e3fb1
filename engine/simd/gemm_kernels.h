// Float matrix-vector kernels. The 128-bit members multiply and then add; the 256-bit members
// (gemm_avx2.cpp, AVX2 with FMA) use fused multiply-add. Scalar tails are shared by both and
// round the same way at every level.
#pragma once

namespace VexaMobile {
namespace simd {

// y[i] = bias[i] (or 0) + sum_k W[i*K + k] * x[k] for i < rows.
void gemvRowDotSse(const float* W, const float* x, const float* bias, float* y, int rows, int K);
void gemvRowDotAvx(const float* W, const float* x, const float* bias, float* y, int rows, int K);

// y[j] = bias[j] (or 0) + sum_k x[k] * W[k*N + j] for j < N.
void gemvColAxpySse(const float* W, const float* x, const float* bias, float* y, int N, int K);
void gemvColAxpyAvx(const float* W, const float* x, const float* bias, float* y, int N, int K);

// Row products: the vector part over K / 8 * 8 elements in 8 lanes, its tail by dotRun from the
// bias (dot_steps.h), then laneSum of the 8 lanes onto the tail.
namespace gemv {

// y[j] for the outputs j = from .. N-1 of a column product, one at a time.
void colTail(const float* W, const float* x, const float* bias, float* y, int from, int N, int K);

}  // namespace gemv
}  // namespace simd
}  // namespace VexaMobile
