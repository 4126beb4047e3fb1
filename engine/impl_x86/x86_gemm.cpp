/*
 * Multiplies a one-row input by a weight matrix for float or int8 layers, and leaves other float
 * shapes to the simd base class. forward picks a route from the recorded shape and the processor.
 * The fast routes share one packed weight copy owned by the layer, which ensurePacked builds on
 * first use and rebuilds when its order changes; the int8 route also fixes its requantisation
 * before that first packing.
 */
#include "engine/impl_x86/x86_gemm.h"

#include "engine/cpu_info.h"
#include "engine/impl_x86/int8_gemv.h"
#include "engine/impl_x86/x86_gemm_kernels.h"
#include "engine/impl_x86/x86_gemm_pack.h"
#include "engine/numeric.h"

namespace VexaMobile {
namespace x86 {

GemmRoute chooseGemmRoute(int quantized, int M, int K, int N, bool transA, bool transB, bool avx2,
                          bool sse41) {
    if (quantized == 2) return GemmRoute::Refuse;
    if (quantized != 1) return GemmRoute::Float;
    const bool plain = M == 1 && N >= 4 && !transA && !transB;
    // The wider block decides as soon as AVX2 is present, with no step down to SSE4.1: K = 48
    // leaves 16 over a block of 32 and is refused, while K = 64 is taken.
    if (avx2) return plain && K % kInt8BlockAvx2 == 0 ? GemmRoute::Int8Avx2 : GemmRoute::Refuse;
    if (sse41) return plain && K % kInt8BlockSse41 == 0 ? GemmRoute::Int8Sse41 : GemmRoute::Refuse;
    return GemmRoute::Refuse;
}

bool fastPathAccepts(int aRows, int aCols, int N, bool transA, bool transB, bool avxFma) {
    // The kernel runs K / 16 blocks and has no loop for a remainder, so a K such as 40 would lose
    // its last 8 products.
    return avxFma && aRows == 1 && aCols % kGemvFastBlock == 0 && N >= 4 && !transA && !transB;
}

Gemm::~Gemm() { alignedFree(packedWeights); }

bool Gemm::forward(core::RunEnv* env) {
    // Without a computable recorded shape every route ends in false: refuse before any path
    // fetches (and so converts) a tensor.
    if (inputs.empty() || !inputs[0] || !weights || !productShape.computable()) return false;
    const core::GemmShape& s = productShape;
    switch (chooseGemmRoute(quantized, s.M, s.K, s.N, transA != 0, transB != 0, hasAvx2(),
                            hasSse41())) {
        case GemmRoute::Int8Avx2: return gemvInt8Avx2();
        case GemmRoute::Int8Sse41: return gemvInt8Sse41();
        case GemmRoute::Refuse: return false;
        case GemmRoute::Float: break;
    }
    return runFast() || simd::Gemm::forward(env);
}

bool Gemm::ensurePacked(const void* B, int elementBytes, int K, int N, int S) {
    // The match covers block size, K and N but not the values in B, so weights changed in place
    // stay unseen until weightsPacked is cleared.
    if (weightsPacked && packedBlock == S && packedK == K && packedN == N) return true;
    const size_t bytes = static_cast<size_t>(N) * static_cast<size_t>(K) * elementBytes;
    void* packed = alignedCalloc(bytes, 64, -1);
    if (!packed) return false;
    if (elementBytes == 1) {
        packGemvWeights(static_cast<const int8_t*>(B), K, N, S, static_cast<int8_t*>(packed));
    } else {
        packGemvWeights(static_cast<const float*>(B), K, N, S, static_cast<float*>(packed));
    }
    // The old copy goes only after the new one is filled, so a failed allocation leaves the layer
    // with its previous weights and order.
    alignedFree(packedWeights);
    packedWeights = packed;
    packedBlock = S;
    packedK = K;
    packedN = N;
    weightsPacked = true;
    return true;
}

bool Gemm::runFast() {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0] || !weights) return false;
    const core::GemmShape& s = productShape;
    if (!s.computable()) return false;
    if (!fastPathAccepts(s.M, s.K, s.N, transA != 0, transB != 0, hasAvxFma())) return false;
    if (!weights->floatData) return false;
    return gemvX86Avx();
}

bool Gemm::gemvX86Avx() {
    const float* a = inputs[0]->data(LayoutNhwc);
    float* y = outputs[0]->data(LayoutNhwc);
    if (!a || !y || !weights->floatData) return false;
    const int K = productShape.K, N = productShape.N;
    if (!ensurePacked(weights->floatData, sizeof(float), K, N, kGemvFastBlock)) return false;
    const float* bias = this->bias ? this->bias->floatData : nullptr;
    gemvX86AvxKernel(static_cast<const float*>(packedWeights), a, bias, y, K, N);
    return true;
}

bool Gemm::gemvInt8Avx2() { return gemvInt8(true); }
bool Gemm::gemvInt8Sse41() { return gemvInt8(false); }

bool Gemm::gemvInt8(bool avx2) {
    if (outputs.empty() || !outputs[0] || !weights->int8Data) return false;
    for (Tensor* t : quantTensors) {
        if (!t) return false;
    }
    const int8_t* a = inputs[0]->dataInt8(LayoutNhwc);
    int8_t* y = outputs[0]->dataInt8(LayoutNhwc);
    if (!a || !y) return false;
    const int K = productShape.K, N = productShape.N;
    // weightsPacked also tells whether the scales were read. It turns true only in ensurePacked,
    // so after a failed first packing the next call reads them again, while a repack for another K
    // or N keeps the multiplier and shift.
    if (!weightsPacked) {
        // The scales are read once: the requantisation is fixed for the life of the layer.
        const float* s1 = quantTensors[0]->data(LayoutNhwc);
        const float* s2 = quantTensors[1]->data(LayoutNhwc);
        const float* s3 = quantTensors[2]->data(LayoutNhwc);
        if (!s1 || !s2 || !s3) return false;
        // With s1 = 0.5, s2 = 0.25 and s3 = 0.125 the factor is 0.0625 / 0.25 = 0.25.
        const float real = (s3[0] * s1[0]) / s2[0];
        quantizeMultiplier(real, &requantMultiplier, &requantShift);
    }
    const int S = avx2 ? kInt8BlockAvx2 : kInt8BlockSse41;
    if (!ensurePacked(weights->int8Data, 1, K, N, S)) return false;
    Int8GemvArgs args{a,
                      static_cast<const int8_t*>(packedWeights),
                      this->bias ? this->bias->int32Data : nullptr,
                      y,
                      K,
                      N,
                      requantMultiplier,
                      requantShift};
    if (avx2) {
        gemvInt8Avx2Kernel(args);
    } else {
        gemvInt8Sse41Kernel(args);
    }
    return true;
}

}  // namespace x86
}  // namespace VexaMobile
