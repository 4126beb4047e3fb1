// The single-output convolution (one output channel, dilations 1) as a free template over the
// register traits V of vec_traits.h; its scalar runs and lane sums are those of dot_steps.h.
#pragma once

#include "engine/simd/conv_kernels.h"
#include "engine/simd/dot_steps.h"

namespace VexaMobile {
namespace simd {
namespace singleout {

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
            a.output[(long)y * a.outW + x + j] = laneSum(lanes, W, s[j]);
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
