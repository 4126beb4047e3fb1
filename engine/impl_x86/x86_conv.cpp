#include "engine/impl_x86/x86_conv.h"

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_conv_kernels.h"
#include "engine/numeric.h"
#include "engine/simd/layer_args.h"
#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace x86 {

namespace {

using K = ConvFastKernel;

// ceil(a / b) for b > 0 and any sign of a.
int ceilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

int maxInt(int a, int b) { return a > b ? a : b; }
int minInt(int a, int b) { return a < b ? a : b; }

bool undilated(const simd::ConvShape& c) { return c.dilationW == 1 && c.dilationH == 1; }

// The tiled kernels run the kernel rows of every output row at least once: each output row's
// window has to meet an input row.
bool everyRowMeetsInput(const simd::ConvShape& c) {
    if (c.dilationH < 1 || c.inH < 1) return false;
    for (int oy = 0; oy < c.outH; ++oy) {
        const int t = oy * c.strideH - c.padTop;
        const int r0 = maxInt(0, ceilDiv(-t, c.dilationH));
        const int r1 = minInt(c.kernelH, ceilDiv(c.inH - t, c.dilationH));
        if (r0 >= r1) return false;
    }
    return true;
}

// Window kernels: every tile stores T columns, and only the window's last column is read as zero
// on the right.
bool windowFits(const simd::ConvShape& c, int T, int maxPadRight) {
    return c.outW >= T && c.padRight <= maxPadRight && everyRowMeetsInput(c);
}

// General kernels: the left border columns must exist and the per-pixel columns after the
// interior must not start before column 0.
bool generalFits(const simd::ConvShape& c, int T) {
    if (c.padLeft < 0 || c.padRight < 0 || c.strideW < 1 || c.dilationW < 1) return false;
    const int L = ceilDiv(c.padLeft, c.strideW);
    const int R = ceilDiv(c.padRight, c.strideW);
    if (L > c.outW) return false;
    const int interiorEnd = L + T * ((c.outW - L - R) / T);
    return interiorEnd >= 0 && everyRowMeetsInput(c);
}

// Staged-row kernels of stride 1: the rolling window starts with the zero band of one top pad
// row, and a staged plane has one zero cell on each side.
bool stagedS1Fits(const simd::ConvShape& c, int group) {
    return c.padTop == 1 && c.padRight >= 0 && c.padRight <= 1 && c.padBottom >= 0 &&
           c.padBottom <= 1 && c.outW >= group;
}

// At least one output channel, the weight tensor matches the layer's geometry and the bias
// covers every output channel.
bool tensorsMatch(const ConvFastShape& s) { return s.conv.C >= 1 && simd::convTensorsFit(s, s.conv); }

bool isStaged(K k) { return k == K::conv3x3x86S2Block16 || k == K::conv3x3x86C3to1 || k == K::conv3x3x86C4to3; }

}  // namespace

bool convFitsTile(int C, int B) {
    if (C <= 0) return false;
    return C % B == 0 || (C >= B - 7 && C <= B - 1);
}

ConvFastKernel selectConvFast(const ConvFastShape& s, bool avxFma) {
    // 1. AVX float instructions and FMA3.
    if (!avxFma || !tensorsMatch(s)) return K::None;
    const simd::ConvShape& c = s.conv;
    const int C = c.C;
    const bool s1 = c.strideW == 1 && c.strideH == 1;
    // 2. Pointwise: output pixel p reads input pixel p, which holds only without pads.
    if (c.kernelW == 1 && c.kernelH == 1 && s1) {
        if (c.padLeft != 0 || c.padRight != 0 || c.padTop != 0 || c.padBottom != 0) return K::None;
        if (convFitsTile(C, 32)) return K::conv1x1x86Tile32;
        if (convFitsTile(C, 24)) return K::conv1x1x86Tile24;
        if (convFitsTile(C, 16)) return K::conv1x1x86Tile16;
        return K::None;
    }
    // 3. Only 3x3 from here on.
    if (c.kernelW != 3 || c.kernelH != 3) return K::None;
    // 4. Few input channels, strides 2.
    if (convFitsTile(C, 16) && c.strideW == 2 && c.strideH == 2 && undilated(c) && c.padRight == 1 &&
        (c.inC == 1 || c.inC == 3)) {
        const bool fits = (c.padLeft == 0 || c.padLeft == 1) && c.outW >= 4 && (s.inputFloat || s.inputBytes);
        return fits ? K::conv3x3x86S2Block16 : K::None;
    }
    bool tryFourWide = false;  // rules 5 and 8 go on at rule 10
    // 5. Four input channels to three.
    if (C == 3) {
        if (c.inC == 4 && s1 && undilated(c) && c.padLeft == 1 && c.outW % 32 == 0)
            return stagedS1Fits(c, 32) ? K::conv3x3x86C4to3 : K::None;
        tryFourWide = true;
    }
    if (!tryFourWide) {
        // 6. Tiles of 24.
        if (convFitsTile(C, 24) && c.strideW == 1 && c.padLeft == 1 && c.padRight == 1 && undilated(c))
            return windowFits(c, 3, 1) ? K::conv3x3x86S1Tile24 : K::None;
        // 7. Tiles of 16, stride 1 across.
        if (convFitsTile(C, 16) && c.strideW == 1) {
            if (c.padLeft == 1 && c.padRight == 1 && undilated(c))
                return windowFits(c, 4, 1) ? K::conv3x3x86S1Tile16 : K::None;
            return generalFits(c, 4) ? K::conv3x3x86Tile16 : K::None;
        }
        // 8. Tiles of 16, stride 2.
        if (convFitsTile(C, 16)) {
            if (s.inputFloat && c.strideW == 2 && c.strideH == 2 && c.padLeft == 1 && c.padRight == 1 &&
                undilated(c))
                return windowFits(c, 4, 1) ? K::conv3x3x86S2Tile16 : K::None;
        } else if (C == 1) {
            // 9. Three input channels to one; a single output channel goes no further.
            if (c.inC == 3 && s1 && c.padLeft == 1 && undilated(c))
                return stagedS1Fits(c, 48) ? K::conv3x3x86C3to1 : K::None;
            return K::None;
        }
    }
    // 10. Blocks of 4 channels, stride 1 across, pads 1.
    if (c.strideW == 1 && c.padLeft == 1 && c.padRight == 1 && undilated(c))
        return windowFits(c, 6, 1) ? K::conv3x3x86S1Tile4 : K::None;
    // 11.
    if (C > 4) return K::None;
    // 12. At most four channels.
    if (c.strideW == 2 && c.padLeft == 2 && c.dilationW == 2)
        return windowFits(c, 6, 2) ? K::conv3x3x86S2D2Tile4 : K::None;
    return generalFits(c, 6) ? K::conv3x3x86SmallCo : K::None;
}

const char* convFastKernelName(ConvFastKernel k) {
    switch (k) {
    case K::None: return "None";
    case K::conv1x1x86Tile16: return "conv1x1x86Tile16";
    case K::conv1x1x86Tile24: return "conv1x1x86Tile24";
    case K::conv1x1x86Tile32: return "conv1x1x86Tile32";
    case K::conv3x3x86S2Block16: return "conv3x3x86S2Block16";
    case K::conv3x3x86C4to3: return "conv3x3x86C4to3";
    case K::conv3x3x86S1Tile24: return "conv3x3x86S1Tile24";
    case K::conv3x3x86S1Tile16: return "conv3x3x86S1Tile16";
    case K::conv3x3x86Tile16: return "conv3x3x86Tile16";
    case K::conv3x3x86S2Tile16: return "conv3x3x86S2Tile16";
    case K::conv3x3x86C3to1: return "conv3x3x86C3to1";
    case K::conv3x3x86S1Tile4: return "conv3x3x86S1Tile4";
    case K::conv3x3x86S2D2Tile4: return "conv3x3x86S2D2Tile4";
    case K::conv3x3x86SmallCo: return "conv3x3x86SmallCo";
    }
    return "?";
}

int convFastKernelBlock(ConvFastKernel k) {
    switch (k) {
    case K::conv1x1x86Tile16:
    case K::conv3x3x86S1Tile16:
    case K::conv3x3x86S2Tile16:
    case K::conv3x3x86Tile16:
    case K::conv3x3x86S2Block16: return 16;
    case K::conv1x1x86Tile24:
    case K::conv3x3x86S1Tile24: return 24;
    case K::conv1x1x86Tile32: return 32;
    case K::conv3x3x86S1Tile4:
    case K::conv3x3x86S2D2Tile4:
    case K::conv3x3x86SmallCo: return 4;
    case K::conv3x3x86C4to3: return 3;
    default: return 1;
    }
}

int convFastKernelLayout(ConvFastKernel k) {
    switch (k) {
    case K::conv1x1x86Tile32: return LayoutBlock32;
    case K::conv1x1x86Tile24:
    case K::conv3x3x86S1Tile24: return LayoutBlock24;
    case K::conv1x1x86Tile16:
    case K::conv3x3x86S1Tile16:
    case K::conv3x3x86S2Tile16:
    case K::conv3x3x86Tile16: return LayoutBlock16;
    case K::conv3x3x86S1Tile4:
    case K::conv3x3x86S2D2Tile4:
    case K::conv3x3x86SmallCo: return LayoutBlock4;
    case K::conv3x3x86S2Block16: return LayoutPlanarBlock16;
    case K::conv3x3x86C3to1: return LayoutPlanarBlock1;
    case K::conv3x3x86C4to3: return LayoutPlanarOneBlock;
    default: return LayoutNhwc;
    }
}

bool Conv::forward(core::RunEnv* env) {
    if (runFast()) return true;
    return simd::Conv::forward(env);
}

bool Conv::runFast() {
    ConvFastShape s;
    if (!fastShape(s)) return false;
    const ConvFastKernel k = selectConvFast(s, hasAvxFma());
    return k != K::None && runFastKernel(k, s);
}

bool Conv::fastShape(ConvFastShape& s) const {
    if (!convShape(s.conv)) return false;
    const Tensor& in = *inputs[0];
    s.inputFloat = in.floatData != nullptr;
    s.inputBytes = in.u8Data != nullptr;
    simd::setConvTensorSizes(s, *this);
    return true;
}

bool Conv::runFastKernel(ConvFastKernel k, const ConvFastShape& s) {
    if (k == K::None || inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0] || !weights)
        return false;
    Tensor& in = *inputs[0];
    Tensor& out = *outputs[0];
    ConvFastArgs a;
    static_cast<simd::ConvShape&>(a) = s.conv;
    // Only conv3x3x86S2Block16 reads bytes; an input of bytes alone declines the others.
    if (!simd::setConvInput(a, in, k == K::conv3x3x86S2Block16)) return false;
    a.output = out.data(LayoutNhwc);
    const float* biasData = bias ? bias->data(LayoutNhwc) : nullptr;
    if (!a.output || (bias && !biasData)) return false;

    // A count below the tile reads a whole tile of bias: such a bias, or a missing one, is
    // padded with zeros in a buffer of its own (an attached bias has no slack behind it).
    const int B = convFastKernelBlock(k);
    float* ownBias = nullptr;
    if (!biasData || a.C < B) {
        ownBias = simd::paddedBiasCopy(biasData, a.C, (size_t)maxInt(a.C, B));
        if (!ownBias) return false;
        a.bias = ownBias;
    } else {
        a.bias = biasData;
    }
    if (isStaged(k)) {
        const size_t floats = (size_t)3 * a.inC * (size_t)(a.inW + 2);
        a.staging = static_cast<float*>(alignedCalloc(floats * sizeof(float), 64, -1));
        if (k == K::conv3x3x86C4to3) a.scratch = static_cast<float*>(alignedCalloc(96 * sizeof(float), 64, -1));
    }
    // The weights are repacked last, so that a layer declined here still offers them to the
    // simd forward in their stored order.
    const bool buffers = !isStaged(k) || (a.staging && (k != K::conv3x3x86C4to3 || a.scratch));
    if (buffers) a.weights = weights->data(convFastKernelLayout(k));
    if (!a.weights) {
        alignedFree(a.staging);
        alignedFree(a.scratch);
        alignedFree(ownBias);
        return false;
    }

    a.relu = simd::acceptPostOp(*this, simd::PostOpKindsReluOnly).kind == ActivationRelu;
    switch (k) {
    case K::conv1x1x86Tile16: avxfma::conv1x1x86Tile16(a); break;
    case K::conv1x1x86Tile24: avxfma::conv1x1x86Tile24(a); break;
    case K::conv1x1x86Tile32: avxfma::conv1x1x86Tile32(a); break;
    case K::conv3x3x86S2Block16: avxfma::conv3x3x86S2Block16(a); break;
    case K::conv3x3x86C4to3: avxfma::conv3x3x86C4to3(a); break;
    case K::conv3x3x86S1Tile24: avxfma::conv3x3x86S1Tile24(a); break;
    case K::conv3x3x86S1Tile16: avxfma::conv3x3x86S1Tile16(a); break;
    case K::conv3x3x86Tile16: avxfma::conv3x3x86Tile16(a); break;
    case K::conv3x3x86S2Tile16: avxfma::conv3x3x86S2Tile16(a); break;
    case K::conv3x3x86C3to1: avxfma::conv3x3x86C3to1(a); break;
    case K::conv3x3x86S1Tile4: avxfma::conv3x3x86S1Tile4(a); break;
    case K::conv3x3x86S2D2Tile4: avxfma::conv3x3x86S2D2Tile4(a); break;
    case K::conv3x3x86SmallCo: avxfma::conv3x3x86SmallCo(a); break;
    case K::None: break;
    }
    alignedFree(a.staging);
    alignedFree(a.scratch);
    alignedFree(ownBias);
    return true;
}

}  // namespace x86
}  // namespace VexaMobile
