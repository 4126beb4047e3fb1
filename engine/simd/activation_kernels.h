// The element-wise activation kernels as plain functions over raw buffers, so that the
// instruction-set files never see a layer class. The layer classes (activation.h,
// impl_x86/x86_activation.h) fill ActivationArgs and choose the kernel.
#pragma once

#include <cstdint>

namespace VexaMobile {
namespace simd {

struct ActivationArgs {
    int32_t kind = 0;      // ActivationType code; any other value copies
    float cap = 0.0f;      // BoundedRelu
    float alpha = 0.0f;    // LeakyRelu
    const float* src = nullptr;
    float* dst = nullptr;  // may equal src (in place)
    int64_t count = 0;     // elements mapped (every kind but PRelu)
    // PRelu only: pixels x channels elements, channels innermost, slope per channel.
    const float* slopes = nullptr;
    int64_t pixels = 0;
    int32_t channels = 0;
};

// All kinds. SSE2: 16 floats per step for Relu, HardSigmoid and HardSwish, 4 for BoundedRelu,
// LeakyRelu, Sigmoid and Swish, then one at a time; PRelu and Tanh one at a time.
void activationSse(const ActivationArgs& args);
// The same with AVX2 and FMA: 32 and 8 floats per step (activation_avx2.cpp; only when
// hasAvx2Fma() holds).
void activationAvx2(const ActivationArgs& args);

// The vector exponentials of the sigmoid and swish steps alone, over the first n / 4 * 4
// (SSE2) or n / 8 * 8 (AVX2+FMA) floats, so that they can be checked without the reciprocal
// estimate that follows them in the kernels.
void expVectorSse(const float* src, float* dst, int64_t n);
void expVectorAvx2(const float* src, float* dst, int64_t n);

}  // namespace simd
}  // namespace VexaMobile
