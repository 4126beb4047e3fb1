// The x86 float matrix-vector fast path: four outputs per step over packed weights.
#include <immintrin.h>

#include "engine/impl_x86/x86_gemm_kernels.h"

namespace VexaMobile {
namespace x86 {

namespace {

// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)).
float pairwiseSum(__m256 v) {
    // hadd adds neighbours within each 128-bit half. For lanes 1 to 8, pairs starts with 3, 7 in
    // the low half and 11, 15 in the high one, quads holds 10 and 26, and the result is 36.
    const __m256 pairs = _mm256_hadd_ps(v, v);
    const __m256 quads = _mm256_hadd_ps(pairs, pairs);
    return _mm_cvtss_f32(_mm_add_ss(_mm256_castps256_ps128(quads), _mm256_extractf128_ps(quads, 1)));
}

}  // namespace

void gemvX86AvxKernel(const float* packed, const float* a, const float* bias, float* y, int K,
                      int N) {
    const int blocks = K / kGemvFastBlock;
    const int groups = N / 4;
    // w runs through the packed copy once without a reset, so the loops must keep the order of
    // packGemvWeights. With K = 32 and N = 6, one group takes 128 weights and outputs 4 and 5 take
    // 32 each, 192 in all.
    const float* w = packed;
    for (int g = 0; g < groups; ++g) {
        __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                         _mm256_setzero_ps()};
        for (int kb = 0; kb < blocks; ++kb, w += 4 * kGemvFastBlock) {
            const __m256 x0 = _mm256_loadu_ps(a + kGemvFastBlock * kb);
            const __m256 x1 = _mm256_loadu_ps(a + kGemvFastBlock * kb + 8);
            // The four blocks at w meet the same 16 inputs, so x0 and x1 are loaded once for four
            // outputs.
            for (int q = 0; q < 4; ++q) {
                acc[q] = _mm256_fmadd_ps(_mm256_loadu_ps(w + kGemvFastBlock * q), x0, acc[q]);
                acc[q] = _mm256_fmadd_ps(_mm256_loadu_ps(w + kGemvFastBlock * q + 8), x1, acc[q]);
            }
        }
        for (int q = 0; q < 4; ++q) {
            const float sum = pairwiseSum(acc[q]);
            y[4 * g + q] = bias ? bias[4 * g + q] + sum : sum;
        }
    }
    // The last N % 4 outputs add in the same order as grouped ones, so rounding does not depend on
    // position.
    for (int t = groups * 4; t < N; ++t) {
        __m256 acc = _mm256_setzero_ps();
        for (int kb = 0; kb < blocks; ++kb, w += kGemvFastBlock) {
            acc = _mm256_fmadd_ps(_mm256_loadu_ps(w), _mm256_loadu_ps(a + kGemvFastBlock * kb), acc);
            acc = _mm256_fmadd_ps(_mm256_loadu_ps(w + 8), _mm256_loadu_ps(a + kGemvFastBlock * kb + 8),
                                  acc);
        }
        const float sum = pairwiseSum(acc);
        y[t] = bias ? bias[t] + sum : sum;
    }
}

}  // namespace x86
}  // namespace VexaMobile
