// 128-bit convolution kernels (SSE2, multiply then add): the blocked templates instantiated
// with the SSE register traits.
#include "engine/simd/conv_blocked.h"
#include "engine/simd/conv_first_layer.h"
#include "engine/simd/conv_kernels.h"
#include "engine/simd/conv_single_out.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {

void convSingleOutSse(const ConvArgs& a) { singleout::SingleOutConv<VecSse>::run(a); }

void conv1x1Sse4(const ConvArgs& a) { blocked::Conv1x1<VecSse, 1>::run(a); }
// The second template argument counts registers per block: two of four floats make B 8. Weights
// packed for B 4 do not suit this kernel.
void conv1x1Sse8(const ConvArgs& a) { blocked::Conv1x1<VecSse, 2>::run(a); }

void convSse4(const ConvArgs& a) { blocked::ConvBlocked<VecSse, 1, false>::run(a); }
void convSse8(const ConvArgs& a) { blocked::ConvBlocked<VecSse, 2, false>::run(a); }
// The flag true steps dilationW pixels between taps; with false a kernel row is read as one
// unbroken run, 48 floats for kernelW 3 and inC 16.
void convDilatedSse4(const ConvArgs& a) { blocked::ConvBlocked<VecSse, 1, true>::run(a); }
void convDilatedSse8(const ConvArgs& a) { blocked::ConvBlocked<VecSse, 2, true>::run(a); }

// The input channel count is compiled in and a.inC is not consulted, so the two must agree.
bool conv3x3s2C1Sse(const ConvArgs& a) { return firstlayer::FirstLayerConv<VecSse, 1>::run(a); }
bool conv3x3s2C3Sse(const ConvArgs& a) { return firstlayer::FirstLayerConv<VecSse, 3>::run(a); }

}  // namespace simd
}  // namespace VexaMobile
