// Dot-product helpers of the scalar reference convolution and the single-output convolution
// (one output channel, dilations 1), the latter as a free template over the register traits V
// of vec_traits.h.
#pragma once

#include "engine/simd/conv_kernels.h"

namespace VexaMobile {
namespace simd {
namespace singleout {

// s plus the dot product of n floats: four products at a time as
// s = i0*w0 + s + i1*w1 + i2*w2 + i3*w3, then one at a time; no fused multiply-add.
static inline float dotRun(float s, const float* in, const float* w, long n) {
    long i = 0;
    for (; i + 4 <= n; i += 4)
        s = in[i] * w[i] + s + in[i + 1] * w[i + 1] + in[i + 2] * w[i + 2] + in[i + 3] * w[i + 3];
    for (; i < n; ++i) s = s + in[i] * w[i];
    return s;
}

template <class V>
struct SingleOutConv {
    using Reg = typename V::Reg;
    static constexpr int W = V::W;

    // Column x of row y with the window clipped on both sides.
    static inline void column(const ConvArgs& a, int y, int kyB, int kyE, int x, float b0) {
        const int y0 = y * a.strideH - a.padTop;
        const int x0 = x * a.strideW - a.padLeft;
        int kxB, kxE;
        tapRange(x0, a.kernelW, 1, a.inW, kxB, kxE);
        float s = b0;
        if (kxE > kxB) {
            const long n = (long)(kxE - kxB) * a.inC;
            for (int ky = kyB; ky < kyE; ++ky) {
                const float* in = a.input + ((long)(y0 + ky) * a.inW + x0 + kxB) * a.inC;
                const float* w = a.weights + ((long)ky * a.kernelW + kxB) * a.inC;
                s = dotRun(s, in, w, n);
            }
        }
        a.output[(long)y * a.outW + x] = s;
    }

    // Columns x ... x + 3 of row y, whose windows lie inside the input horizontally.
    static inline void interior(const ConvArgs& a, int y, int kyB, int kyE, int x, float b0) {
        const int y0 = y * a.strideH - a.padTop;
        const int x0 = x * a.strideW - a.padLeft;
        const long colStep = (long)a.strideW * a.inC;
        const long run = (long)a.kernelW * a.inC;
        const long chunks = run / W;
        const long tail = run - chunks * W;
        Reg v[4] = {V::zero(), V::zero(), V::zero(), V::zero()};
        float s[4] = {b0, b0, b0, b0};
        for (int ky = kyB; ky < kyE; ++ky) {
            const float* in = a.input + ((long)(y0 + ky) * a.inW + x0) * a.inC;
            const float* w = a.weights + ky * run;
            for (long c = 0; c < chunks; ++c) {
                const Reg wv = V::load(w + c * W);
                for (int j = 0; j < 4; ++j) v[j] = V::accumulate(v[j], V::load(in + j * colStep + c * W), wv);
            }
            for (int j = 0; j < 4; ++j) s[j] = dotRun(s[j], in + j * colStep + chunks * W, w + chunks * W, tail);
        }
        for (int j = 0; j < 4; ++j) {
            float lanes[W];
            V::store(lanes, v[j]);
            float r = lanes[0] + s[j];
            for (int l = 1; l < W; ++l) r = r + lanes[l];
            a.output[(long)y * a.outW + x + j] = r;
        }
    }

    static void run(const ConvArgs& a) {
        const float b0 = a.bias ? a.bias[0] : 0.0f;
        // The left border is clamped to the row: a left pad wider than the row must not make
        // the border pass write past it.
        const RowSplit split = splitRow(a.padLeft, a.padRight, a.strideW, a.outW, 4);
        for (int y = 0; y < a.outH; ++y) {
            int kyB, kyE;
            tapRange(y * a.strideH - a.padTop, a.kernelH, 1, a.inH, kyB, kyE);
            int x = 0;
            for (; x < split.leftEnd; ++x) column(a, y, kyB, kyE, x, b0);
            for (; x < split.interiorEnd; x += 4) interior(a, y, kyB, kyE, x, b0);
            for (; x < a.outW; ++x) column(a, y, kyB, kyE, x, b0);
        }
    }
};

}  // namespace singleout
}  // namespace simd
}  // namespace VexaMobile
