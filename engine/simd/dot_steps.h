// The scalar steps of the dot products that the single-output and reference convolutions and the
// float matrix-vector kernels share: one summation order for all of them. Static inline (internal
// linkage), so that an instruction-set file may use them without sharing a copy with baseline
// code; with -ffp-contract=off every product and sum is rounded on its own at every level.
#pragma once

namespace VexaMobile {
namespace simd {

// s plus the dot product of n floats: four products at a time as
// s = a0*b0 + s + a1*b1 + a2*b2 + a3*b3, then one at a time as s = s + ai*bi.
static inline float dotRun(float s, const float* a, const float* b, long n) {
    long i = 0;
    for (; i + 4 <= n; i += 4)
        s = a[i] * b[i] + s + a[i + 1] * b[i + 1] + a[i + 2] * b[i + 2] + a[i + 3] * b[i + 3];
    for (; i < n; ++i) s = s + a[i] * b[i];
    return s;
}

// The lanes of a vector accumulator added to s: lanes[0] + s, then lanes[1] ... lanes[count - 1]
// from left to right.
static inline float laneSum(const float* lanes, int count, float s) {
    float sum = lanes[0] + s;
    for (int l = 1; l < count; ++l) sum = sum + lanes[l];
    return sum;
}

}  // namespace simd
}  // namespace VexaMobile
