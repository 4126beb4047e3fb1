// Pooling kernels over NHWC float buffers of batch 1 (channels innermost), as free functions
// over one plain argument record. simd::Pooling wraps each of them in a member of the same name.
//
// Every kernel computes, for output (i, j, ch), the max or the average over the window cells
// (g + ky*dilationH, t + kx*dilationW) that lie inside the input, with g = i*strideH - padTop and
// t = j*strideW - padLeft. Pad cells never take part: an average divides by the number of cells
// inside the input, and a window with no cell inside the input averages to 0 (its max stays at
// -FLT_MAX). The vector kernels are built for dilation 1; poolGeneric applies any dilation.
#pragma once

#include "engine/simd/window_geometry.h"

namespace VexaMobile {
namespace simd {

// The layer's window, both tensors' sizes and buffers.
struct PoolArgs : WindowGeometry {
    const float* in = nullptr;
    float* out = nullptr;
    int inH = 0, inW = 0, inC = 0;     // inC: the input's pixel stride in floats
    int outH = 0, outW = 0, outC = 0;  // outC: channels per output pixel and its pixel stride
};

namespace pool {

// Scalar pooling of any channel count and geometry: mode 0 max, 1 average.
void poolGeneric(const PoolArgs& a, int mode);

// Global average over the whole input: the channels are walked in blocks of B, the last block
// shifted back to end at outC (so outC >= B is needed).
void globalAvgPoolSse4(const PoolArgs& a);
void globalAvgPoolSse8(const PoolArgs& a);
void globalAvgPoolAvx8(const PoolArgs& a);
void globalAvgPoolAvx16(const PoolArgs& a);

// 3x3 max pooling with strides 2, padTop and padLeft 1, in steps of 2 output rows x 4 output
// columns. Exact and inside the tensors only when outH >= 2, outW >= 4, inH >= 2*outH and
// inW >= 2*outW (poolSelect checks this); outC a multiple of B.
void maxPool3x3s2Sse4(const PoolArgs& a);
void maxPool3x3s2Sse8(const PoolArgs& a);
void maxPool3x3s2Avx8(const PoolArgs& a);
void maxPool3x3s2Avx16(const PoolArgs& a);

// Interior kernels (4 output columns per step, windows wholly inside the input columns) with
// their border routines (columns cursor .. stop-1 of output row outRow, clipped one at a time;
// cursor ends at stop). Dilation 1; outC a multiple of B.
void avgPoolSse4(const PoolArgs& a);
void maxPoolSse4(const PoolArgs& a);
void avgPoolSse8(const PoolArgs& a);
void maxPoolSse8(const PoolArgs& a);
void avgPoolAvx8(const PoolArgs& a);
void maxPoolAvx8(const PoolArgs& a);
void avgPoolAvx16(const PoolArgs& a);
void maxPoolAvx16(const PoolArgs& a);

void avgPoolBorderSse4(const PoolArgs& a, int& cursor, int stop, int outRow);
void maxPoolBorderSse4(const PoolArgs& a, int& cursor, int stop, int outRow);
void avgPoolBorderSse8(const PoolArgs& a, int& cursor, int stop, int outRow);
void maxPoolBorderSse8(const PoolArgs& a, int& cursor, int stop, int outRow);
void avgPoolBorderAvx8(const PoolArgs& a, int& cursor, int stop, int outRow);
void maxPoolBorderAvx8(const PoolArgs& a, int& cursor, int stop, int outRow);
void avgPoolBorderAvx16(const PoolArgs& a, int& cursor, int stop, int outRow);
void maxPoolBorderAvx16(const PoolArgs& a, int& cursor, int stop, int outRow);

}  // namespace pool
}  // namespace simd
}  // namespace VexaMobile
