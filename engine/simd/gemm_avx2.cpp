// 256-bit float matrix-vector kernels (fused multiply-add); the column tail from gemm_sse.cpp.
#include <immintrin.h>

#include "engine/simd/dot_steps.h"
#include "engine/simd/gemm_kernels.h"

namespace VexaMobile {
namespace simd {

void gemvRowDotAvx(const float* W, const float* x, const float* bias, float* y, int rows, int K) {
    // Largest multiple of 8 within K: for K = 19 the vector loop covers 16 elements and dotRun the
    // last 3. For K < 8 the accumulator stays zero and the tail does all the work.
    const int vecK = K / 8 * 8;
    for (int i = 0; i < rows; ++i) {
        const float* w = W + static_cast<long>(i) * K;
        __m256 acc = _mm256_setzero_ps();
        for (int k = 0; k < vecK; k += 8) {
            acc = _mm256_fmadd_ps(_mm256_loadu_ps(w + k), _mm256_loadu_ps(x + k), acc);
        }
        float lanes[8];
        _mm256_storeu_ps(lanes, acc);
        // The bias seeds the scalar tail and the lanes are added last; another order would round
        // differently.
        const float s = dotRun(bias ? bias[i] : 0.0f, w + vecK, x + vecK, K - vecK);
        y[i] = laneSum(lanes, 8, s);
    }
}

void gemvColAxpyAvx(const float* W, const float* x, const float* bias, float* y, int N, int K) {
    // Two registers hold 16 outputs across the whole k loop, so y is written once per group. For N
    // = 37, groups is 32 and colTail computes outputs 32 to 36.
    const int groups = N / 16 * 16;
    const long n = N;
    for (int j = 0; j < groups; j += 16) {
        __m256 a0 = bias ? _mm256_loadu_ps(bias + j) : _mm256_setzero_ps();
        __m256 a1 = bias ? _mm256_loadu_ps(bias + j + 8) : _mm256_setzero_ps();
        for (int k = 0; k < K; ++k) {
            const __m256 xk = _mm256_set1_ps(x[k]);
            const float* w = W + k * n + j;
            // Unaligned loads are needed because rows of W start N floats apart, and N need not be
            // a multiple of 8.
            a0 = _mm256_fmadd_ps(xk, _mm256_loadu_ps(w), a0);
            a1 = _mm256_fmadd_ps(xk, _mm256_loadu_ps(w + 8), a1);
        }
        _mm256_storeu_ps(y + j, a0);
        _mm256_storeu_ps(y + j + 8, a1);
    }
    gemv::colTail(W, x, bias, y, groups, N, K);
}

}  // namespace simd
}  // namespace VexaMobile
