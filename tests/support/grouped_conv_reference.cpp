/*
 * Computes a grouped convolution in float with a fixed order of additions, and prepares what a
 * bit-exact comparison needs: output sizes, blocked weights and repeatable inputs.
 * setConvOutputSize comes first, because referenceGroupedConv takes outH and outW as given and
 * sizes its result by them. The rounding mode governs both the accumulation and the leaky
 * activation.
 */
#include "tests/support/grouped_conv_reference.h"

#include <cmath>
#include <random>

namespace testsupport {

void setConvOutputSize(ConvRefShape& s) {
    // A dilated kernel spans (kernelH - 1) * dilationH + 1 rows. With inH 7, pads 1 and 1, kernelH
    // 3, dilation 1 and stride 2 this gives (9 - 2 - 1) / 2 + 1 = 4.
    s.outH = (s.inH + s.padTop + s.padBottom - (s.kernelH - 1) * s.dilationH - 1) / s.strideH + 1;
    s.outW = (s.inW + s.padLeft + s.padRight - (s.kernelW - 1) * s.dilationW - 1) / s.strideW + 1;
}

namespace {
float applyPost(const RefPostOp& p, float x, Rounding r) {
    const float pos = x > 0.0f ? x : 0.0f;
    const float neg = x < 0.0f ? x : 0.0f;
    switch (p.kind) {
        case 1: return pos;
        case 2: return pos < p.cap ? pos : p.cap;
        case 6: return r == Rounding::Fused ? std::fma(p.alpha, neg, pos) : pos + p.alpha * neg;
        default: return x;
    }
}
}  // namespace

std::vector<float> referenceGroupedConv(const ConvRefShape& s, const float* input,
                                        const float* weights, const float* bias, Rounding rounding,
                                        RefPostOp post) {
    // The group count must divide both channel counts; in the depthwise case both quotients are 1.
    const int gIn = s.inC / s.group, gOut = s.C / s.group;
    std::vector<float> out((size_t)s.outH * s.outW * s.C);
    for (int oy = 0; oy < s.outH; ++oy)
        for (int ox = 0; ox < s.outW; ++ox)
            for (int co = 0; co < s.C; ++co) {
                // With C = 8 and 2 groups, gOut is 4 and output channel 5 falls in group 1.
                const int g = co / gOut;
                float acc = bias ? bias[co] : 0.0f;
                for (int ky = 0; ky < s.kernelH; ++ky) {
                    const int iy = oy * s.strideH - s.padTop + ky * s.dilationH;
                    if (iy < 0 || iy >= s.inH) continue;
                    for (int kx = 0; kx < s.kernelW; ++kx) {
                        const int ix = ox * s.strideW - s.padLeft + kx * s.dilationW;
                        if (ix < 0 || ix >= s.inW) continue;
                        const float* x = input + ((size_t)iy * s.inW + ix) * s.inC + g * gIn;
                        // No group offset is needed here, unlike for x: co runs over the outputs
                        // of all groups and already selects the filter.
                        const float* w = weights + (((size_t)co * s.kernelH + ky) * s.kernelW + kx) * gIn;
                        for (int ci = 0; ci < gIn; ++ci) {
                            // Fused rounds once per step and MulAdd twice, so the last bits can
                            // differ; the MulAdd branch relies on the compiler keeping its
                            // multiply and add separate.
                            if (rounding == Rounding::Fused)
                                acc = std::fma(x[ci], w[ci], acc);
                            else
                                acc = acc + x[ci] * w[ci];
                        }
                    }
                }
                out[((size_t)oy * s.outW + ox) * s.C + co] = applyPost(post, acc, rounding);
            }
    return out;
}

std::vector<float> packBlockedWeights(const std::vector<float>& plain, int R, int kh, int kw,
                                      int cols, int B) {
    const int blocks = (R + B - 1) / B;
    std::vector<float> packed((size_t)blocks * B * kh * kw * cols, 0.0f);
    for (int b = 0; b < blocks; ++b) {
        int start = b * B;
        // With R = 10 and B = 4 the blocks start at 0, 4 and 6, so rows 6 and 7 are stored twice.
        if (start + B > R && start > 0) start = R - B;
        for (int y = 0; y < kh; ++y)
            for (int x = 0; x < kw; ++x)
                for (int k = 0; k < cols; ++k)
                    for (int j = 0; j < B; ++j) {
                        const int row = start + j;
                        // Reached only when R < B: the single block starts at 0 and its surplus
                        // lanes keep the zeros of the initial fill.
                        if (row >= R) continue;
                        packed[((((size_t)b * kh + y) * kw + x) * cols + k) * B + j] =
                            plain[(((size_t)row * kh + y) * kw + x) * cols + k];
                    }
    }
    return packed;
}

std::vector<float> randomFloats(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(gen);
    return v;
}

}  // namespace testsupport
