// Weight order of the x86 matrix-vector paths. B is K rows x N columns, row-major; the packed
// copy holds, for each group g of four outputs and each block kb of S consecutive k, the S
// values of output 4g, then 4g+1, 4g+2, 4g+3; then, for each output t from 4*(N/4) on, its
// blocks one after the other. K must be a multiple of S; the result has N*K elements.
// Baseline code only: included by the baseline files of the float and int8 paths.
#pragma once

#include <cstddef>

namespace VexaMobile {
namespace x86 {

template <class T>
void packGemvWeights(const T* B, int K, int N, int S, T* packed) {
    const ptrdiff_t n = N;
    const int blocks = K / S;
    const int groups = N / 4;
    T* o = packed;
    for (int g = 0; g < groups; ++g) {
        for (int kb = 0; kb < blocks; ++kb) {
            for (int q = 0; q < 4; ++q) {
                for (int l = 0; l < S; ++l) *o++ = B[(ptrdiff_t(S) * kb + l) * n + 4 * g + q];
            }
        }
    }
    for (int t = groups * 4; t < N; ++t) {
        for (int kb = 0; kb < blocks; ++kb) {
            for (int l = 0; l < S; ++l) *o++ = B[(ptrdiff_t(S) * kb + l) * n + t];
        }
    }
}

}  // namespace x86
}  // namespace VexaMobile
