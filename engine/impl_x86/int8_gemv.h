// Int8 matrix-vector products of quantised matrix layers: a row of K signed bytes times a
// K x N signed-byte matrix (packed by packGemvWeights with blocks of S), 32-bit accumulation
// with wrap-around, a 32-bit bias, and requantisation of each sum to a signed byte with a
// fixed-point multiplier.
#pragma once

#include <cstdint>

namespace VexaMobile {
namespace x86 {

constexpr int kInt8BlockAvx2 = 32;
constexpr int kInt8BlockSse41 = 16;

// Splits a real scale into a 31-bit fixed-point multiplier and a power-of-two exponent:
// real = multiplier * 2^(shift - 31). 0 and NaN give multiplier 0 and shift 0 (every output 0);
// an infinite scale gives +-2^30 with shift 32, so that every non-zero sum saturates.
void quantizeMultiplier(float real, int32_t* multiplier, int32_t* shift);

// One sum to a signed byte in [-127, 127]: acc * 2^max(shift, 0) saturated to 32 bits, a
// rounding high multiply by the multiplier, a rounding right shift by max(-shift, 0) (a shift of
// 32 or more rounds every value to 0 or -1 as the rounding rule gives), then clamped.
int8_t requantize(int32_t acc, int32_t multiplier, int32_t shift);

struct Int8GemvArgs {
    const int8_t* a;       // K bytes
    const int8_t* packed;  // N*K bytes in the packed order of the kernel's block size
    const int32_t* bias;   // N values, or null
    int8_t* y;             // N bytes
    int K;                 // a multiple of the block size
    int N;
    int32_t multiplier;
    int32_t shift;
};

// AVX2 integer instructions, blocks of 32 (int8_gemv_avx2.cpp).
void gemvInt8Avx2Kernel(const Int8GemvArgs& args);
// SSE4.1, blocks of 16 (int8_gemv_sse41.cpp).
void gemvInt8Sse41Kernel(const Int8GemvArgs& args);

// The sum plus bias with 32-bit wrap-around, as the vector lanes add.
int32_t addWrapping(int32_t a, int32_t b);

}  // namespace x86
}  // namespace VexaMobile
