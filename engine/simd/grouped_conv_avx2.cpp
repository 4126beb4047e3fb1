// 256-bit grouped convolution kernels (AVX2 with fused multiply-add): the blocked convolution
// over the layer's groups, its kernel columns added tap by tap.
#include "engine/simd/conv_blocked.h"
#include "engine/simd/vec_traits.h"
#include "engine/simd/grouped_conv_kernels.h"

namespace VexaMobile {
namespace simd {
namespace avx2 {

void groupConvAvx8(const DwConvArgs& a) { blocked::ConvBlocked<VecAvx2, 1, true>::run(a, a.group, a.split); }
void groupConvAvx16(const DwConvArgs& a) { blocked::ConvBlocked<VecAvx2, 2, true>::run(a, a.group, a.split); }

}  // namespace avx2
}  // namespace simd
}  // namespace VexaMobile
