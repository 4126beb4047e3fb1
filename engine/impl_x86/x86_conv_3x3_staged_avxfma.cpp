// The x86 3x3 kernels over staged input rows. Three bands roll down the image; a band holds one
// input row as inC planes of inW + 2 cells (input column x at cell x + padLeft, zero cells
// around it; a row outside the image is an all-zero band), so the inner loops read runs of
// consecutive cells without border tests.
#include <immintrin.h>

#include "engine/impl_x86/x86_conv_kernels.h"
#include "engine/numeric.h"

namespace VexaMobile {
namespace x86 {
namespace avxfma {

namespace {

inline __m256 relu(__m256 x) { return _mm256_max_ps(_mm256_setzero_ps(), x); }  // 0 > x ? 0 : x

void zeroFloats(float* p, long n) {
    for (long i = 0; i < n; ++i) p[i] = 0.0f;
}

// Splits n pixels of three floats into three planes; eight pixels per step, as two lanes of four
// (each lane shuffled from three 128-bit loads of the same four pixels).
void splitPixels3(const float* src, float* p0, float* p1, float* p2, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const float* s = src + 3L * x;
        // x0 = r0 g0 b0 r1, x1 = g1 b1 r2 g2, x2 = b2 r3 g3 b3 in each lane.
        const __m256 x0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(s)), _mm_loadu_ps(s + 12), 1);
        const __m256 x1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(s + 4)), _mm_loadu_ps(s + 16), 1);
        const __m256 x2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(s + 8)), _mm_loadu_ps(s + 20), 1);
        const __m256 u = _mm256_shuffle_ps(x0, x1, _MM_SHUFFLE(1, 0, 3, 2));   // b0 r1 g1 b1
        const __m256 v = _mm256_shuffle_ps(x1, x2, _MM_SHUFFLE(1, 0, 3, 2));   // r2 g2 b2 r3
        const __m256 g01 = _mm256_shuffle_ps(x0, u, _MM_SHUFFLE(2, 2, 1, 1));  // g0 g0 g1 g1
        const __m256 g23 = _mm256_shuffle_ps(v, x2, _MM_SHUFFLE(2, 2, 1, 1));  // g2 g2 g3 g3
        const __m256 b23 = _mm256_shuffle_ps(v, x2, _MM_SHUFFLE(3, 3, 2, 2));  // b2 b2 b3 b3
        _mm256_storeu_ps(p0 + x, _mm256_shuffle_ps(x0, v, _MM_SHUFFLE(3, 0, 3, 0)));
        _mm256_storeu_ps(p1 + x, _mm256_shuffle_ps(g01, g23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(p2 + x, _mm256_shuffle_ps(u, b23, _MM_SHUFFLE(2, 0, 3, 0)));
    }
    for (; x < n; ++x) {
        p0[x] = src[3L * x];
        p1[x] = src[3L * x + 1];
        p2[x] = src[3L * x + 2];
    }
}

// Stages input row r into `band` (inC planes of inW + 2 cells, the row at cell padLeft).
void stageRow(const ConvFastArgs& a, float* band, int r) {
    const int inW = a.inW;
    const int inC = a.inC;
    const long planeCells = (long)inW + 2;
    if (r < 0 || r >= a.inH) {
        zeroFloats(band, inC * planeCells);
        return;
    }
    const int pl = a.padLeft;
    if (a.input) {
        const float* src = a.input + (long)r * inW * inC;
        if (inC == 3) {
            splitPixels3(src, band + pl, band + planeCells + pl, band + 2 * planeCells + pl, inW);
        } else {
            for (int ci = 0; ci < inC; ++ci) {
                float* plane = band + ci * planeCells + pl;
                for (int x = 0; x < inW; ++x) plane[x] = src[(long)x * inC + ci];
            }
        }
    } else {
        const uint8_t* src = a.inputBytes + (long)r * inW * inC;
        if (inC == 1)
            normalizeU8(src, band + pl, (size_t)inW, a.byteMean, a.byteScale);
        else
            stageRgbRowPlanar(src, band, inW, a.byteMean, a.byteScale, pl);
    }
    for (int ci = 0; ci < inC; ++ci) {
        float* plane = band + ci * planeCells;
        if (pl == 1) plane[0] = 0.0f;
        plane[pl + inW] = 0.0f;
    }
}

// Stride-1 members: rows oy - 1, oy, oy + 1 in slots 0, 1, 2; from the second output row on the
// bands move up one slot and only slot 2 is staged anew.
template <class Group>
void stagedS1(const ConvFastArgs& a, int groupColumns, Group group) {
    const long bandFloats = (long)a.inC * (a.inW + 2);
    float* band[3] = {a.staging, a.staging + bandFloats, a.staging + 2 * bandFloats};
    for (int oy = 0; oy < a.outH; ++oy) {
        const int t = oy * a.strideH - a.padTop;
        if (oy == 0) {
            stageRow(a, band[0], t);
            stageRow(a, band[1], t + 1);
        } else {
            float* top = band[0];
            band[0] = band[1];
            band[1] = band[2];
            band[2] = top;
        }
        stageRow(a, band[2], t + 2);
        for (int ox = 0; ox < a.outW; ox += groupColumns) {
            const int x0 = ox > 0 && ox + groupColumns > a.outW ? a.outW - groupColumns : ox;
            group(band, oy, x0);
        }
    }
}

}  // namespace

void conv3x3x86S2Block16(const ConvFastArgs& a) {
    const int inC = a.inC;
    const int C = a.C;
    const long planeCells = (long)a.inW + 2;
    const long bandFloats = inC * planeCells;
    const long blockFloats = 9L * inC * 16;
    float* band[3] = {a.staging, a.staging + bandFloats, a.staging + 2 * bandFloats};
    static const int kTapOrder[3] = {0, 2, 1};
    for (int oy = 0; oy < a.outH; ++oy) {
        const int t = oy * a.strideH - a.padTop;
        if (oy > 0) {
            // The band of the previous row's slot 2 holds row t: it becomes slot 0.
            float* last = band[2];
            band[2] = band[0];
            band[0] = last;
        } else {
            stageRow(a, band[0], t);
        }
        stageRow(a, band[1], t + 1);
        stageRow(a, band[2], t + 2);
        for (int ox = 0; ox < a.outW; ox += 4) {
            const int x0 = ox > 0 && ox + 4 > a.outW ? a.outW - 4 : ox;
            const long cell0 = (long)x0 * a.strideW;
            float* out = a.output + ((long)oy * a.outW + x0) * C;
            for (int j = 0; j < C; j += 16) {
                const int s = j > 0 && j + 16 > C ? C - 16 : j;
                const float* wb = a.weights + (long)(j / 16) * blockFloats;
                __m256 acc[4][2];
                const __m256 b0 = _mm256_loadu_ps(a.bias + s);
                const __m256 b1 = _mm256_loadu_ps(a.bias + s + 8);
                for (int p = 0; p < 4; ++p) {
                    acc[p][0] = b0;
                    acc[p][1] = b1;
                }
                for (int ky = 0; ky < 3; ++ky) {
                    for (int ci = 0; ci < inC; ++ci) {
                        const float* cells = band[ky] + ci * planeCells + cell0;
                        const float* w = wb + (long)(ky * inC + ci) * 3 * 16;
                        for (int q = 0; q < 3; ++q) {
                            const int kx = kTapOrder[q];
                            const __m256 w0 = _mm256_loadu_ps(w + kx * 16);
                            const __m256 w1 = _mm256_loadu_ps(w + kx * 16 + 8);
                            for (int p = 0; p < 4; ++p) {
                                const __m256 x = _mm256_broadcast_ss(cells + 2 * p + kx);
                                acc[p][0] = _mm256_fmadd_ps(x, w0, acc[p][0]);
                                acc[p][1] = _mm256_fmadd_ps(x, w1, acc[p][1]);
                            }
                        }
                    }
                }
                for (int p = 0; p < 4; ++p) {
                    _mm256_storeu_ps(out + (long)p * C + s, a.relu ? relu(acc[p][0]) : acc[p][0]);
                    _mm256_storeu_ps(out + (long)p * C + s + 8, a.relu ? relu(acc[p][1]) : acc[p][1]);
                }
            }
        }
    }
}

void conv3x3x86C3to1(const ConvFastArgs& a) {
    const long planeCells = (long)a.inW + 2;
    stagedS1(a, 48, [&](float* const* band, int oy, int x0) {
        __m256 acc[6];
        const __m256 b = _mm256_set1_ps(a.bias[0]);
        for (int g = 0; g < 6; ++g) acc[g] = b;
        for (int ky = 0; ky < 3; ++ky)
            for (int ci = 0; ci < 3; ++ci) {
                const float* cells = band[ky] + ci * planeCells + (long)x0 * a.strideW;
                for (int kx = 0; kx < 3; ++kx) {
                    const __m256 w = _mm256_set1_ps(a.weights[(ky * 3 + ci) * 3 + kx]);
                    for (int g = 0; g < 6; ++g) acc[g] = _mm256_fmadd_ps(_mm256_loadu_ps(cells + kx + 8 * g), w, acc[g]);
                }
            }
        float* out = a.output + (long)oy * a.outW + x0;
        for (int g = 0; g < 6; ++g) _mm256_storeu_ps(out + 8 * g, a.relu ? relu(acc[g]) : acc[g]);
    });
}

void conv3x3x86C4to3(const ConvFastArgs& a) {
    const long planeCells = (long)a.inW + 2;
    const int inC = a.inC;
    stagedS1(a, 32, [&](float* const* band, int oy, int x0) {
        __m256 acc[4][3];
        for (int co = 0; co < 3; ++co) {
            const __m256 b = _mm256_set1_ps(a.bias[co]);
            for (int g = 0; g < 4; ++g) acc[g][co] = b;
        }
        for (int ky = 0; ky < 3; ++ky)
            for (int ci = 0; ci < inC; ++ci) {
                const float* cells = band[ky] + ci * planeCells + (long)x0 * a.strideW;
                for (int kx = 0; kx < 3; ++kx) {
                    __m256 x[4];
                    for (int g = 0; g < 4; ++g) x[g] = _mm256_loadu_ps(cells + kx + 8 * g);
                    const float* w = a.weights + ((ky * inC + ci) * 3 + kx) * 3;
                    for (int co = 0; co < 3; ++co) {
                        const __m256 wv = _mm256_set1_ps(w[co]);
                        for (int g = 0; g < 4; ++g) acc[g][co] = _mm256_fmadd_ps(x[g], wv, acc[g][co]);
                    }
                }
            }
        // [group][co][8] in the scratch, then 96 consecutive output floats.
        for (int g = 0; g < 4; ++g)
            for (int co = 0; co < 3; ++co) _mm256_storeu_ps(a.scratch + (g * 3 + co) * 8, a.relu ? relu(acc[g][co]) : acc[g][co]);
        float* out = a.output + ((long)oy * a.outW + x0) * 3;
        for (int g = 0; g < 4; ++g)
            for (int i = 0; i < 8; ++i)
                for (int co = 0; co < 3; ++co) out[(g * 8 + i) * 3 + co] = a.scratch[(g * 3 + co) * 8 + i];
    });
}

}  // namespace avxfma
}  // namespace x86
}  // namespace VexaMobile
