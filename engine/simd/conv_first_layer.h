// The first-layer convolution (3x3, strides 2, pads 1 on the top and left, 1 or 3 input
// channels) as a free template over the register traits V of vec_traits.h; one block
// of B = V::W output channels per register, four output columns per step.
//
// Float input is read in place, with a zero row standing for the top pad row; byte input is
// normalised one input row at a time into a ring of three rows. Blocks are not shifted (C must
// be a multiple of B) and nothing is clipped at the right or bottom: inW >= 2 * outW,
// inH >= 2 * outH and outW >= 4 are the caller's to ensure. Products are added in the order
// kernel row, kernel column, input channel; the left pad column is skipped, the top pad row
// adds zero products.
#pragma once

#include <cstring>

#include "engine/numeric.h"
#include "engine/simd/conv_kernels.h"

namespace VexaMobile {
namespace simd {
namespace firstlayer {

template <class V, int Cin>
struct FirstLayerConv {
    using Reg = typename V::Reg;
    static constexpr int B = V::W;

    static bool run(const ConvArgs& a) {
        const bool bytes = a.input == nullptr;
        if (bytes && a.inputBytes == nullptr) return false;
        const long L = (long)a.inW * Cin;
        const int rowCount = bytes ? 3 : 1;
        float* rowBuf = static_cast<float*>(alignedCalloc(rowCount * L * sizeof(float), 64, -1));
        if (rowBuf == nullptr) return false;
        float* ring[3] = {rowBuf, rowBuf + (bytes ? L : 0), rowBuf + (bytes ? 2 * L : 0)};
        const long blockFloats = 9L * Cin * B;
        for (int i = 0; i < a.outH; ++i) {
            const int r = 2 * i - a.padTop;
            const float* rows[3];
            if (!bytes) {
                rows[0] = i == 0 ? rowBuf : a.input + (long)r * L;
                rows[1] = a.input + (long)(r + 1) * L;
                rows[2] = a.input + (long)(r + 2) * L;
            } else {
                if (i == 0) {
                    std::memset(ring[0], 0, L * sizeof(float));
                } else {
                    float* held = ring[0];
                    ring[0] = ring[2];
                    ring[2] = held;
                }
                normalizeU8(a.inputBytes + (long)(r + 1) * L, ring[1], L, a.byteMean, a.byteScale);
                normalizeU8(a.inputBytes + (long)(r + 2) * L, ring[2], L, a.byteMean, a.byteScale);
                rows[0] = ring[0];
                rows[1] = ring[1];
                rows[2] = ring[2];
            }
            for (int off = 0; off < a.outW; off += 4) {
                const int g = blockStart(off, 4, a.outW);
                float* out = a.output + ((long)i * a.outW + g) * a.C;
                for (int b = 0; b * B < a.C; ++b) group(a, rows, g, out + b * B, b, blockFloats);
            }
        }
        alignedFree(rowBuf);
        return true;
    }

private:
    // Output columns g ... g + 3 of one row, channels b*B ... b*B + B - 1.
    static inline void group(const ConvArgs& a, const float* const* rows, int g, float* out,
                             int b, long blockFloats) {
        Reg acc[4];
        for (int q = 0; q < 4; ++q) acc[q] = a.bias ? V::load(a.bias + b * B) : V::zero();
        const float* w = a.weights + b * blockFloats;
        for (int ky = 0; ky < 3; ++ky) {
            const float* row = rows[ky];
            for (int kx = 0; kx < 3; ++kx) {
                const int q0 = (g == 0 && kx == 0) ? 1 : 0;  // column -1 is the left pad
                for (int ci = 0; ci < Cin; ++ci, w += B) {
                    const Reg wv = V::load(w);
                    for (int q = q0; q < 4; ++q) {
                        const long col = 2L * (g + q) - 1 + kx;  // input column of tap kx
                        acc[q] = V::accumulate(acc[q], V::broadcast(row + col * Cin + ci), wv);
                    }
                }
            }
        }
        for (int q = 0; q < 4; ++q) V::store(out + (long)q * a.C, V::post(a.post, acc[q]));
    }
};

}  // namespace firstlayer
}  // namespace simd
}  // namespace VexaMobile
