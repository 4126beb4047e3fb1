// The x86 pointwise tiles: NV vectors of 8 output channels per pixel, PX pixels per step. The
// accumulators of a step stay in registers over the whole input-channel loop; each weight vector
// is loaded once per input channel and used for every pixel of the step.
#include <immintrin.h>

#include "engine/impl_x86/x86_conv_kernels.h"

namespace VexaMobile {
namespace x86 {
namespace avxfma {

namespace {

// 0 > x ? 0 : x (a NaN or a negative zero passes unchanged).
inline __m256 relu(__m256 x) { return _mm256_max_ps(_mm256_setzero_ps(), x); }

// Output pixels p0 ... p0 + N - 1, every channel block.
template <int NV, int N>
inline void pixels(const ConvFastArgs& a, long p0) {
    constexpr int B = NV * 8;
    const int inC = a.inC;
    const int C = a.C;
    const float* in = a.input + p0 * inC;
    for (int j = 0; j < C; j += B) {
        const float* wb = a.weights + (long)j * inC;
        __m256 acc[N][NV];
        for (int v = 0; v < NV; ++v) {
            const __m256 b = _mm256_loadu_ps(a.bias + j + 8 * v);
            for (int i = 0; i < N; ++i) acc[i][v] = b;
        }
        for (int k = 0; k < inC; ++k) {
            const float* w = wb + (long)k * B;
            __m256 wv[NV];
            for (int v = 0; v < NV; ++v) wv[v] = _mm256_loadu_ps(w + 8 * v);
            for (int i = 0; i < N; ++i) {
                const __m256 x = _mm256_broadcast_ss(in + (long)i * inC + k);
                for (int v = 0; v < NV; ++v) acc[i][v] = _mm256_fmadd_ps(x, wv[v], acc[i][v]);
            }
        }
        for (int i = 0; i < N; ++i) {
            float* out = a.output + (p0 + i) * C + j;
            for (int v = 0; v < NV; ++v) _mm256_storeu_ps(out + 8 * v, a.relu ? relu(acc[i][v]) : acc[i][v]);
        }
    }
}

template <int NV, int PX>
void conv1x1Tile(const ConvFastArgs& a) {
    const long P = (long)a.outH * a.outW;
    const long mainEnd = P - P % PX;
    long p = 0;
    for (; p < mainEnd; p += PX) pixels<NV, PX>(a, p);
    for (; p < P; ++p) pixels<NV, 1>(a, p);
}

}  // namespace

void conv1x1x86Tile16(const ConvFastArgs& a) { conv1x1Tile<2, 4>(a); }
void conv1x1x86Tile24(const ConvFastArgs& a) { conv1x1Tile<3, 3>(a); }
void conv1x1x86Tile32(const ConvFastArgs& a) { conv1x1Tile<4, 3>(a); }

}  // namespace avxfma
}  // namespace x86
}  // namespace VexaMobile
