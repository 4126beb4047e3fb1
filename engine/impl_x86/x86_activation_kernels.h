// Sigmoid and swish kernels of the x86 activation layer, as plain functions over raw buffers:
// vector steps through a Cephes exponential and an unrefined reciprocal estimate, the elements
// after the last vector step through expf and an exact division.
#pragma once

#include <cstdint>
#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace VexaMobile {
namespace x86 {

// n floats from src to dst (which may be src); swish false: 1 / (1 + e^-x), true: x / (1 + e^-x).
void sigmoidSwishSse(const float* src, float* dst, int64_t n, bool swish);   // 4 per step
void sigmoidSwishAvx(const float* src, float* dst, int64_t n, bool swish);   // 8, only with AVX
void sigmoidSwishAvx2(const float* src, float* dst, int64_t n, bool swish);  // 16, then 8;
                                                                             // AVX2 and FMA

// exp256 over the first n / 8 * 8 floats (for checking it alone; AVX only).
void exp256Vector(const float* src, float* dst, int64_t n);

#if defined(__AVX__)
// e^v for the 8 floats at v, AVX without FMA. Writes the clamped and then the reduced
// arguments back into v, so callers pass a scratch copy.
__m256 exp256(float* v);
#endif

}  // namespace x86
}  // namespace VexaMobile
