// The layer class of "MatMul": int8 products for quantised layers (AVX2 or SSE4.1), the AVX+FMA
// float fast path over weights repacked into the layer, and the simd drivers as the last resort.
// The repacked copies live in the layer only: the weight tensor keeps its data and dims, so a
// later call that declines the fast path (or any other reader) still sees the plain matrix.
#pragma once

#include <cstdint>

#include "engine/simd/gemm.h"

namespace VexaMobile {
namespace x86 {

enum class GemmRoute {
    Int8Avx2,   // quantised, AVX2: M == 1, K % 32 == 0, N >= 4, no transposition
    Int8Sse41,  // quantised, SSE4.1 without AVX2: M == 1, K % 16 == 0, N >= 4, no transposition
    Refuse,     // quantised outside those limits, or quantised == 2: false, nothing computed
    Float,      // float layer: the fast path, else the simd drivers
};
// M, K and N as reshape recorded them (core::GemmShape); without transposition, the rows and
// columns of the first input's view and the weight view's columns.
GemmRoute chooseGemmRoute(int quantized, int M, int K, int N, bool transA, bool transB, bool avx2,
                          bool sse41);

// The float fast path takes a one-row A (aRows == 1) with K = aCols a multiple of 16, N >= 4
// and no transposition, on a processor with AVX and FMA.
bool fastPathAccepts(int aRows, int aCols, int N, bool transA, bool transB, bool avxFma);

class Gemm : public simd::Gemm {
public:
    Gemm(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : simd::Gemm(record, blobs, weights) {}
    ~Gemm() override;  // frees packedWeights

    bool forward(core::RunEnv* env) override;

    // True when it computed the layer with gemvX86Avx, false when it declines (nothing touched).
    bool runFast();
    bool gemvX86Avx();
    bool gemvInt8Avx2();
    bool gemvInt8Sse41();

    bool weightsPacked = false;     // set by the first repack
    void* packedWeights = nullptr;  // N*K floats or bytes (alignedCalloc), owned
    int32_t requantMultiplier = 1;
    int32_t requantShift = 0;

private:
    // The packed copy's order: block size, K and N it was made for. A call that needs another
    // order repacks instead of reading this one wrongly.
    int packedBlock = 0, packedK = 0, packedN = 0;

    // Ensures packedWeights holds B (K x N, `bytes` per element) packed with block size S.
    bool ensurePacked(const void* B, int elementBytes, int K, int N, int S);
    bool gemvInt8(bool avx2);
};

}  // namespace x86
}  // namespace VexaMobile
