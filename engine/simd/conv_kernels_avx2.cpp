// 256-bit convolution kernels (AVX2 with fused multiply-add): the blocked templates
// instantiated with the 256-bit vector operations. Run only when hasAvx2Fma() holds.
#include "engine/simd/conv_blocked.h"
#include "engine/simd/conv_first_layer.h"
#include "engine/simd/conv_kernels.h"
#include "engine/simd/conv_single_out.h"
#include "engine/simd/conv_vec_avx2.h"

namespace VexaMobile {
namespace simd {
namespace avx2 {

void convSingleOutAvx(const ConvArgs& a) { singleout::SingleOutConv<ConvOps>::run(a); }

void conv1x1Avx8(const ConvArgs& a) { blocked::Conv1x1<ConvOps, 1>::run(a); }
void conv1x1Avx16(const ConvArgs& a) { blocked::Conv1x1<ConvOps, 2>::run(a); }

void convAvx8(const ConvArgs& a) { blocked::ConvBlocked<ConvOps, 1, false>::run(a); }
void convAvx16(const ConvArgs& a) { blocked::ConvBlocked<ConvOps, 2, false>::run(a); }
void convDilatedAvx8(const ConvArgs& a) { blocked::ConvBlocked<ConvOps, 1, true>::run(a); }
void convDilatedAvx16(const ConvArgs& a) { blocked::ConvBlocked<ConvOps, 2, true>::run(a); }

bool conv3x3s2C1Avx(const ConvArgs& a) { return firstlayer::FirstLayerConv<ConvOps, 1>::run(a); }
bool conv3x3s2C3Avx(const ConvArgs& a) { return firstlayer::FirstLayerConv<ConvOps, 3>::run(a); }

}  // namespace avx2
}  // namespace simd
}  // namespace VexaMobile
