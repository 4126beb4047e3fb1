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

namespace gemv {

// Adds w[k]*x[k] for k = from .. K-1 to s: four at a time as
// s = w0*x0 + s + w1*x1 + w2*x2 + w3*x3, then one at a time; multiply, then add.
float rowTail(const float* w, const float* x, int from, int K, float s);

// lanes[0] + s + lanes[1] + ... + lanes[7], left to right.
float rowFinish(const float* lanes, float s);

// y[j] for the outputs j = from .. N-1 of a column product, one at a time.
void colTail(const float* W, const float* x, const float* bias, float* y, int from, int N, int K);

}  // namespace gemv
}  // namespace simd
}  // namespace VexaMobile
