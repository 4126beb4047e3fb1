// Scalar reference of a grouped NHWC convolution (depthwise: group == C == inC) that adds its
// products in the kernels' fixed order: from the bias, kernel row ascending, kernel column
// ascending, input channel ascending. With Rounding::MulAdd every product is rounded and then
// added (the 128-bit kernels); with Rounding::Fused each step is one fused multiply-add (the
// 256-bit kernels). The results then equal a correct kernel's bit for bit.
#pragma once

#include <cstddef>
#include <vector>

namespace testsupport {

struct ConvRefShape {
    int inH = 0, inW = 0, inC = 0;
    int outH = 0, outW = 0, C = 0;
    int kernelH = 1, kernelW = 1;
    int padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int strideH = 1, strideW = 1;
    int dilationH = 1, dilationW = 1;
    int group = 1;
};

// outH and outW from the convolution size formula.
void setConvOutputSize(ConvRefShape& s);

enum class Rounding { MulAdd, Fused };

// The fused activation: kind 0 none, 1 Relu, 2 BoundedRelu (cap), 6 LeakyRelu (alpha; its
// max + alpha * min is one fused multiply-add with Rounding::Fused).
struct RefPostOp {
    int kind = 0;
    float cap = 0.0f;
    float alpha = 0.0f;
};

// weights: plain order [C][kernelH][kernelW][inC / group]; bias: C floats or null.
std::vector<float> referenceGroupedConv(const ConvRefShape& s, const float* input,
                                        const float* weights, const float* bias, Rounding rounding,
                                        RefPostOp post = RefPostOp());

// Plain [R][kh][kw][cols] weights in blocks of B rows: [ceil(R/B)][kh][kw][cols][B]. A last block
// that is not full is shifted back to end at row R - 1 (R >= B), or zero-padded (R < B). With
// B == R this is the one-block order [kh][kw][cols][R].
std::vector<float> packBlockedWeights(const std::vector<float>& plain, int R, int kh, int kw,
                                      int cols, int B);

// Deterministic values in [-1, 1) with a fixed seed.
std::vector<float> randomFloats(size_t n, unsigned seed);

}  // namespace testsupport
