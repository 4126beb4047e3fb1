// The simd forward of the matrix layers: a vector times a matrix (or a matrix times a vector)
// with the 128-bit or the 256-bit kernels of gemm_kernels.h. y = A*B + bias; alpha and beta do
// not enter the product. Matrix layers never apply a fused activation.
#pragma once

#include "engine/core_layers.h"

namespace VexaMobile {
namespace simd {

enum class GemvPath {
    RowDotInput,    // N == 1 without transA: each output is a row of A dotted with B
    RowDotWeights,  // M == 1 with transB: each output is a row of B (N x K) dotted with A
    ColAxpy,        // M == 1: B is K x N, the outputs accumulate column by column
    Unsupported,    // more than one input row
};
GemvPath chooseGemvPath(int M, int N, bool transA, bool transB);

class Gemm : public core::Gemm {
public:
    Gemm(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : core::Gemm(record, blobs, weights) {}

    // runAvx2 when hasAvx2Fma holds, else runSse.
    bool forward(core::RunEnv* env) override;

    // The drivers, one logic over the shape reshape recorded: false (y untouched) for an
    // unsupported or unrecorded shape, or when A, y or B's float slot is missing.
    bool runSse();
    bool runAvx2();

private:
    bool runDriver(bool wide);
};

}  // namespace simd
}  // namespace VexaMobile
