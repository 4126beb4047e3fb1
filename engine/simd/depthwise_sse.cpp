// 128-bit depthwise kernels and the scalar generic kernel.
#include "engine/simd/depthwise_kernels.h"
#include "engine/simd/depthwise_tiles.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {

namespace {
using SseTiles4 = dwtiles::DwTiles<VecSse, 1>;
using SseTiles8 = dwtiles::DwTiles<VecSse, 2>;
}  // namespace

void dwConv3x3s1Sse4(const DwConvArgs& a) { SseTiles4::s1x3(a); }
void dwConv3x3s1Sse8(const DwConvArgs& a) { SseTiles8::s1x3(a); }
void dwConvSse4(const DwConvArgs& a) { SseTiles4::general(a); }
void dwConvSse8(const DwConvArgs& a) { SseTiles8::general(a); }

// Scalar, any channel count, both dilations honoured, no activation. Kernel rows (columns) are
// those whose input row (column) iy0 + ky * dilationH lies inside the input.
void dwConvGeneric(const DwConvArgs& a) {
    const int dh = a.dilationH, dw = a.dilationW, C = a.C;
    for (int oy = 0; oy < a.outH; ++oy) {
        const int iy0 = oy * a.strideH - a.padTop;
        int kyBegin, kyEnd;
        tapRange(iy0, a.kernelH, dh, a.inH, kyBegin, kyEnd);
        for (int ox = 0; ox < a.outW; ++ox) {
            const int ix0 = ox * a.strideW - a.padLeft;
            int kxBegin, kxEnd;
            tapRange(ix0, a.kernelW, dw, a.inW, kxBegin, kxEnd);
            float* out = a.output + ((long)oy * a.outW + ox) * C;
            for (int c = 0; c < C; ++c) {
                float x = a.bias ? a.bias[c] : 0.0f;
                for (int ky = kyBegin; ky < kyEnd; ++ky) {
                    const float* in = a.input + (long)(iy0 + ky * dh) * a.inW * a.inC + c;
                    const float* w = a.weights + (long)ky * a.kernelW * C + c;
                    for (int kx = kxBegin; kx < kxEnd; ++kx)
                        x += in[(long)(ix0 + kx * dw) * a.inC] * w[(long)kx * C];
                }
                out[c] = x;
            }
        }
    }
}

}  // namespace simd
}  // namespace VexaMobile
