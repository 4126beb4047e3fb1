// The x86 tiled 3x3 kernels: window kernels (one fixed horizontal geometry each, borders as the
// first or last window column reading zero) and general kernels (border columns one pixel at a
// time with full clipping, an interior of tiles). One template per kind over the vector width
// (256-bit vectors of 8 or VEX 128-bit vectors of 4), the tile and the block.
#include <immintrin.h>

#include "engine/impl_x86/x86_conv_kernels.h"

namespace VexaMobile {
namespace x86 {
namespace avxfma {

namespace {

struct V8 {
    using R = __m256;
    static constexpr int width = 8;
    static R load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, R x) { _mm256_storeu_ps(p, x); }
    static R set1(float v) { return _mm256_set1_ps(v); }
    static R fma(R x, R w, R acc) { return _mm256_fmadd_ps(x, w, acc); }
    static R mulAdd(R x, R w, R acc) { return _mm256_add_ps(acc, _mm256_mul_ps(x, w)); }
    static R reluKeep(R x) { return _mm256_max_ps(_mm256_setzero_ps(), x); }  // 0 > x ? 0 : x
    static R reluZero(R x) { return _mm256_max_ps(x, _mm256_setzero_ps()); }  // x > 0 ? x : 0
};

struct V4 {
    using R = __m128;
    static constexpr int width = 4;
    static R load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, R x) { _mm_storeu_ps(p, x); }
    static R set1(float v) { return _mm_set1_ps(v); }
    static R fma(R x, R w, R acc) { return _mm_fmadd_ps(x, w, acc); }
    static R mulAdd(R x, R w, R acc) { return _mm_add_ps(acc, _mm_mul_ps(x, w)); }
    static R reluKeep(R x) { return _mm_max_ps(_mm_setzero_ps(), x); }
    static R reluZero(R x) { return _mm_max_ps(x, _mm_setzero_ps()); }
};

template <class V, bool ZeroForm>
inline typename V::R relu(typename V::R x) {
    return ZeroForm ? V::reluZero(x) : V::reluKeep(x);
}

// The first output channel of channel block j (the last block moved back to end at C).
using simd::blockStart;

// The kernel rows [r0, r1) of output row oy whose input rows t + ky * dilationH lie inside.
struct RowWindow {
    int t, r0, r1;
};

inline RowWindow rowWindow(const ConvFastArgs& a, int oy) {
    RowWindow w;
    w.t = oy * a.strideH - a.padTop;
    simd::tapRange(w.t, a.kernelH, a.dilationH, a.inH, w.r0, w.r1);
    return w;
}

// Every accumulator of a tile set to the bias of its channels.
template <class V, int T, int NV>
inline void setToBias(typename V::R (&acc)[T][NV], const float* bias) {
    for (int v = 0; v < NV; ++v) {
        const typename V::R b = V::load(bias + v * V::width);
        for (int p = 0; p < T; ++p) acc[p][v] = b;
    }
}

// The taps kx = 0, 1, 2 of input channel ci from kernel row `wk` of a block of B channels.
template <class V, int NV>
inline void loadTaps(typename V::R (&w)[3][NV], const float* wk, int ci, int inC) {
    constexpr int B = NV * V::width;
    for (int kx = 0; kx < 3; ++kx)
        for (int v = 0; v < NV; ++v) w[kx][v] = V::load(wk + ((long)kx * inC + ci) * B + v * V::width);
}

// Column p of the tile to out + p * C, with the Relu when one was accepted.
template <class V, int T, int NV, bool ZeroForm>
inline void storeTile(float* out, int C, typename V::R (&acc)[T][NV], bool withRelu) {
    for (int p = 0; p < T; ++p)
        for (int v = 0; v < NV; ++v) {
            typename V::R r = acc[p][v];
            if (withRelu) r = relu<V, ZeroForm>(r);
            V::store(out + (long)p * C + v * V::width, r);
        }
}

// ---- window kernels ----

// Tiles of T columns x NV vectors. Window position m (0 ... NW - 1) is input column
// col0 + TX * m; column p's tap kx reads position PS * p + kx.
template <class V, int T, int NV, int PS, int TX, bool ZeroForm>
void windowKernel(const ConvFastArgs& a) {
    using R = typename V::R;
    constexpr int W = V::width;
    constexpr int B = NV * W;
    constexpr int NW = PS * (T - 1) + 3;
    const int inC = a.inC;
    const int C = a.C;
    const long blockFloats = (long)B * a.kernelH * a.kernelW * inC;
    const long kernelRowFloats = (long)a.kernelW * inC * B;
    for (int oy = 0; oy < a.outH; ++oy) {
        const RowWindow rw = rowWindow(a, oy);
        for (int ox = 0; ox < a.outW; ox += T) {
            const int x0 = ox + T > a.outW ? a.outW - T : ox;
            const int col0 = x0 * a.strideW - a.padLeft;
            const bool zeroFirst = x0 == 0;
            const bool zeroLast = col0 + TX * (NW - 1) >= a.inW;
            float* out = a.output + ((long)oy * a.outW + x0) * C;
            for (int j = 0; j < C; j += B) {
                const int s = blockStart(j, B, C);
                const float* wb = a.weights + (long)(j / B) * blockFloats;
                R acc[T][NV];
                setToBias<V, T, NV>(acc, a.bias + s);
                for (int ky = rw.r0; ky < rw.r1; ++ky) {
                    const float* row = a.input + (long)(rw.t + ky * a.dilationH) * a.inW * inC;
                    const float* wk = wb + ky * kernelRowFloats;
                    for (int ci = 0; ci < inC; ++ci) {
                        R w[3][NV];
                        loadTaps<V, NV>(w, wk, ci, inC);
                        for (int m = 0; m < NW; ++m) {
                            const bool zero = (m == 0 && zeroFirst) || (m == NW - 1 && zeroLast);
                            const R x = V::set1(zero ? 0.0f : row[(long)(col0 + TX * m) * inC + ci]);
                            for (int p = 0; p < T; ++p) {
                                const int kx = m - PS * p;
                                if (kx < 0 || kx > 2) continue;
                                for (int v = 0; v < NV; ++v) acc[p][v] = V::fma(x, w[kx][v], acc[p][v]);
                            }
                        }
                    }
                }
                storeTile<V, T, NV, ZeroForm>(out + s, C, acc, a.relu);
            }
        }
    }
}

// ---- general kernels ----

// One output column with full clipping: kernel rows, taps inside the input, input channels in
// ascending order; Relu 0 > x ? 0 : x.
template <class V, int NV, bool Fused>
void pixel(const ConvFastArgs& a, int oy, int ox, const RowWindow& rw) {
    using R = typename V::R;
    constexpr int W = V::width;
    constexpr int B = NV * W;
    const int inC = a.inC;
    const int C = a.C;
    const int sc = ox * a.strideW - a.padLeft;
    int c0, c1;
    simd::tapRange(sc, a.kernelW, a.dilationW, a.inW, c0, c1);
    const long blockFloats = (long)B * a.kernelH * a.kernelW * inC;
    float* out = a.output + ((long)oy * a.outW + ox) * C;
    for (int j = 0; j < C; j += B) {
        const int s = blockStart(j, B, C);
        const float* wb = a.weights + (long)(j / B) * blockFloats;
        R acc[NV];
        for (int v = 0; v < NV; ++v) acc[v] = V::load(a.bias + s + v * W);
        if (rw.r0 < rw.r1) {
            for (int ky = rw.r0; ky < rw.r1; ++ky) {
                for (int kx = c0; kx < c1; ++kx) {
                    const float* px = a.input + ((long)(rw.t + ky * a.dilationH) * a.inW + sc + kx * a.dilationW) * inC;
                    const float* w = wb + ((long)(ky * a.kernelW + kx) * inC) * B;
                    for (int ci = 0; ci < inC; ++ci) {
                        const R x = V::set1(px[ci]);
                        for (int v = 0; v < NV; ++v) {
                            const R wv = V::load(w + (long)ci * B + v * W);
                            acc[v] = Fused ? V::fma(x, wv, acc[v]) : V::mulAdd(x, wv, acc[v]);
                        }
                    }
                }
            }
        }
        for (int v = 0; v < NV; ++v) V::store(out + s + v * W, a.relu ? V::reluKeep(acc[v]) : acc[v]);
    }
}

// Interior tile of T columns from ox: every tap inside the input. Column p's tap kx reads input
// column (ox + p) * strideW - padLeft + kx * dilationW.
template <class V, int T, int NV, bool ZeroForm>
void interiorTile(const ConvFastArgs& a, int oy, int ox, const RowWindow& rw) {
    using R = typename V::R;
    constexpr int W = V::width;
    constexpr int B = NV * W;
    const int inC = a.inC;
    const int C = a.C;
    const long blockFloats = (long)B * a.kernelH * a.kernelW * inC;
    const int col0 = ox * a.strideW - a.padLeft;
    float* out = a.output + ((long)oy * a.outW + ox) * C;
    for (int j = 0; j < C; j += B) {
        const int s = blockStart(j, B, C);
        const float* wb = a.weights + (long)(j / B) * blockFloats;
        R acc[T][NV];
        setToBias<V, T, NV>(acc, a.bias + s);
        for (int ky = rw.r0; ky < rw.r1; ++ky) {
            const float* row = a.input + (long)(rw.t + ky * a.dilationH) * a.inW * inC;
            const float* wk = wb + (long)ky * a.kernelW * inC * B;
            for (int ci = 0; ci < inC; ++ci) {
                R w[3][NV];
                loadTaps<V, NV>(w, wk, ci, inC);
                for (int kx = 0; kx < 3; ++kx) {
                    const int col = col0 + kx * a.dilationW;
                    for (int p = 0; p < T; ++p) {
                        const R x = V::set1(row[(long)(col + p * a.strideW) * inC + ci]);
                        for (int v = 0; v < NV; ++v) acc[p][v] = V::fma(x, w[kx][v], acc[p][v]);
                    }
                }
            }
        }
        storeTile<V, T, NV, ZeroForm>(out + s, C, acc, a.relu);
    }
}

// Columns 0 ... leftEnd - 1 one at a time, tiles of T from leftEnd while below interiorEnd, the
// rest one at a time.
simd::RowSplit rowSplit(const ConvFastArgs& a, int T) {
    return simd::splitRow(a.padLeft, a.padRight, a.strideW, a.outW, T);
}

// The row context of conv3x3x86SmallCoRows.
struct SmallCoRow {
    int* cursor;  // the next column to compute
    const ConvFastArgs* layer;
    int oy;
    RowWindow rows;
};

// Columns from the cursor up to `end`, one pixel at a time (multiply, then add); leaves the
// cursor at `end`.
void conv3x3x86SmallCoRows(const SmallCoRow& row, int end) {
    for (; *row.cursor < end; ++*row.cursor) pixel<V4, 1, false>(*row.layer, row.oy, *row.cursor, row.rows);
}

}  // namespace

void conv3x3x86S1Tile16(const ConvFastArgs& a) { windowKernel<V8, 4, 2, 1, 1, false>(a); }
void conv3x3x86S2Tile16(const ConvFastArgs& a) { windowKernel<V8, 4, 2, 2, 1, false>(a); }
void conv3x3x86S1Tile24(const ConvFastArgs& a) { windowKernel<V8, 3, 3, 1, 1, false>(a); }
void conv3x3x86S1Tile4(const ConvFastArgs& a) { windowKernel<V4, 6, 1, 1, 1, true>(a); }
void conv3x3x86S2D2Tile4(const ConvFastArgs& a) { windowKernel<V4, 6, 1, 1, 2, true>(a); }

void conv3x3x86Tile16(const ConvFastArgs& a) {
    constexpr int T = 4;
    const simd::RowSplit split = rowSplit(a, T);
    for (int oy = 0; oy < a.outH; ++oy) {
        const RowWindow rw = rowWindow(a, oy);
        for (int ox = 0; ox < split.leftEnd; ++ox) pixel<V8, 2, true>(a, oy, ox, rw);
        for (int ox = split.leftEnd; ox < split.interiorEnd; ox += T) interiorTile<V8, T, 2, false>(a, oy, ox, rw);
        for (int ox = split.interiorEnd; ox < a.outW; ++ox) pixel<V8, 2, true>(a, oy, ox, rw);
    }
}

void conv3x3x86SmallCo(const ConvFastArgs& a) {
    constexpr int T = 6;
    const simd::RowSplit split = rowSplit(a, T);
    for (int oy = 0; oy < a.outH; ++oy) {
        int cursor = 0;
        const SmallCoRow row = {&cursor, &a, oy, rowWindow(a, oy)};
        conv3x3x86SmallCoRows(row, split.leftEnd);
        for (; cursor < split.interiorEnd; cursor += T) interiorTile<V4, T, 1, true>(a, oy, cursor, row.rows);
        conv3x3x86SmallCoRows(row, a.outW);
    }
}

}  // namespace avxfma
}  // namespace x86
}  // namespace VexaMobile
