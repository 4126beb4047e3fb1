/*
 * Evaluates a convolution from its definition in double and records, next to each output, the sum
 * of its absolute terms. The value goes through convActivationDouble to give the expected result,
 * while the magnitude and the term count go to convErrorBound to give the tolerance. The loops
 * read weights in plain order, and convWeightsToNchw reorders the same values for constant
 * tensors.
 */
#include "tests/support/conv_reference.h"

#include <cmath>

namespace testsupport {

ConvGeometry convGeometry(int inH, int inW, int inC, int C, int kernelH, int kernelW, int strideH,
                          int strideW, int padLeft, int padRight, int padTop, int padBottom,
                          int dilationH, int dilationW) {
    ConvGeometry g;
    g.inH = inH, g.inW = inW, g.inC = inC, g.C = C;
    g.kernelH = kernelH, g.kernelW = kernelW, g.strideH = strideH, g.strideW = strideW;
    g.padLeft = padLeft, g.padRight = padRight, g.padTop = padTop, g.padBottom = padBottom;
    g.dilationH = dilationH, g.dilationW = dilationW;
    return g;
}

ConvReferenceResult convReferenceDouble(const ConvGeometry& g, const float* input,
                                        const float* weights, const float* bias) {
    const int outH = g.outH(), outW = g.outW();
    ConvReferenceResult r;
    r.value.assign(g.outputCount(), 0.0);
    r.magnitude.assign(g.outputCount(), 0.0);
    // An upper limit: outputs with taps in the pads add fewer products, which only makes their
    // bound looser.
    r.terms = g.kernelH * g.kernelW * g.inC;
    for (int oy = 0; oy < outH; ++oy) {
        for (int ox = 0; ox < outW; ++ox) {
            for (int co = 0; co < g.C; ++co) {
                double sum = bias ? bias[co] : 0.0;
                // Unlike the sum, this cannot cancel: without bias, products 3 and -3 give value 0
                // but magnitude 6, and the rounding error of a float kernel scales with the 6.
                double mag = std::fabs(sum);
                for (int ky = 0; ky < g.kernelH; ++ky) {
                    // With strideH 2, padTop 1 and dilationH 1, tap 0 of output row 0 lands on row
                    // -1 and is skipped as padding; for output row 1 it lands on row 1.
                    const int iy = oy * g.strideH - g.padTop + ky * g.dilationH;
                    if (iy < 0 || iy >= g.inH) continue;
                    for (int kx = 0; kx < g.kernelW; ++kx) {
                        const int ix = ox * g.strideW - g.padLeft + kx * g.dilationW;
                        if (ix < 0 || ix >= g.inW) continue;
                        for (int ci = 0; ci < g.inC; ++ci) {
                            // The product of two floats fits a double exactly, so only the
                            // additions round here.
                            const double p =
                                (double)input[((size_t)iy * g.inW + ix) * g.inC + ci] *
                                (double)weights[(((size_t)co * g.kernelH + ky) * g.kernelW + kx) * g.inC + ci];
                            sum += p;
                            mag += std::fabs(p);
                        }
                    }
                }
                const size_t at = ((size_t)oy * outW + ox) * g.C + co;
                r.value[at] = sum;
                r.magnitude[at] = mag;
            }
        }
    }
    return r;
}

double convActivationDouble(int kind, double x, double cap, double alpha) {
    // At most one of the two parts is nonzero; a NaN fails both comparisons and counts as 0 for
    // kinds 1, 2 and 6.
    const double pos = x > 0.0 ? x : 0.0;
    const double neg = x < 0.0 ? x : 0.0;
    switch (kind) {
    case 1: return pos;
    case 2: return pos < cap ? pos : cap;
    case 6: return pos + alpha * neg;
    default: return x;
    }
}

double convErrorBound(double magnitude, int terms) {
    // gamma_n = n u / (1 - n u) with u = 2^-24, doubled for the activation's own rounding and
    // the final conversion; plus the smallest normal float for results near zero.
    const double u = std::ldexp(1.0, -24);
    // A 3 x 3 kernel over 8 channels has 72 terms, so n = 76 and the bound is about 9.1e-6 times
    // the magnitude. The formula holds only while n * u is below 1.
    const double n = terms + 4.0;
    return 2.0 * n * u / (1.0 - n * u) * magnitude + 1.2e-38;
}

std::vector<float> convWeightsToNchw(const std::vector<float>& plain, const ConvGeometry& g) {
    // The input channel moves ahead of the kernel axes: with one output, a 1 x 2 kernel and inC 2,
    // plain a b c d becomes a c b d.
    std::vector<float> out(plain.size());
    for (int o = 0; o < g.C; ++o)
        for (int y = 0; y < g.kernelH; ++y)
            for (int x = 0; x < g.kernelW; ++x)
                for (int k = 0; k < g.inC; ++k)
                    out[(((size_t)o * g.inC + k) * g.kernelH + y) * g.kernelW + x] =
                        plain[(((size_t)o * g.kernelH + y) * g.kernelW + x) * g.inC + k];
    return out;
}

}  // namespace testsupport
