// Row loops of the vector depthwise kernels, written once over a vector-operations type.
//
// Each instruction-set file includes this header and instantiates DwTiles with an operations
// type of its own anonymous namespace, so every instantiation is local to that file and no
// machine code of one set can be merged into another. V provides:
//   Reg                  the register type; W its float count
//   load, store          unaligned vector load and store
//   zero()               all lanes 0
//   madd(acc, x, w)      acc + x*w in the set's rounding (two roundings, or one fused)
//   apply(Reg, PostOp)   the fused activation (no-op for kind 0)
#pragma once

#include "engine/simd/depthwise_kernels.h"

namespace VexaMobile {
namespace simd {
namespace dwtiles {

template <class V, int N>
struct DwTiles {
    using Reg = typename V::Reg;
    static constexpr int W = V::W;
    static constexpr int B = V::W * N;

    static void initAcc(Reg* acc, const float* bias, int c0) {
        for (int n = 0; n < N; ++n) acc[n] = bias ? V::load(bias + c0 + n * W) : V::zero();
    }

    static void storeAcc(float* dst, Reg* acc, const PostOp& post) {
        for (int n = 0; n < N; ++n) V::store(dst + n * W, V::apply(acc[n], post));
    }

    // Kernel rows [kyBegin, kyEnd) of output row oy: those whose input row lies inside the input.
    static void rowRange(int oy, const DwConvArgs& a, int& kyBegin, int& kyEnd, int& iy0) {
        iy0 = oy * a.strideH - a.padTop;
        kyBegin = iy0 < 0 ? -iy0 : 0;
        kyEnd = a.kernelH < a.inH - iy0 ? a.kernelH : a.inH - iy0;
    }

    // Columns [cursor, end) of output row oy, one at a time with full clipping.
    static void border(const DwConvArgs& a, int& cursor, int end, int oy, const PostOp& post) {
        int iy0, kyBegin, kyEnd;
        rowRange(oy, a, kyBegin, kyEnd, iy0);
        const int taps = a.kernelH * a.kernelW;
        for (int ox = cursor; ox < end; ++ox) {
            const int ix0 = ox * a.strideW - a.padLeft;
            const int kxBegin = ix0 < 0 ? -ix0 : 0;
            const int kxEnd = a.kernelW < a.inW - ix0 ? a.kernelW : a.inW - ix0;
            float* out = a.output + ((long)oy * a.outW + ox) * a.C;
            for (int c0 = 0; c0 < a.C; c0 += B) {
                const float* wb = a.weights + (long)(c0 / B) * taps * B;
                Reg acc[N];
                initAcc(acc, a.bias, c0);
                for (int ky = kyBegin; ky < kyEnd; ++ky) {
                    const float* in =
                        a.input + ((long)(iy0 + ky) * a.inW + ix0 + kxBegin) * a.inC + c0;
                    const float* w = wb + (ky * a.kernelW + kxBegin) * B;
                    for (int kx = 0; kx < kxEnd - kxBegin; ++kx)
                        for (int n = 0; n < N; ++n)
                            acc[n] = V::madd(acc[n], V::load(in + (long)kx * a.inC + n * W),
                                             V::load(w + kx * B + n * W));
                }
                storeAcc(out + c0, acc, post);
            }
        }
        if (cursor < end) cursor = end;
    }

    // Any kernel size and stride: tiles of 4 columns x B channels.
    static void general(const DwConvArgs& a) {
        const PostOp& post = a.post;
        const int taps = a.kernelH * a.kernelW;
        const long step = (long)a.strideW * a.inC;
        for (int oy = 0; oy < a.outH; ++oy) {
            int iy0, kyBegin, kyEnd;
            rowRange(oy, a, kyBegin, kyEnd, iy0);
            int cursor = 0;
            border(a, cursor, a.split.leftEnd, oy, post);
            for (; cursor < a.split.interiorEnd; cursor += 4) {
                const int ix0 = cursor * a.strideW - a.padLeft;
                float* out = a.output + ((long)oy * a.outW + cursor) * a.C;
                for (int c0 = 0; c0 < a.C; c0 += B) {
                    const float* wb = a.weights + (long)(c0 / B) * taps * B;
                    Reg acc[4][N];
                    for (int j = 0; j < 4; ++j) initAcc(acc[j], a.bias, c0);
                    for (int ky = kyBegin; ky < kyEnd; ++ky) {
                        const float* in = a.input + ((long)(iy0 + ky) * a.inW + ix0) * a.inC + c0;
                        const float* w = wb + ky * a.kernelW * B;
                        for (int kx = 0; kx < a.kernelW; ++kx) {
                            Reg wv[N];
                            for (int n = 0; n < N; ++n) wv[n] = V::load(w + kx * B + n * W);
                            const float* px = in + (long)kx * a.inC;
                            for (int j = 0; j < 4; ++j)
                                for (int n = 0; n < N; ++n)
                                    acc[j][n] = V::madd(acc[j][n], V::load(px + j * step + n * W), wv[n]);
                        }
                    }
                    for (int j = 0; j < 4; ++j) storeAcc(out + (long)j * a.C + c0, acc[j], post);
                }
            }
            border(a, cursor, a.outW, oy, post);
        }
    }

    // 3x3, both strides 1: six input pixels per kernel row serve the four columns of a tile.
    static void s1x3(const DwConvArgs& a) {
        const PostOp& post = a.post;
        const long px = a.inC;
        for (int oy = 0; oy < a.outH; ++oy) {
            int iy0, kyBegin, kyEnd;
            rowRange(oy, a, kyBegin, kyEnd, iy0);
            int cursor = 0;
            border(a, cursor, a.split.leftEnd, oy, post);
            for (; cursor < a.split.interiorEnd; cursor += 4) {
                const int ix0 = cursor - a.padLeft;
                float* out = a.output + ((long)oy * a.outW + cursor) * a.C;
                for (int c0 = 0; c0 < a.C; c0 += B) {
                    const float* wb = a.weights + (long)(c0 / B) * 9 * B;
                    Reg acc[4][N];
                    for (int j = 0; j < 4; ++j) initAcc(acc[j], a.bias, c0);
                    for (int ky = kyBegin; ky < kyEnd; ++ky) {
                        const float* in = a.input + ((long)(iy0 + ky) * a.inW + ix0) * a.inC + c0;
                        const float* w = wb + ky * 3 * B;
                        for (int n = 0; n < N; ++n) {
                            const Reg w0 = V::load(w + n * W);
                            const Reg w1 = V::load(w + B + n * W);
                            const Reg w2 = V::load(w + 2 * B + n * W);
                            Reg i[6];
                            for (int p = 0; p < 6; ++p) i[p] = V::load(in + p * px + n * W);
                            for (int j = 0; j < 4; ++j) {
                                acc[j][n] = V::madd(acc[j][n], i[j], w0);
                                acc[j][n] = V::madd(acc[j][n], i[j + 1], w1);
                                acc[j][n] = V::madd(acc[j][n], i[j + 2], w2);
                            }
                        }
                    }
                    for (int j = 0; j < 4; ++j) storeAcc(out + (long)j * a.C + c0, acc[j], post);
                }
            }
            border(a, cursor, a.outW, oy, post);
        }
    }
};

}  // namespace dwtiles
}  // namespace simd
}  // namespace VexaMobile
