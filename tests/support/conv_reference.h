// Scalar double-precision reference of a direct NHWC convolution (batch 1, one group), written
// from the convolution's definition and independent of every kernel: the oracle the kernel
// tests compare against, with an error bound per output.
#pragma once

#include <cstddef>
#include <vector>

namespace testsupport {

struct ConvGeometry {
    int inH = 0, inW = 0, inC = 0;
    int C = 0;  // output channels
    int kernelH = 1, kernelW = 1;
    int strideH = 1, strideW = 1;
    int padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int dilationH = 1, dilationW = 1;

    // The convolution size formula (truncating division).
    int outH() const { return (inH + padTop + padBottom - (kernelH - 1) * dilationH - 1) / strideH + 1; }
    int outW() const { return (inW + padLeft + padRight - (kernelW - 1) * dilationW - 1) / strideW + 1; }
    size_t inputCount() const { return (size_t)inH * inW * inC; }
    size_t outputCount() const { return (size_t)outH() * outW() * C; }
    size_t weightCount() const { return (size_t)C * kernelH * kernelW * inC; }
};

// A geometry from its fields in this order (dilations default to 1).
ConvGeometry convGeometry(int inH, int inW, int inC, int C, int kernelH, int kernelW, int strideH,
                          int strideW, int padLeft, int padRight, int padTop, int padBottom,
                          int dilationH = 1, int dilationW = 1);

struct ConvReferenceResult {
    std::vector<double> value;      // outH x outW x C, bias + products, no activation
    std::vector<double> magnitude;  // |bias| + sum of |product| per output (for error bounds)
    int terms = 0;                  // the most products any output adds
};

// weights: plain order [C][kernelH][kernelW][inC]; bias: C floats or null (zero). Taps outside
// the input (the pads) contribute nothing.
ConvReferenceResult convReferenceDouble(const ConvGeometry& g, const float* input,
                                        const float* weights, const float* bias);

// The fused activation in double: kind 1 max(x, 0), kind 2 min(max(x, 0), cap), kind 6
// max(x, 0) + alpha * min(x, 0); any other kind leaves x.
double convActivationDouble(int kind, double x, double cap, double alpha);

// The bound a float computation of an output may differ from the double value by, for an
// output that adds `terms` products in any order with float roundings (fused or not).
double convErrorBound(double magnitude, int terms);

// The same weights in the stored order of constant tensors, (n, c, h, w).
std::vector<float> convWeightsToNchw(const std::vector<float>& plain, const ConvGeometry& g);

}  // namespace testsupport
