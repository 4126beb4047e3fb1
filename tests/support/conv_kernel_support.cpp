/*
 * Fills the kernels' argument records from test geometries, compares a kernel's floats with a
 * reference as raw bits, and switches an input tensor from floats to bytes. The two record
 * builders get the output size differently: convShapeOf computes it from the geometry, while
 * dwConvArgs copies outH and outW, which must therefore be set in the shape beforehand.
 */
#include "tests/support/conv_kernel_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/numeric.h"

namespace testsupport {

VexaMobile::simd::ConvShape convShapeOf(const ConvGeometry& g) {
    VexaMobile::simd::ConvShape s;
    s.kernelW = g.kernelW, s.kernelH = g.kernelH;
    s.strideW = g.strideW, s.strideH = g.strideH;
    s.padLeft = g.padLeft, s.padRight = g.padRight, s.padTop = g.padTop, s.padBottom = g.padBottom;
    s.dilationW = g.dilationW, s.dilationH = g.dilationH;
    s.inW = g.inW, s.inH = g.inH, s.inC = g.inC;
    s.outW = g.outW(), s.outH = g.outH(), s.C = g.C;
    return s;
}

VexaMobile::simd::DwConvArgs dwConvArgs(const ConvRefShape& s, const float* input, float* output,
                                        const float* weights, const float* bias,
                                        const RefPostOp& post) {
    VexaMobile::simd::DwConvArgs a;
    a.input = input;
    a.output = output;
    a.weights = weights;
    a.bias = bias;
    a.inH = s.inH;
    a.inW = s.inW;
    a.inC = s.inC;
    a.outH = s.outH;
    a.outW = s.outW;
    a.C = s.C;
    a.kernelW = s.kernelW;
    a.kernelH = s.kernelH;
    a.padLeft = s.padLeft;
    a.padRight = s.padRight;
    a.padTop = s.padTop;
    a.padBottom = s.padBottom;
    a.strideW = s.strideW;
    a.strideH = s.strideH;
    a.dilationW = s.dilationW;
    a.dilationH = s.dilationH;
    a.group = s.group;
    a.post.kind = post.kind;
    a.post.cap = post.cap;
    a.post.alpha = post.alpha;
    return a;
}

bool sameBits(const char* kernel, const float* got, const std::vector<float>& expected,
              const ConvRefShape& s) {
    // The count comes from the shape alone, so both buffers must hold at least that many floats.
    const size_t n = (size_t)s.outH * s.outW * s.C;
    int bad = 0;
    for (size_t i = 0; i < n && bad < 5; ++i) {
        uint32_t g, e;
        // Comparing bits makes +0 and -0 differ and lets a NaN match the same NaN pattern; a float
        // == would decide both cases the other way.
        std::memcpy(&g, &got[i], 4);
        std::memcpy(&e, &expected[i], 4);
        if (g != e) {
            // Undoes the NHWC index: with C = 8 and outW = 5, i = 93 gives px = 11, hence row 2,
            // column 1, channel 5.
            const size_t px = i / s.C;
            ADD_FAILURE() << kernel << ": row " << px / s.outW << " column " << px % s.outW
                          << " channel " << i % s.C << ": " << got[i] << " != " << expected[i];
            ++bad;
        }
    }
    return bad == 0;
}

void useByteInput(VexaMobile::Tensor& in, const ConvGeometry& g, uint8_t* bytes, float mean, float scale) {
    // Ownership has to be read before the flag is reset below; a slot that is not owned is only
    // detached.
    if (!in.notOwned[0]) VexaMobile::alignedFree(in.floatData);
    in.floatData = nullptr;
    in.notOwned[0] = false;
    in.attachUint8(1, g.inH, g.inW, g.inC, VexaMobile::LayoutNhwc, bytes);
    in.mean[0] = mean;
    in.scale[0] = scale;
}

}  // namespace testsupport
