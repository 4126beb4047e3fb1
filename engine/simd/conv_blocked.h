// Building blocks of the blocked direct-convolution kernels, as free templates over a vector
// operations type V and the number N of V registers per channel block (B = N * V::W).
//
// Shared by the blocked convolution kernels (convSse4/8, convAvx8/16 and their dilated twins),
// the pointwise kernels, the grouped convolution kernels (ConvBlocked over the layer's groups)
// and the depthwise row loops (depthwise_tiles.h): reuse these, do not copy them. The row split, the tap clipping and the block start rule are those of
// window_geometry.h (splitRow, tapRange, blockStart).
//   BlockedTile<V, N>                  accumulators of 4 columns (or 1) x B channels:
//     init4 / init1                    from bias + start (or zero when bias is null)
//     run4                             contiguous run of inputs per column (no dilation)
//     taps4 / taps1                    kernel columns kxStep floats apart, cin channels each
//     store4 / store1                  epilogue (V::post) then store
//   ConvBlocked<V, N, TapByTap>        the whole convolution (ConvArgs of conv_kernels.h) over
//     border / run                     one or more channel groups: one output row's columns
//                                      [cursor, end) fully clipped, and every row
//   Conv1x1<V, N>::run                 the pointwise convolution
//
// V is one of the register traits of vec_traits.h (VecSse, VecAvx2); the kernels use Reg, W,
// load / store (unaligned), zero, broadcast, accumulate(acc, x, w) = acc + x*w in the set's
// rounding (multiply then add, or one fused multiply-add) and post (the fused activation,
// identity for kind 0). The traits have internal linkage, so no instantiation can be shared
// between an instruction set's files and baseline code.
//
// Arithmetic order: every output starts from its bias and adds its products kernel row by
// kernel row, kernel column by kernel column, input channel by input channel, in the interior
// and in the border alike, so a column gives the same bits whichever part of the row computes it.
#pragma once

#include "engine/simd/conv_kernels.h"
#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {
namespace blocked {

template <class V, int N>
struct BlockedTile {
    using Reg = typename V::Reg;
    static constexpr int W = V::W;
    static constexpr int B = W * N;

    static inline void init1(Reg* acc, const float* bias, int start) {
        for (int n = 0; n < N; ++n) acc[n] = bias ? V::load(bias + start + n * W) : V::zero();
    }

    static inline void init4(Reg (*acc)[N], const float* bias, int start) {
        for (int j = 0; j < 4; ++j) init1(acc[j], bias, start);
    }

    // Column j reads in[j * colStep + e] for e in [0, len); weights w + e * B.
    static inline void run4(Reg (*acc)[N], const float* in, long colStep, int len,
                            const float* w) {
        const float* in1 = in + colStep;
        const float* in2 = in1 + colStep;
        const float* in3 = in2 + colStep;
        for (int e = 0; e < len; ++e, w += B) {
            Reg wv[N];
            for (int n = 0; n < N; ++n) wv[n] = V::load(w + n * W);
            const Reg x0 = V::broadcast(in + e), x1 = V::broadcast(in1 + e),
                      x2 = V::broadcast(in2 + e), x3 = V::broadcast(in3 + e);
            for (int n = 0; n < N; ++n) {
                acc[0][n] = V::accumulate(acc[0][n], x0, wv[n]);
                acc[1][n] = V::accumulate(acc[1][n], x1, wv[n]);
                acc[2][n] = V::accumulate(acc[2][n], x2, wv[n]);
                acc[3][n] = V::accumulate(acc[3][n], x3, wv[n]);
            }
        }
    }

    // kxCount kernel columns kxStep floats apart in the input, cin channels each; column j
    // starts at in + j * colStep; weights of (kx, ci) at w + (kx * cin + ci) * B.
    static inline void taps4(Reg (*acc)[N], const float* in, long colStep, long kxStep,
                             int kxCount, int cin, const float* w) {
        for (int kx = 0; kx < kxCount; ++kx, in += kxStep, w += (long)cin * B) run4(acc, in, colStep, cin, w);
    }

    static inline void taps1(Reg* acc, const float* in, long kxStep, int kxCount, int cin,
                             const float* w) {
        for (int kx = 0; kx < kxCount; ++kx, in += kxStep) {
            for (int ci = 0; ci < cin; ++ci, w += B) {
                const Reg x = V::broadcast(in + ci);
                for (int n = 0; n < N; ++n) acc[n] = V::accumulate(acc[n], x, V::load(w + n * W));
            }
        }
    }

    static inline void store1(float* out, Reg* acc, const PostOp& post) {
        for (int n = 0; n < N; ++n) V::store(out + n * W, V::post(post, acc[n]));
    }

    // Column j at out + j * colStep.
    static inline void store4(float* out, long colStep, Reg (*acc)[N], const PostOp& post) {
        for (int j = 0; j < 4; ++j) store1(out + j * colStep, acc[j], post);
    }
};

// The blocked convolution over `group` groups of channels (1 for a plain convolution): group g
// reduces the input channels g * gIn ... g * gIn + gIn - 1 of each pixel (gIn = inC / group; the
// pixels stay inC floats apart) into its gOut = C / group output channels, in blocks of B from
// g * gOut, exactly as a one-group convolution with gIn input channels would. Per output row: the
// left border, the interior in groups of four columns (no horizontal clipping), the rest of the
// row by the border routine, with the columns split by `split`.
//
// TapByTap adds each kernel column's gIn channels in turn (taps4), which honours dilationW and
// serves any group count. Without it each kernel row is one contiguous run of kernelW * inC
// floats per column (run4): one group and dilationW 1 only.
template <class V, int N, bool TapByTap>
struct ConvBlocked {
    using Tile = BlockedTile<V, N>;
    using Reg = typename Tile::Reg;
    static constexpr int B = Tile::B;

    // Output columns [cursor, end) of row oy one at a time, window clipped in both directions,
    // every group and block; leaves cursor at end (unchanged when it already is at or beyond end).
    static void border(const ConvArgs& a, int group, int& cursor, int end, int oy) {
        if (cursor >= end) return;
        const int gIn = a.inC / group, gOut = a.C / group;
        const long blockFloats = (long)a.kernelH * a.kernelW * gIn * B;
        const long kxStep = (long)a.dilationW * a.inC;
        const int iy0 = oy * a.strideH - a.padTop;
        int kyB, kyE;
        tapRange(iy0, a.kernelH, a.dilationH, a.inH, kyB, kyE);
        for (int ox = cursor; ox < end; ++ox) {
            const int ix0 = ox * a.strideW - a.padLeft;
            int kxB, kxE;
            tapRange(ix0, a.kernelW, a.dilationW, a.inW, kxB, kxE);
            float* out = a.output + ((long)oy * a.outW + ox) * a.C;
            for (int g = 0; g < group; ++g) {
                for (int off = g * gOut; off < (g + 1) * gOut; off += B) {
                    const int s = blockStart(off, B, a.C);
                    const float* wb = a.weights + (long)(off / B) * blockFloats;
                    Reg acc[N];
                    Tile::init1(acc, a.bias, s);
                    if (kxE > kxB) {
                        for (int ky = kyB; ky < kyE; ++ky) {
                            const int iy = iy0 + ky * a.dilationH;
                            const float* in = a.input +
                                              ((long)iy * a.inW + ix0 + kxB * a.dilationW) * a.inC +
                                              g * gIn;
                            const float* w = wb + ((long)ky * a.kernelW + kxB) * gIn * B;
                            Tile::taps1(acc, in, kxStep, kxE - kxB, gIn, w);
                        }
                    }
                    Tile::store1(out + s, acc, a.post);
                }
            }
        }
        cursor = end;
    }

    static void run(const ConvArgs& a, int group, RowSplit split) {
        const int gIn = a.inC / group, gOut = a.C / group;
        const long blockFloats = (long)a.kernelH * a.kernelW * gIn * B;
        const long rowFloats = (long)a.kernelW * gIn * B;  // weights of one kernel row
        const long colStep = (long)a.strideW * a.inC;
        const long kxStep = (long)a.dilationW * a.inC;
        for (int oy = 0; oy < a.outH; ++oy) {
            const int iy0 = oy * a.strideH - a.padTop;
            int kyB, kyE;
            tapRange(iy0, a.kernelH, a.dilationH, a.inH, kyB, kyE);
            int cursor = 0;
            border(a, group, cursor, split.leftEnd, oy);
            for (; cursor < split.interiorEnd; cursor += 4) {
                const int ix0 = cursor * a.strideW - a.padLeft;
                float* out = a.output + ((long)oy * a.outW + cursor) * a.C;
                for (int g = 0; g < group; ++g) {
                    for (int off = g * gOut; off < (g + 1) * gOut; off += B) {
                        const int s = blockStart(off, B, a.C);
                        const float* wb = a.weights + (long)(off / B) * blockFloats;
                        Reg acc[4][N];
                        Tile::init4(acc, a.bias, s);
                        for (int ky = kyB; ky < kyE; ++ky) {
                            const int iy = iy0 + ky * a.dilationH;
                            const float* in = a.input + ((long)iy * a.inW + ix0) * a.inC + g * gIn;
                            const float* w = wb + ky * rowFloats;
                            if (TapByTap)
                                Tile::taps4(acc, in, colStep, kxStep, a.kernelW, gIn, w);
                            else
                                Tile::run4(acc, in, colStep, a.kernelW * a.inC, w);
                        }
                        Tile::store4(out + s, a.C, acc, a.post);
                    }
                }
            }
            border(a, group, cursor, a.outW, oy);
        }
    }

    // A plain convolution: one group, the row split for tiles of four.
    static void run(const ConvArgs& a) {
        run(a, 1, splitRow(a.padLeft, a.padRight, a.strideW, a.outW, 4));
    }
};

// Pointwise convolution: P = outW * outH pixels, output pixel i from input pixel i (inC floats),
// four pixels per step, the remaining ones singly; weights [block][inC][B].
template <class V, int N>
struct Conv1x1 {
    using Tile = BlockedTile<V, N>;
    using Reg = typename Tile::Reg;
    static constexpr int B = Tile::B;

    static void run(const ConvArgs& a) {
        const PostOp post = a.post;
        const long P = (long)a.outW * a.outH;
        const long P4 = P / 4 * 4;
        const int cin = a.inC;
        const long blockFloats = (long)cin * B;
        long p = 0;
        for (; p < P4; p += 4) {
            const float* in = a.input + p * cin;
            float* out = a.output + p * a.C;
            for (int off = 0; off < a.C; off += B) {
                const int s = blockStart(off, B, a.C);
                Reg acc[4][N];
                Tile::init4(acc, a.bias, s);
                Tile::run4(acc, in, cin, cin, a.weights + (off / B) * blockFloats);
                Tile::store4(out + s, a.C, acc, post);
            }
        }
        for (; p < P; ++p) {
            const float* in = a.input + p * cin;
            float* out = a.output + p * a.C;
            for (int off = 0; off < a.C; off += B) {
                const int s = blockStart(off, B, a.C);
                Reg acc[N];
                Tile::init1(acc, a.bias, s);
                Tile::taps1(acc, in, 0, 1, cin, a.weights + (off / B) * blockFloats);
                Tile::store1(out + s, acc, post);
            }
        }
    }
};

}  // namespace blocked
}  // namespace simd
}  // namespace VexaMobile
