// The x86 fast 3x3 depthwise kernels: tiles of 4 (or 5) output columns x 16 channels, aligned
// 256-bit loads of inputs and weights, one fused multiply-add per tap.
#include <immintrin.h>

#include "engine/impl_x86/x86_depthwise_conv_64_asm.h"

namespace VexaMobile {
namespace x86 {
namespace avxfma {

namespace {

using simd::DwConvArgs;

template <bool Relu>
inline __m256 relu(__m256 x) { return Relu ? _mm256_max_ps(x, _mm256_setzero_ps()) : x; }

// One column with full clipping, every 16-channel block; N taps per kernel row (0: the count
// given), from the first kernel row's first tap inside the input (in0, w0).
template <int N, bool Relu>
void columnTaps(const DwConvArgs& a, const float* in0, const float* w0, float* out, int kyBegin,
                int kyEnd, int taps) {
    const int n = N > 0 ? N : taps;
    const long rowStep = (long)a.inW * a.inC;
    for (int c0 = 0; c0 < a.C; c0 += 16) {
        __m256 lo = _mm256_loadu_ps(a.bias + c0);
        __m256 hi = _mm256_loadu_ps(a.bias + c0 + 8);
        for (int ky = kyBegin; ky < kyEnd; ++ky) {
            const float* in = in0 + (ky - kyBegin) * rowStep + c0;
            const float* w = w0 + ky * 48 + (long)c0 * 9;
            for (int kx = 0; kx < n; ++kx) {
                lo = _mm256_fmadd_ps(_mm256_load_ps(in + (long)kx * a.inC), _mm256_load_ps(w + kx * 16), lo);
                hi = _mm256_fmadd_ps(_mm256_load_ps(in + (long)kx * a.inC + 8), _mm256_load_ps(w + kx * 16 + 8), hi);
            }
        }
        _mm256_store_ps(out + c0, relu<Relu>(lo));
        _mm256_store_ps(out + c0 + 8, relu<Relu>(hi));
    }
}

// Column ox: the taps inside the input, then the loop for their count.
template <bool Relu>
void column(const DwConvArgs& a, int oy, int ox, int iy0, int kyBegin, int kyEnd) {
    const int ix0 = ox * a.strideW - a.padLeft;
    const int kxBegin = ix0 < 0 ? -ix0 : 0;
    const int kxEnd = 3 < a.inW - ix0 ? 3 : a.inW - ix0;
    float* out = a.output + ((long)oy * a.outW + ox) * a.C;
    const float* in0 = a.input + ((long)(iy0 + kyBegin) * a.inW + ix0 + kxBegin) * a.inC;
    const float* w0 = a.weights + kxBegin * 16;
    const int taps = kxEnd - kxBegin;
    if (taps == 3)
        columnTaps<3, Relu>(a, in0, w0, out, kyBegin, kyEnd, taps);
    else if (taps == 2)
        columnTaps<2, Relu>(a, in0, w0, out, kyBegin, kyEnd, taps);
    else
        columnTaps<0, Relu>(a, in0, w0, out, kyBegin, kyEnd, taps);
}

// Interior tile of T columns at stride S (T + 2 pixels for S = 1, 2T + 1 for S = 2), H halves
// of a block (8 channels each) at a time. Each input vector is loaded once per kernel row and
// added into every column whose window covers it, so each column still adds its taps in
// ascending order.
template <int T, int S, int H, bool Relu>
void tile(const DwConvArgs& a, int oy, int ox, int iy0, int kyBegin, int kyEnd) {
    constexpr int P = (T - 1) * S + 3;
    const long step = a.inC;
    const long rowStep = (long)a.inW * a.inC;
    const float* in0 = a.input + ((long)(iy0 + kyBegin) * a.inW + ox * S - a.padLeft) * a.inC;
    float* out = a.output + ((long)oy * a.outW + ox) * a.C;
    for (int c0 = 0; c0 < a.C; c0 += 16) {
        const float* wb = a.weights + (long)c0 * 9;
        for (int half = 0; half < 16; half += 8 * H) {
            __m256 acc[T][H];
            for (int h = 0; h < H; ++h) {
                const __m256 b = _mm256_loadu_ps(a.bias + c0 + half + 8 * h);
                for (int j = 0; j < T; ++j) acc[j][h] = b;
            }
            for (int ky = kyBegin; ky < kyEnd; ++ky) {
                const float* in = in0 + (ky - kyBegin) * rowStep + c0 + half;
                const float* w = wb + ky * 48 + half;
                __m256 wv[3][H];
                for (int kx = 0; kx < 3; ++kx)
                    for (int h = 0; h < H; ++h) wv[kx][h] = _mm256_load_ps(w + kx * 16 + 8 * h);
                for (int p = 0; p < P; ++p) {
                    __m256 x[H];
                    for (int h = 0; h < H; ++h) x[h] = _mm256_load_ps(in + p * step + 8 * h);
                    for (int j = 0; j < T; ++j) {
                        const int kx = p - j * S;
                        if (kx < 0 || kx > 2) continue;
                        for (int h = 0; h < H; ++h) acc[j][h] = _mm256_fmadd_ps(x[h], wv[kx][h], acc[j][h]);
                    }
                }
            }
            for (int j = 0; j < T; ++j)
                for (int h = 0; h < H; ++h)
                    _mm256_storeu_ps(out + (long)j * a.C + c0 + half + 8 * h, relu<Relu>(acc[j][h]));
        }
    }
}

template <int T, bool Relu>
void runRows(const DwConvArgs& a) {
    // Ten accumulators and six weight vectors of a whole block leave no room for the input:
    // the five-column tile takes the block's halves one after the other.
    constexpr int H = T == 4 ? 2 : 1;
    for (int oy = 0; oy < a.outH; ++oy) {
        const int iy0 = oy * a.strideH - a.padTop;
        const int kyBegin = iy0 < 0 ? -iy0 : 0;
        const int kyEnd = 3 < a.inH - iy0 ? 3 : a.inH - iy0;
        int ox = 0;
        for (; ox < a.split.leftEnd; ++ox) column<Relu>(a, oy, ox, iy0, kyBegin, kyEnd);
        for (; ox < a.split.interiorEnd; ox += T) {
            if (a.strideW == 1)
                tile<T, 1, H, Relu>(a, oy, ox, iy0, kyBegin, kyEnd);
            else
                tile<T, 2, H, Relu>(a, oy, ox, iy0, kyBegin, kyEnd);
        }
        for (; ox < a.outW; ++ox) column<Relu>(a, oy, ox, iy0, kyBegin, kyEnd);
    }
}

template <int T>
void run(const DwConvArgs& a) {
    if (a.post.kind == 1)
        runRows<T, true>(a);
    else
        runRows<T, false>(a);
}

}  // namespace

void dwConv3x3x86(const DwConvArgs& a) { run<4>(a); }
void dwConv3x3x86S1Wide(const DwConvArgs& a) { run<5>(a); }

}  // namespace avxfma
}  // namespace x86
}  // namespace VexaMobile
