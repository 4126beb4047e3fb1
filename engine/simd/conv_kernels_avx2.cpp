// 256-bit convolution kernels (AVX2 with fused multiply-add): the blocked templates
// instantiated with the 256-bit register traits. Run only when hasAvx2Fma() holds.
#include "engine/simd/conv_blocked.h"
#include "engine/simd/conv_first_layer.h"
#include "engine/simd/conv_kernels.h"
#include "engine/simd/conv_single_out.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {
namespace avx2 {

void convSingleOutAvx(const ConvArgs& a) { singleout::SingleOutConv<VecAvx2>::run(a); }

void conv1x1Avx8(const ConvArgs& a) { blocked::Conv1x1<VecAvx2, 1>::run(a); }
void conv1x1Avx16(const ConvArgs& a) { blocked::Conv1x1<VecAvx2, 2>::run(a); }

void convAvx8(const ConvArgs& a) { blocked::ConvBlocked<VecAvx2, 1, false>::run(a); }
void convAvx16(const ConvArgs& a) { blocked::ConvBlocked<VecAvx2, 2, false>::run(a); }
void convDilatedAvx8(const ConvArgs& a) { blocked::ConvBlocked<VecAvx2, 1, true>::run(a); }
void convDilatedAvx16(const ConvArgs& a) { blocked::ConvBlocked<VecAvx2, 2, true>::run(a); }

bool conv3x3s2C1Avx(const ConvArgs& a) { return firstlayer::FirstLayerConv<VecAvx2, 1>::run(a); }
bool conv3x3s2C3Avx(const ConvArgs& a) { return firstlayer::FirstLayerConv<VecAvx2, 3>::run(a); }

}  // namespace avx2
}  // namespace simd
}  // namespace VexaMobile
