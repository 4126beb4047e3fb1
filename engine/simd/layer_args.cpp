/*
 * Copies a layer's settings and tensor sizes into the plain records that kernels and their
 * selection read. Both setWindow overloads go through one field-by-field template, and
 * setConvShape adds the tensor sizes on top.
 */
#include "engine/simd/layer_args.h"

#include <cstring>

#include "engine/numeric.h"

namespace VexaMobile {
namespace simd {

namespace {

// Works for a layer type that has these field names, so Conv and Pooling need no common window
// type.
template <class WindowLayer>
void copyWindow(WindowGeometry& g, const WindowLayer& l) {
    g.kernelW = l.kernelW;
    g.kernelH = l.kernelH;
    g.strideW = l.strideW;
    g.strideH = l.strideH;
    g.padLeft = l.padLeft;
    g.padRight = l.padRight;
    g.padTop = l.padTop;
    g.padBottom = l.padBottom;
    g.dilationW = l.dilationW;
    g.dilationH = l.dilationH;
}

}  // namespace

void setWindow(WindowGeometry& g, const core::Conv& layer) { copyWindow(g, layer); }
void setWindow(WindowGeometry& g, const core::Pooling& layer) { copyWindow(g, layer); }

void setConvShape(ConvShape& s, const core::Conv& layer, const Tensor& in, const Tensor& out) {
    setWindow(s, layer);
    s.inW = in.w;
    s.inH = in.h;
    s.inC = in.c;
    s.outW = out.w;
    s.outH = out.h;
    s.C = out.c;
}

void setConvTensorSizes(ConvTensorSizes& t, const core::Conv& layer) {
    // Clearing first keeps a reused record from holding the dims of an earlier layer when weights
    // is null.
    t = ConvTensorSizes{};
    if (layer.weights) {
        t.hasWeights = true;
        t.weightN = layer.weights->n;
        t.weightH = layer.weights->h;
        t.weightW = layer.weights->w;
        t.weightC = layer.weights->c;
    }
    // The -1 tells a missing bias apart from a bias tensor with zero elements.
    t.biasCount = layer.bias ? layer.bias->elementCount() : -1;
}

float* paddedBiasCopy(const float* bias, int count, size_t floats) {
    float* copy = static_cast<float*>(alignedCalloc(floats * sizeof(float), 64, -1));
    // Needs count <= floats. With count = 10 and floats = 16, the last 6 floats stay zero from the
    // allocation.
    if (copy && bias && count > 0) std::memcpy(copy, bias, (size_t)count * sizeof(float));
    return copy;
}

}  // namespace simd
}  // namespace VexaMobile
