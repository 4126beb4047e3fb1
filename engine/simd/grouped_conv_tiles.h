// Row loops of the grouped convolution kernels, written once over a vector-operations type V
// (see depthwise_tiles.h for what V provides; these loops also use V::broadcast).
//
// The building blocks work on one slice of the convolution: a run of `span` input channels
// starting at `inOffset` (pixels stepped by inC), reduced into one block of B output channels
// whose weights start at `weights`. A grouped convolution runs one slice per group and block; a
// convolution of one group is the same loop with a single slice per block.
#pragma once

#include "engine/simd/depthwise_kernels.h"

namespace VexaMobile {
namespace simd {
namespace convtiles {

template <class V, int N>
struct GroupTiles {
    using Reg = typename V::Reg;
    static constexpr int W = V::W;
    static constexpr int B = V::W * N;

    // Kernel rows [kyBegin, kyEnd) (or columns) whose input index start + k * dilation lies in
    // [0, size).
    static void clip(int start, int dilation, int size, int kernel, int& begin, int& end) {
        begin = (dilation - start - 1) / dilation;
        if (begin < 0) begin = 0;
        end = (size - 1 + dilation - start) / dilation;
        if (end > kernel) end = kernel;
    }

    // The first channel of the block visited at k: shifted back to end at the last channel
    // when it would run past it (never the first block).
    static int blockStart(int k, int C) { return (k + B > C && k > 0) ? C - B : k; }

    static void initAcc(Reg* acc, const float* bias, int start) {
        for (int n = 0; n < N; ++n) acc[n] = bias ? V::load(bias + start + n * W) : V::zero();
    }

    // Four adjacent output columns (input pixels `step` floats apart), one slice: `rows` kernel
    // rows from the first tap at `in` / `weights`, the whole kernel width.
    static void tileSlice(const DwConvArgs& a, const float* in, long step, const float* weights,
                          int span, int rows, Reg (*acc)[N]) {
        for (int r = 0; r < rows; ++r) {
            for (int kx = 0; kx < a.kernelW; ++kx) {
                const float* x = in + ((long)r * a.dilationH * a.inW + (long)kx * a.dilationW) * a.inC;
                const float* w = weights + (long)(r * a.kernelW + kx) * span * B;
                for (int ci = 0; ci < span; ++ci) {
                    Reg wv[N];
                    for (int n = 0; n < N; ++n) wv[n] = V::load(w + ci * B + n * W);
                    for (int j = 0; j < 4; ++j) {
                        const Reg xv = V::broadcast(x + j * step + ci);
                        for (int n = 0; n < N; ++n) acc[j][n] = V::madd(acc[j][n], xv, wv[n]);
                    }
                }
            }
        }
    }

    static void store(float* dst, Reg* acc, const PostOp& post) {
        for (int n = 0; n < N; ++n) V::store(dst + n * W, V::apply(acc[n], post));
    }

    // Columns [cursor, end) of output row oy, one at a time with full clipping.
    static void border(const DwConvArgs& a, int& cursor, int end, int oy) {
        const int gIn = a.inC / a.group, gOut = a.C / a.group;
        const long blockFloats = (long)a.kernelH * a.kernelW * gIn * B;
        const int iy0 = oy * a.strideH - a.padTop;
        int kyBegin, kyEnd;
        clip(iy0, a.dilationH, a.inH, a.kernelH, kyBegin, kyEnd);
        for (int ox = cursor; ox < end; ++ox) {
            const int ix0 = ox * a.strideW - a.padLeft;
            int kxBegin, kxEnd;
            clip(ix0, a.dilationW, a.inW, a.kernelW, kxBegin, kxEnd);
            float* out = a.output + ((long)oy * a.outW + ox) * a.C;
            // Pixel (iy0, ix0) itself may lie outside the input: address it through the first
            // kernel row and column used.
            const long origin = (long)iy0 * a.inW + ix0;
            for (int g = 0; g < a.group; ++g) {
                for (int k = g * gOut; k < g * gOut + gOut; k += B) {
                    const int start = blockStart(k, a.C);
                    Reg acc[N];
                    initAcc(acc, a.bias, start);
                    if (kyBegin < kyEnd && kxBegin < kxEnd) {
                        const float* in = a.input + (origin + (long)kyBegin * a.dilationH * a.inW +
                                                     (long)kxBegin * a.dilationW) * a.inC + g * gIn;
                        const float* w = a.weights + (k / B) * blockFloats +
                                         (long)(kyBegin * a.kernelW + kxBegin) * gIn * B;
                        columnSliceFrom(a, in, w, gIn, kyEnd - kyBegin, kxEnd - kxBegin, acc);
                    }
                    store(out + start, acc, a.post);
                }
            }
        }
        if (cursor < end) cursor = end;
    }

    // One output column, one slice: `rows` kernel rows and `cols` kernel columns from the first
    // tap at `in` / `weights` (the weights of the next kernel row are kernelW taps further on).
    static void columnSliceFrom(const DwConvArgs& a, const float* in, const float* weights,
                                int span, int rows, int cols, Reg* acc) {
        for (int r = 0; r < rows; ++r) {
            const float* xr = in + (long)r * a.dilationH * a.inW * a.inC;
            const float* wr = weights + (long)r * a.kernelW * span * B;
            for (int c = 0; c < cols; ++c) {
                const float* x = xr + (long)c * a.dilationW * a.inC;
                const float* w = wr + (long)c * span * B;
                for (int ci = 0; ci < span; ++ci) {
                    const Reg xv = V::broadcast(x + ci);
                    for (int n = 0; n < N; ++n) acc[n] = V::madd(acc[n], xv, V::load(w + ci * B + n * W));
                }
            }
        }
    }

    static void run(const DwConvArgs& a) {
        const int gIn = a.inC / a.group, gOut = a.C / a.group;
        const long blockFloats = (long)a.kernelH * a.kernelW * gIn * B;
        const long step = (long)a.strideW * a.inC;
        for (int oy = 0; oy < a.outH; ++oy) {
            const int iy0 = oy * a.strideH - a.padTop;
            int kyBegin, kyEnd;
            clip(iy0, a.dilationH, a.inH, a.kernelH, kyBegin, kyEnd);
            int cursor = 0;
            border(a, cursor, a.split.leftEnd, oy);
            for (; cursor < a.split.interiorEnd; cursor += 4) {
                const int ix0 = cursor * a.strideW - a.padLeft;
                float* out = a.output + ((long)oy * a.outW + cursor) * a.C;
                for (int g = 0; g < a.group; ++g) {
                    for (int k = g * gOut; k < g * gOut + gOut; k += B) {
                        const int start = blockStart(k, a.C);
                        Reg acc[4][N];
                        for (int j = 0; j < 4; ++j) initAcc(acc[j], a.bias, start);
                        if (kyBegin < kyEnd) {
                            const float* in = a.input + ((long)(iy0 + kyBegin * a.dilationH) * a.inW + ix0) * a.inC + g * gIn;
                            const float* w = a.weights + (k / B) * blockFloats + (long)kyBegin * a.kernelW * gIn * B;
                            tileSlice(a, in, step, w, gIn, kyEnd - kyBegin, acc);
                        }
                        for (int j = 0; j < 4; ++j) store(out + (long)j * a.C + start, acc[j], a.post);
                    }
                }
            }
            border(a, cursor, a.outW, oy);
        }
    }
};

}  // namespace convtiles
}  // namespace simd
}  // namespace VexaMobile
