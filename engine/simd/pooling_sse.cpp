// 128-bit pooling kernels (SSE only) and the scalar pooling of any geometry.
#include <cfloat>

#include "engine/simd/pooling_impl.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {
namespace pool {

// Results are written in row, column, channel order, so the output pointer just advances one float
// at a time, while input cells are addressed with their own pixel stride inC.
void poolGeneric(const PoolArgs& a, int mode) {
    const bool isMax = mode == 0;
    const int dH = a.dilationH, dW = a.dilationW;
    float* o = a.out;
    for (int i = 0; i < a.outH; ++i) {
        const int g = i * a.strideH - a.padTop;
        int ky0, ky1;
        // The range counts taps, not input rows. With kernel 3, dilation 2 and padTop 2, the first
        // output row has taps at rows -2, 0 and 2, so on a tall enough input ky runs over 1 and 2.
        tapRange(g, a.kernelH, dH, a.inH, ky0, ky1);
        for (int j = 0; j < a.outW; ++j) {
            const int t = j * a.strideW - a.padLeft;
            int kx0, kx1;
            tapRange(t, a.kernelW, dW, a.inW, kx0, kx1);
            const bool empty = ky1 <= ky0 || kx1 <= kx0;
            // The empty test also keeps the division away from zero. A 3x3 corner window with pad
            // 1 keeps 2 x 2 cells and scales by 0.25.
            const float inv = empty ? 0.0f : 1.0f / static_cast<float>((kx1 - kx0) * (ky1 - ky0));
            for (int ch = 0; ch < a.outC; ++ch) {
                float acc = isMax ? -FLT_MAX : 0.0f;
                for (int ky = ky0; ky < ky1; ++ky) {
                    for (int kx = kx0; kx < kx1; ++kx) {
                        const float v = impl::pixelAt(a, g + ky * dH, t + kx * dW)[ch];
                        // Same comparison form as the vector max: a NaN replaces acc, and the next
                        // cell then replaces the NaN, so it survives only as the last cell
                        // visited.
                        acc = isMax ? (acc > v ? acc : v) : acc + v;
                    }
                }
                *o++ = isMax ? acc : acc * inv;
            }
        }
    }
}

void globalAvgPoolSse4(const PoolArgs& a) { impl::globalAvg<VecSse, 1>(a); }
void globalAvgPoolSse8(const PoolArgs& a) { impl::globalAvg<VecSse, 2>(a); }
void maxPool3x3s2Sse4(const PoolArgs& a) { impl::maxPool3x3s2<VecSse, 1>(a); }
void maxPool3x3s2Sse8(const PoolArgs& a) { impl::maxPool3x3s2<VecSse, 2>(a); }

// outC must be a multiple of the block: with 6 channels, the second block of 4 would run two
// floats past the pixel.
void avgPoolSse4(const PoolArgs& a) { impl::poolInterior<VecSse, 1, false>(a); }
void maxPoolSse4(const PoolArgs& a) { impl::poolInterior<VecSse, 1, true>(a); }
void avgPoolSse8(const PoolArgs& a) { impl::poolInterior<VecSse, 2, false>(a); }
void maxPoolSse8(const PoolArgs& a) { impl::poolInterior<VecSse, 2, true>(a); }

void avgPoolBorderSse4(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<VecSse, 1, false>(a, cursor, stop, outRow);
}
void maxPoolBorderSse4(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<VecSse, 1, true>(a, cursor, stop, outRow);
}
void avgPoolBorderSse8(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<VecSse, 2, false>(a, cursor, stop, outRow);
}
void maxPoolBorderSse8(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<VecSse, 2, true>(a, cursor, stop, outRow);
}

}  // namespace pool
}  // namespace simd
}  // namespace VexaMobile
