// Row loops of the vector depthwise kernels, written once over a vector-operations type V and the
// number N of V registers per channel block (B = N * V::W), on the accumulator blocks of the
// blocked convolutions (conv_blocked.h). Unlike those, nothing is broadcast: an input vector of
// B adjacent channels is multiplied lane by lane with the weight vector of the same channels.
//
// V is one of the register traits of vec_traits.h (VecSse, VecAvx2), whose internal linkage
// keeps every instantiation to the file that makes it.
#pragma once

#include "engine/simd/conv_blocked.h"
#include "engine/simd/depthwise_kernels.h"

namespace VexaMobile {
namespace simd {
namespace dwtiles {

template <class V, int N>
struct DwTiles {
    using Tile = blocked::BlockedTile<V, N>;
    using Reg = typename V::Reg;
    static constexpr int W = V::W;
    static constexpr int B = V::W * N;

    // acc[n] += in[n] * w[n] lane by lane, for the B channels at `in` and `w`.
    static void tap(Reg* acc, const float* in, const float* w) {
        for (int n = 0; n < N; ++n) acc[n] = V::accumulate(acc[n], V::load(in + n * W), V::load(w + n * W));
    }

    // Columns [cursor, end) of output row oy, one at a time with full clipping, all channel
    // blocks; leaves cursor at end (unchanged when it already is at or beyond end).
    static void border(const DwConvArgs& a, int& cursor, int end, int oy) {
        if (cursor >= end) return;
        const int iy0 = oy * a.strideH - a.padTop;
        int kyBegin, kyEnd;
        tapRange(iy0, a.kernelH, 1, a.inH, kyBegin, kyEnd);
        const int taps = a.kernelH * a.kernelW;
        for (int ox = cursor; ox < end; ++ox) {
            const int ix0 = ox * a.strideW - a.padLeft;
            int kxBegin, kxEnd;
            tapRange(ix0, a.kernelW, 1, a.inW, kxBegin, kxEnd);
            float* out = a.output + ((long)oy * a.outW + ox) * a.C;
            for (int c0 = 0; c0 < a.C; c0 += B) {
                const float* wb = a.weights + (long)(c0 / B) * taps * B;
                Reg acc[N];
                Tile::init1(acc, a.bias, c0);
                for (int ky = kyBegin; ky < kyEnd; ++ky) {
                    const float* in = a.input + ((long)(iy0 + ky) * a.inW + ix0 + kxBegin) * a.inC + c0;
                    const float* w = wb + (ky * a.kernelW + kxBegin) * B;
                    for (int kx = 0; kx < kxEnd - kxBegin; ++kx) tap(acc, in + (long)kx * a.inC, w + kx * B);
                }
                Tile::store1(out + c0, acc, a.post);
            }
        }
        cursor = end;
    }

    // The family dwConv: any kernel size and stride; tiles of 4 columns x B channels, each
    // weight vector loaded once per tap for the four columns.
    static void general(const DwConvArgs& a) {
        const int taps = a.kernelH * a.kernelW;
        const long step = (long)a.strideW * a.inC;
        for (int oy = 0; oy < a.outH; ++oy) {
            const int iy0 = oy * a.strideH - a.padTop;
            int kyBegin, kyEnd;
            tapRange(iy0, a.kernelH, 1, a.inH, kyBegin, kyEnd);
            int cursor = 0;
            border(a, cursor, a.split.leftEnd, oy);
            for (; cursor < a.split.interiorEnd; cursor += 4) {
                const int ix0 = cursor * a.strideW - a.padLeft;
                float* out = a.output + ((long)oy * a.outW + cursor) * a.C;
                for (int c0 = 0; c0 < a.C; c0 += B) {
                    const float* wb = a.weights + (long)(c0 / B) * taps * B;
                    Reg acc[4][N];
                    Tile::init4(acc, a.bias, c0);
                    for (int ky = kyBegin; ky < kyEnd; ++ky) {
                        const float* in = a.input + ((long)(iy0 + ky) * a.inW + ix0) * a.inC + c0;
                        const float* w = wb + ky * a.kernelW * B;
                        for (int kx = 0; kx < a.kernelW; ++kx) {
                            Reg wv[N];
                            for (int n = 0; n < N; ++n) wv[n] = V::load(w + kx * B + n * W);
                            const float* px = in + (long)kx * a.inC;
                            for (int j = 0; j < 4; ++j)
                                for (int n = 0; n < N; ++n)
                                    acc[j][n] = V::accumulate(acc[j][n], V::load(px + j * step + n * W), wv[n]);
                        }
                    }
                    Tile::store4(out + c0, a.C, acc, a.post);
                }
            }
            border(a, cursor, a.outW, oy);
        }
    }

    // The family dwConv3x3s1: 3x3, both strides 1; per kernel row three weight vectors and six
    // input pixels serve the four columns of a tile.
    static void s1x3(const DwConvArgs& a) {
        const long px = a.inC;
        for (int oy = 0; oy < a.outH; ++oy) {
            const int iy0 = oy - a.padTop;
            int kyBegin, kyEnd;
            tapRange(iy0, 3, 1, a.inH, kyBegin, kyEnd);
            int cursor = 0;
            border(a, cursor, a.split.leftEnd, oy);
            for (; cursor < a.split.interiorEnd; cursor += 4) {
                const int ix0 = cursor - a.padLeft;
                float* out = a.output + ((long)oy * a.outW + cursor) * a.C;
                for (int c0 = 0; c0 < a.C; c0 += B) {
                    const float* wb = a.weights + (long)(c0 / B) * 9 * B;
                    Reg acc[4][N];
                    Tile::init4(acc, a.bias, c0);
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
                                acc[j][n] = V::accumulate(acc[j][n], i[j], w0);
                                acc[j][n] = V::accumulate(acc[j][n], i[j + 1], w1);
                                acc[j][n] = V::accumulate(acc[j][n], i[j + 2], w2);
                            }
                        }
                    }
                    Tile::store4(out + c0, a.C, acc, a.post);
                }
            }
            border(a, cursor, a.outW, oy);
        }
    }
};

}  // namespace dwtiles
}  // namespace simd
}  // namespace VexaMobile
