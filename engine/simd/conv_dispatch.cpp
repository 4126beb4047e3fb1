/*
 * Routes a layer to a convolution kernel by comparing its shape numbers, touching no tensor data.
 * selectConvKernel picks the tree for the instruction set; each tree then tests dilation,
 * first-layer shape, a single output channel, pointwise shape and last the divisibility of C, so
 * later rules rely on the earlier ones having failed. The kernel returned also settles the weight
 * layout, since blocked weights are packed for its block width. Neither tree calls convTensorsFit,
 * so the tensor sizes have to be checked separately before a kernel runs.
 */
#include "engine/simd/conv_dispatch.h"

#include "engine/cpu_info.h"

namespace VexaMobile {
namespace simd {

namespace {

// One axis is enough: dilationW 1 with dilationH 2 still takes the dilated branch.
bool dilated(const ConvShape& s) { return s.dilationW > 1 || s.dilationH > 1; }

// The first-layer test of both trees: 3x3 kernel, strides 2, pads 1 on the left and top.
bool firstLayerGeometry(const ConvShape& s) {
    return s.kernelH == 3 && s.kernelW == 3 && s.strideH == 2 && s.strideW == 2 &&
           s.padLeft == 1 && s.padTop == 1;
}

// The first-layer kernels neither clip at the right or bottom nor write fewer than four
// columns: the input must cover twice the output and the row must hold a group of four.
bool firstLayerFits(const ConvShape& s) {
    // The last output column reads input columns 2*outW - 3 to 2*outW - 1: outW 112 reaches column
    // 223, so inW must be at least 224. Rows follow the same sum.
    return s.inW >= 2 * s.outW && s.inH >= 2 * s.outH && s.outW >= 4;
}

// The pointwise kernels read input pixel i for output pixel i: exact only without pads.
bool pointwise(const ConvShape& s) {
    return s.kernelH == 1 && s.kernelW == 1 && s.strideH == 1 && s.strideW == 1 &&
           s.padLeft == 0 && s.padRight == 0 && s.padTop == 0 && s.padBottom == 0;
}

}  // namespace

bool convTensorsFit(const ConvTensorSizes& t, const ConvShape& s, int group) {
    // The group test comes before the division by group below, so a count of zero is refused
    // rather than divided by.
    if (!t.hasWeights || group < 1) return false;
    if (t.weightN != s.C || t.weightH != s.kernelH || t.weightW != s.kernelW ||
        t.weightC != s.inC / group)
        return false;
    return t.biasCount < 0 || t.biasCount >= s.C;
}

ConvIsa convIsaForProcessor() { return hasAvx2Fma() ? ConvIsa::Avx2Fma : ConvIsa::Sse; }

ConvKernel selectConvSse(const ConvShape& s) {
    const int C = s.C;
    // Dilation is settled first because the rules below lead to kernels that take horizontally
    // adjacent taps. C 12 gets the four-channel kernel here, C 10 the reference.
    if (dilated(s)) {
        if (C % 8 == 0) return ConvKernel::convDilatedSse8;
        if (C % 4 == 0) return ConvKernel::convDilatedSse4;
        return ConvKernel::convReference;
    }
    if (firstLayerGeometry(s) && firstLayerFits(s) && C % 4 == 0) {
        if (s.inC == 3) return ConvKernel::conv3x3s2C3Sse;
        if (s.inC == 1) return ConvKernel::conv3x3s2C1Sse;
    }
    // Tested ahead of the pointwise rule, so a 1x1 layer with one output channel lands here too.
    if (C == 1) return ConvKernel::convSingleOutSse;
    if (pointwise(s)) {
        if (C >= 8) return ConvKernel::conv1x1Sse8;
        if (C >= 4) return ConvKernel::conv1x1Sse4;
    }
    if (C % 8 == 0) return ConvKernel::convSse8;
    // convSse4 stores four channels per pixel: fewer than four go to the reference.
    if (C < 4) return ConvKernel::convReference;
    // C need not be a multiple of four: C 10 gives blocks starting at 0, 4 and 6, with channels 6
    // and 7 computed twice.
    return ConvKernel::convSse4;
}

ConvKernel selectConvAvx2(const ConvShape& s) {
    const int C = s.C;
    if (dilated(s)) {
        if (C % 16 == 0) return ConvKernel::convDilatedAvx16;
        if (C % 8 == 0) return ConvKernel::convDilatedAvx8;
        if (C % 4 == 0) return ConvKernel::convDilatedSse4;
        return ConvKernel::convReference;
    }
    if (firstLayerGeometry(s) && firstLayerFits(s) && C % 4 == 0) {
        // First-layer blocks cannot overlap, so C 12 stays with the 128-bit kernel although the
        // wider set is available.
        if (s.inC == 3) return C % 8 == 0 ? ConvKernel::conv3x3s2C3Avx : ConvKernel::conv3x3s2C3Sse;
        if (s.inC == 1) return C % 8 == 0 ? ConvKernel::conv3x3s2C1Avx : ConvKernel::conv3x3s2C1Sse;
    }
    if (C == 1) return s.inC >= 8 ? ConvKernel::convSingleOutAvx : ConvKernel::convSingleOutSse;
    if (pointwise(s)) {
        if (C >= 16) return ConvKernel::conv1x1Avx16;
        if (C >= 8) return ConvKernel::conv1x1Avx8;
        if (C >= 4) return ConvKernel::conv1x1Sse4;
    }
    if (C % 16 == 0) return ConvKernel::convAvx16;
    // C 20 runs as blocks starting at 0, 8 and 12; C 24 as three whole blocks.
    if (C >= 8) return ConvKernel::convAvx8;
    if (C % 8 == 0) return ConvKernel::convSse8;
    if (C < 4) return ConvKernel::convReference;
    return ConvKernel::convSse4;
}

ConvKernel selectConvKernel(const ConvShape& s, ConvIsa isa) {
    return isa == ConvIsa::Avx2Fma ? selectConvAvx2(s) : selectConvSse(s);
}

const char* convKernelName(ConvKernel k) {
    switch (k) {
    case ConvKernel::convReference: return "convReference";
    case ConvKernel::convSingleOutSse: return "convSingleOutSse";
    case ConvKernel::convSingleOutAvx: return "convSingleOutAvx";
    case ConvKernel::conv1x1Sse4: return "conv1x1Sse4";
    case ConvKernel::conv1x1Sse8: return "conv1x1Sse8";
    case ConvKernel::conv1x1Avx8: return "conv1x1Avx8";
    case ConvKernel::conv1x1Avx16: return "conv1x1Avx16";
    case ConvKernel::conv3x3s2C1Sse: return "conv3x3s2C1Sse";
    case ConvKernel::conv3x3s2C3Sse: return "conv3x3s2C3Sse";
    case ConvKernel::conv3x3s2C1Avx: return "conv3x3s2C1Avx";
    case ConvKernel::conv3x3s2C3Avx: return "conv3x3s2C3Avx";
    case ConvKernel::convSse4: return "convSse4";
    case ConvKernel::convSse8: return "convSse8";
    case ConvKernel::convAvx8: return "convAvx8";
    case ConvKernel::convAvx16: return "convAvx16";
    case ConvKernel::convDilatedSse4: return "convDilatedSse4";
    case ConvKernel::convDilatedSse8: return "convDilatedSse8";
    case ConvKernel::convDilatedAvx8: return "convDilatedAvx8";
    case ConvKernel::convDilatedAvx16: return "convDilatedAvx16";
    }
    // Reached only by a value outside the enumerators, such as a bad cast.
    return "?";
}

}  // namespace simd
}  // namespace VexaMobile
