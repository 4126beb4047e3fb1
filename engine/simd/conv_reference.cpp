// The scalar direct convolution: every geometry, every channel count.
#include "engine/simd/conv_kernels.h"
#include "engine/simd/dot_steps.h"

namespace VexaMobile {
namespace simd {

void convReference(const ConvArgs& a) {
    for (int y = 0; y < a.outH; ++y) {
        const int y0 = y * a.strideH - a.padTop;
        int kyB, kyE;
        // Clipping up front keeps the inner loops free of bounds tests. With kernelH 3, dilationH
        // 2 and y0 -2 the taps fall on rows -2, 0 and 2, so ky runs from 1 to 2 when inH is at
        // least 3.
        tapRange(y0, a.kernelH, a.dilationH, a.inH, kyB, kyE);
        for (int x = 0; x < a.outW; ++x) {
            const int x0 = x * a.strideW - a.padLeft;
            int kxB, kxE;
            tapRange(x0, a.kernelW, a.dilationW, a.inW, kxB, kxE);
            float* out = a.output + ((long)y * a.outW + x) * a.C;
            for (int co = 0; co < a.C; ++co) {
                // If no tap falls inside the input, this starting value is the output.
                float s = a.bias ? a.bias[co] : 0.0f;
                for (int ky = kyB; ky < kyE; ++ky) {
                    const long iy = y0 + ky * a.dilationH;
                    for (int kx = kxB; kx < kxE; ++kx) {
                        const long ix = x0 + kx * a.dilationW;
                        const float* in = a.input + (iy * a.inW + ix) * a.inC;
                        // Plain order, output channel outermost: for a 3x3 kernel with inC 2, co
                        // 1, ky 0, kx 1 starts at float 20.
                        const float* w =
                            a.weights + (((long)co * a.kernelH + ky) * a.kernelW + kx) * a.inC;
                        s = dotRun(s, in, w, a.inC);
                    }
                }
                out[co] = s;
            }
        }
    }
}

}  // namespace simd
}  // namespace VexaMobile
