// 128-bit float matrix-vector kernels and the column tail shared with the 256-bit ones.
#include <emmintrin.h>

#include "engine/simd/dot_steps.h"
#include "engine/simd/gemm_kernels.h"

namespace VexaMobile {
namespace simd {

namespace gemv {

// Walks down column j of W in steps of N floats, with the sum starting at the bias. When from
// equals N the loop does not run, so callers need no check for an empty tail.
void colTail(const float* W, const float* x, const float* bias, float* y, int from, int N, int K) {
    const long n = N;
    for (int j = from; j < N; ++j) {
        float s = bias ? bias[j] : 0.0f;
        int k = 0;
        if (K >= 4) {
            for (; k + 4 <= K; k += 4) {
                // Evaluated left to right, this adds the products to s in ascending k, the same
                // order as the loop below. For K = 7 this step takes k = 0 to 3 and the loop takes
                // 4 to 6.
                s = W[k * n + j] * x[k] + s + W[(k + 1) * n + j] * x[k + 1] +
                    W[(k + 2) * n + j] * x[k + 2] + W[(k + 3) * n + j] * x[k + 3];
            }
        }
        for (; k < K; ++k) s = s + W[k * n + j] * x[k];
        y[j] = s;
    }
}

}  // namespace gemv

void gemvRowDotSse(const float* W, const float* x, const float* bias, float* y, int rows, int K) {
    const int vecK = K / 8 * 8;
    for (int i = 0; i < rows; ++i) {
        const float* w = W + static_cast<long>(i) * K;
        // Two 4-lane sums stand in for the single 8-lane register of gemvRowDotAvx: a0 takes
        // elements 0 to 3 of each eight and a1 elements 4 to 7, so laneSum sees the lanes in the
        // same places.
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        for (int k = 0; k < vecK; k += 8) {
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(w + k), _mm_loadu_ps(x + k)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(w + k + 4), _mm_loadu_ps(x + k + 4)));
        }
        float lanes[8];
        _mm_storeu_ps(lanes, a0);
        _mm_storeu_ps(lanes + 4, a1);
        const float s = dotRun(bias ? bias[i] : 0.0f, w + vecK, x + vecK, K - vecK);
        y[i] = laneSum(lanes, 8, s);
    }
}

void gemvColAxpySse(const float* W, const float* x, const float* bias, float* y, int N, int K) {
    // Four registers of 4 floats make the same 16-output split as gemvColAxpyAvx, so both leave
    // the same outputs to colTail: N = 20 gives groups = 16 and a tail of 4.
    const int groups = N / 16 * 16;
    const long n = N;
    for (int j = 0; j < groups; j += 16) {
        __m128 acc[4];
        for (int q = 0; q < 4; ++q) acc[q] = bias ? _mm_loadu_ps(bias + j + 4 * q) : _mm_setzero_ps();
        for (int k = 0; k < K; ++k) {
            const __m128 xk = _mm_set1_ps(x[k]);
            const float* w = W + k * n + j;
            for (int q = 0; q < 4; ++q) {
                acc[q] = _mm_add_ps(acc[q], _mm_mul_ps(xk, _mm_loadu_ps(w + 4 * q)));
            }
        }
        for (int q = 0; q < 4; ++q) _mm_storeu_ps(y + j + 4 * q, acc[q]);
    }
    gemv::colTail(W, x, bias, y, groups, N, K);
}

}  // namespace simd
}  // namespace VexaMobile
