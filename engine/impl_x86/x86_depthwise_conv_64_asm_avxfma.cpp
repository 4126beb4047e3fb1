// The x86 fast 3x3 depthwise kernels: tiles of 4 (or 5) output columns x 16 channels, aligned
// 256-bit loads of inputs and weights, one fused multiply-add per tap.
#include <immintrin.h>

#include "engine/impl_x86/x86_depthwise_conv_64_asm.h"

namespace VexaMobile {
namespace x86 {
namespace avxfma {

namespace {

using simd::DwConvArgs;

inline __m256 relu(__m256 x, bool on) { return on ? _mm256_max_ps(x, _mm256_setzero_ps()) : x; }

// One column with full clipping, every 16-channel block.
void column(const DwConvArgs& a, int oy, int ox, int iy0, int kyBegin, int kyEnd, bool fuse) {
    const int ix0 = ox * a.strideW - a.padLeft;
    const int kxBegin = ix0 < 0 ? -ix0 : 0;
    const int kxEnd = 3 < a.inW - ix0 ? 3 : a.inW - ix0;
    float* out = a.output + ((long)oy * a.outW + ox) * a.C;
    for (int c0 = 0; c0 < a.C; c0 += 16) {
        const float* wb = a.weights + (long)c0 * 9;
        __m256 lo = _mm256_loadu_ps(a.bias + c0);
        __m256 hi = _mm256_loadu_ps(a.bias + c0 + 8);
        for (int ky = kyBegin; ky < kyEnd; ++ky) {
            const float* in = a.input + ((long)(iy0 + ky) * a.inW + ix0 + kxBegin) * a.inC + c0;
            const float* w = wb + (ky * 3 + kxBegin) * 16;
            for (int kx = 0; kx < kxEnd - kxBegin; ++kx) {
                lo = _mm256_fmadd_ps(_mm256_load_ps(in + (long)kx * a.inC), _mm256_load_ps(w + kx * 16), lo);
                hi = _mm256_fmadd_ps(_mm256_load_ps(in + (long)kx * a.inC + 8), _mm256_load_ps(w + kx * 16 + 8), hi);
            }
        }
        _mm256_store_ps(out + c0, relu(lo, fuse));
        _mm256_store_ps(out + c0 + 8, relu(hi, fuse));
    }
}

// Interior tile of T columns at stride S (T + 2 pixels for S = 1, 2T + 1 for S = 2).
template <int T, int S>
void tile(const DwConvArgs& a, int oy, int ox, int iy0, int kyBegin, int kyEnd, bool fuse) {
    constexpr int P = (T - 1) * S + 3;
    const int ix0 = ox * S - a.padLeft;
    float* out = a.output + ((long)oy * a.outW + ox) * a.C;
    for (int c0 = 0; c0 < a.C; c0 += 16) {
        const float* wb = a.weights + (long)c0 * 9;
        for (int half = 0; half < 16; half += 8) {
            __m256 acc[T];
            const __m256 b = _mm256_loadu_ps(a.bias + c0 + half);
            for (int j = 0; j < T; ++j) acc[j] = b;
            for (int ky = kyBegin; ky < kyEnd; ++ky) {
                const float* in = a.input + ((long)(iy0 + ky) * a.inW + ix0) * a.inC + c0 + half;
                const float* w = wb + ky * 48 + half;
                const __m256 w0 = _mm256_load_ps(w), w1 = _mm256_load_ps(w + 16), w2 = _mm256_load_ps(w + 32);
                __m256 px[P];
                for (int p = 0; p < P; ++p) px[p] = _mm256_load_ps(in + (long)p * a.inC);
                for (int j = 0; j < T; ++j) {
                    acc[j] = _mm256_fmadd_ps(px[j * S], w0, acc[j]);
                    acc[j] = _mm256_fmadd_ps(px[j * S + 1], w1, acc[j]);
                    acc[j] = _mm256_fmadd_ps(px[j * S + 2], w2, acc[j]);
                }
            }
            for (int j = 0; j < T; ++j) _mm256_storeu_ps(out + (long)j * a.C + c0 + half, relu(acc[j], fuse));
        }
    }
}

template <int T>
void run(const DwConvArgs& a) {
    const bool fuse = a.post.kind == 1;
    for (int oy = 0; oy < a.outH; ++oy) {
        const int iy0 = oy * a.strideH - a.padTop;
        const int kyBegin = iy0 < 0 ? -iy0 : 0;
        const int kyEnd = 3 < a.inH - iy0 ? 3 : a.inH - iy0;
        int ox = 0;
        for (; ox < a.split.leftEnd; ++ox) column(a, oy, ox, iy0, kyBegin, kyEnd, fuse);
        for (; ox < a.split.interiorEnd; ox += T) {
            if (a.strideW == 1)
                tile<T, 1>(a, oy, ox, iy0, kyBegin, kyEnd, fuse);
            else
                tile<T, 2>(a, oy, ox, iy0, kyBegin, kyEnd, fuse);
        }
        for (; ox < a.outW; ++ox) column(a, oy, ox, iy0, kyBegin, kyEnd, fuse);
    }
}

}  // namespace

void dwConv3x3x86(const DwConvArgs& a) { run<4>(a); }
void dwConv3x3x86S1Wide(const DwConvArgs& a) { run<5>(a); }

}  // namespace avxfma
}  // namespace x86
}  // namespace VexaMobile
