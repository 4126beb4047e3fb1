// Pooling kernel bodies, written once over the register traits V of vec_traits.h and
// instantiated by pooling_sse.cpp (VecSse) and pooling_avx.cpp (VecAvx). They use Reg, W, load,
// store (unaligned), set1, max(acc, v) = acc > v ? acc : v, add and mul.
// The traits live in an anonymous namespace, so every instantiation has internal linkage and no
// 256-bit copy can be merged with a 128-bit one. Nothing here may call a shared inline function
// or a standard-library template.
#pragma once

#include <cfloat>
#include <cstddef>

#include "engine/simd/pooling_kernels.h"

namespace VexaMobile {
namespace simd {
namespace pool {
namespace impl {

static inline const float* pixelAt(const PoolArgs& a, int y, int x) {
    return a.in + (static_cast<ptrdiff_t>(y) * a.inW + x) * a.inC;
}
static inline float* outPixelAt(const PoolArgs& a, int y, int x) {
    return a.out + (static_cast<ptrdiff_t>(y) * a.outW + x) * a.outC;
}

template <class V, int NV>
void globalAvg(const PoolArgs& a) {
    using T = typename V::Reg;
    constexpr int B = V::W * NV;
    const int cells = a.inH * a.inW;
    const int C = a.outC;
    const float scale = cells > 0 ? 1.0f / static_cast<float>(cells) : 0.0f;
    const T vscale = V::set1(scale);
    for (int off = 0; off < C; off += B) {
        const int s = blockStart(off, B, C);
        T acc[NV];
        for (int v = 0; v < NV; ++v) acc[v] = V::set1(0.0f);
        const float* p = a.in + s;
        for (int q = 0; q < cells; ++q, p += a.inC) {
            for (int v = 0; v < NV; ++v) acc[v] = V::add(acc[v], V::load(p + v * V::W));
        }
        for (int v = 0; v < NV; ++v) V::store(a.out + s + v * V::W, V::mul(acc[v], vscale));
    }
}

template <class V, int NV>
void maxPool3x3s2(const PoolArgs& a) {
    using T = typename V::Reg;
    constexpr int B = V::W * NV;
    const T lowest = V::set1(-FLT_MAX);
    for (int i0 = 0; i0 < a.outH; i0 += 2) {
        const int i = blockStart(i0, 2, a.outH);
        const int g = i * a.strideH - a.padTop;
        for (int j0 = 0; j0 < a.outW; j0 += 4) {
            const int j = blockStart(j0, 4, a.outW);
            const int t = j * a.strideW - a.padLeft;
            for (int cb = 0; cb < a.outC; cb += B) {
                for (int v = 0; v < NV; ++v) {
                    const int ch = cb + v * V::W;
                    // Column maxima of each of the five rows for the four output columns;
                    // the pad row (row g at the top) and the pad column (t at the left) are left
                    // out.
                    T rowMax[5][4];
                    for (int r = 0; r < 5; ++r) {
                        if (i == 0 && r == 0) {
                            for (int k = 0; k < 4; ++k) rowMax[r][k] = lowest;
                            continue;
                        }
                        T col[9];
                        for (int x = 0; x < 9; ++x) {
                            col[x] = (j == 0 && x == 0) ? lowest
                                                        : V::load(pixelAt(a, g + r, t + x) + ch);
                        }
                        for (int k = 0; k < 4; ++k) {
                            rowMax[r][k] =
                                V::max(V::max(V::max(lowest, col[2 * k]), col[2 * k + 1]),
                                       col[2 * k + 2]);
                        }
                    }
                    for (int r2 = 0; r2 < 2; ++r2) {
                        for (int k = 0; k < 4; ++k) {
                            const T m = V::max(V::max(rowMax[2 * r2][k], rowMax[2 * r2 + 1][k]),
                                               rowMax[2 * r2 + 2][k]);
                            V::store(outPixelAt(a, i + r2, j + k) + ch, m);
                        }
                    }
                }
            }
        }
    }
}

// Output columns cursor .. stop-1 of output row i, each window clipped to the input.
template <class V, int NV, bool Max>
void poolBorder(const PoolArgs& a, int& cursor, int stop, int i) {
    using T = typename V::Reg;
    constexpr int B = V::W * NV;
    const int g = i * a.strideH - a.padTop;
    int ky0, ky1;
    tapRange(g, a.kernelH, 1, a.inH, ky0, ky1);
    for (int j = cursor; j < stop; ++j) {
        const int t = j * a.strideW - a.padLeft;
        int kx0, kx1;
        tapRange(t, a.kernelW, 1, a.inW, kx0, kx1);
        const bool empty = ky1 <= ky0 || kx1 <= kx0;
        const T inv = V::set1(empty ? 0.0f : 1.0f / static_cast<float>((kx1 - kx0) * (ky1 - ky0)));
        float* o = outPixelAt(a, i, j);
        for (int cb = 0; cb < a.outC; cb += B) {
            T acc[NV];
            for (int v = 0; v < NV; ++v) acc[v] = V::set1(Max ? -FLT_MAX : 0.0f);
            for (int ky = ky0; ky < ky1; ++ky) {
                for (int kx = kx0; kx < kx1; ++kx) {
                    const float* p = pixelAt(a, g + ky, t + kx) + cb;
                    for (int v = 0; v < NV; ++v) {
                        const T x = V::load(p + v * V::W);
                        acc[v] = Max ? V::max(acc[v], x) : V::add(acc[v], x);
                    }
                }
            }
            for (int v = 0; v < NV; ++v) {
                V::store(o + cb + v * V::W, Max ? acc[v] : V::mul(acc[v], inv));
            }
        }
    }
    cursor = stop;
}

// Four output columns per step where their windows lie inside the input columns; the left and
// right borders and the columns left over go to poolBorder.
template <class V, int NV, bool Max>
void poolInterior(const PoolArgs& a) {
    using T = typename V::Reg;
    constexpr int B = V::W * NV;
    const int sW = a.strideW;
    // A left border wider than the row (pads past the kernel's reach) ends at the row's end.
    const RowSplit split = splitRow(a.padLeft, a.padRight, sW, a.outW, 4);
    for (int i = 0; i < a.outH; ++i) {
        int cursor = 0;
        poolBorder<V, NV, Max>(a, cursor, split.leftEnd, i);
        const int g = i * a.strideH - a.padTop;
        int ky0, ky1;
        tapRange(g, a.kernelH, 1, a.inH, ky0, ky1);
        const bool empty = ky1 <= ky0;
        const T inv = V::set1(empty ? 0.0f : 1.0f / static_cast<float>((ky1 - ky0) * a.kernelW));
        for (; cursor < split.interiorEnd; cursor += 4) {
            const int t = cursor * sW - a.padLeft;
            float* o = outPixelAt(a, i, cursor);
            for (int cb = 0; cb < a.outC; cb += B) {
                T acc[4][NV];
                for (int q = 0; q < 4; ++q) {
                    for (int v = 0; v < NV; ++v) acc[q][v] = V::set1(Max ? -FLT_MAX : 0.0f);
                }
                for (int ky = ky0; ky < ky1; ++ky) {
                    for (int kx = 0; kx < a.kernelW; ++kx) {
                        for (int q = 0; q < 4; ++q) {
                            const float* p = pixelAt(a, g + ky, t + q * sW + kx) + cb;
                            for (int v = 0; v < NV; ++v) {
                                const T x = V::load(p + v * V::W);
                                acc[q][v] = Max ? V::max(acc[q][v], x) : V::add(acc[q][v], x);
                            }
                        }
                    }
                }
                for (int q = 0; q < 4; ++q) {
                    for (int v = 0; v < NV; ++v) {
                        V::store(o + q * a.outC + cb + v * V::W,
                                 Max ? acc[q][v] : V::mul(acc[q][v], inv));
                    }
                }
            }
        }
        poolBorder<V, NV, Max>(a, cursor, a.outW, i);
    }
}

}  // namespace impl
}  // namespace pool
}  // namespace simd
}  // namespace VexaMobile
