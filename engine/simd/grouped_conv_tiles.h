// Row loops of the grouped convolution kernels, built from the blocks of the blocked
// convolutions (conv_blocked.h): per group, the input channels g * gIn ... g * gIn + gIn - 1 of
// each pixel (pixels still stepped by inC) are reduced into the group's blocks of B output
// channels exactly as a one-group blocked convolution with gIn input channels would. Both
// dilations are honoured everywhere.
//
// Include from one instruction set's files only, with that set's V (conv_vec_sse.h or
// conv_vec_avx2.h), so that no instantiation is shared between sets.
#pragma once

#include "engine/simd/conv_blocked.h"
#include "engine/simd/depthwise_kernels.h"

namespace VexaMobile {
namespace simd {
namespace convtiles {

template <class V, int N>
struct GroupTiles {
    using Tile = blocked::BlockedTile<V, N>;
    using Reg = typename V::Reg;
    static constexpr int B = Tile::B;

    // Columns [cursor, end) of output row oy, one at a time with full clipping, every group and
    // block; leaves cursor at end (unchanged when it already is at or beyond end).
    static void border(const DwConvArgs& a, int& cursor, int end, int oy) {
        if (cursor >= end) return;
        const int gIn = a.inC / a.group, gOut = a.C / a.group;
        const long blockFloats = (long)a.kernelH * a.kernelW * gIn * B;
        const long kxStep = (long)a.dilationW * a.inC;
        const int iy0 = oy * a.strideH - a.padTop;
        int kyBegin, kyEnd;
        blocked::tapRange(iy0, a.kernelH, a.dilationH, a.inH, kyBegin, kyEnd);
        for (int ox = cursor; ox < end; ++ox) {
            const int ix0 = ox * a.strideW - a.padLeft;
            int kxBegin, kxEnd;
            blocked::tapRange(ix0, a.kernelW, a.dilationW, a.inW, kxBegin, kxEnd);
            float* out = a.output + ((long)oy * a.outW + ox) * a.C;
            for (int g = 0; g < a.group; ++g) {
                for (int k = g * gOut; k < (g + 1) * gOut; k += B) {
                    const int start = blocked::blockStart(k, B, a.C);
                    const float* wb = a.weights + (long)(k / B) * blockFloats;
                    Reg acc[N];
                    Tile::init1(acc, a.bias, start);
                    if (kxEnd > kxBegin) {
                        for (int ky = kyBegin; ky < kyEnd; ++ky) {
                            const int iy = iy0 + ky * a.dilationH;
                            const float* in = a.input + ((long)iy * a.inW + ix0 + kxBegin * a.dilationW) * a.inC + g * gIn;
                            const float* w = wb + ((long)ky * a.kernelW + kxBegin) * gIn * B;
                            Tile::taps1(acc, in, kxStep, kxEnd - kxBegin, gIn, w);
                        }
                    }
                    Tile::store1(out + start, acc, a.post);
                }
            }
        }
        cursor = end;
    }

    static void run(const DwConvArgs& a) {
        const int gIn = a.inC / a.group, gOut = a.C / a.group;
        const long blockFloats = (long)a.kernelH * a.kernelW * gIn * B;
        const long rowFloats = (long)a.kernelW * gIn * B;  // weights of one kernel row
        const long colStep = (long)a.strideW * a.inC;
        const long kxStep = (long)a.dilationW * a.inC;
        for (int oy = 0; oy < a.outH; ++oy) {
            const int iy0 = oy * a.strideH - a.padTop;
            int kyBegin, kyEnd;
            blocked::tapRange(iy0, a.kernelH, a.dilationH, a.inH, kyBegin, kyEnd);
            int cursor = 0;
            border(a, cursor, a.split.leftEnd, oy);
            for (; cursor < a.split.interiorEnd; cursor += 4) {
                const int ix0 = cursor * a.strideW - a.padLeft;
                float* out = a.output + ((long)oy * a.outW + cursor) * a.C;
                for (int g = 0; g < a.group; ++g) {
                    for (int k = g * gOut; k < (g + 1) * gOut; k += B) {
                        const int start = blocked::blockStart(k, B, a.C);
                        const float* wb = a.weights + (long)(k / B) * blockFloats;
                        Reg acc[4][N];
                        Tile::init4(acc, a.bias, start);
                        for (int ky = kyBegin; ky < kyEnd; ++ky) {
                            const int iy = iy0 + ky * a.dilationH;
                            const float* in = a.input + ((long)iy * a.inW + ix0) * a.inC + g * gIn;
                            Tile::taps4(acc, in, colStep, kxStep, a.kernelW, gIn, wb + ky * rowFloats);
                        }
                        Tile::store4(out + start, a.C, acc, a.post);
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
