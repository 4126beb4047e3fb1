// 128-bit grouped convolution kernels: the blocked convolution over the layer's groups, its
// kernel columns added tap by tap.
#include "engine/simd/conv_blocked.h"
#include "engine/simd/vec_traits.h"
#include "engine/simd/grouped_conv_kernels.h"

namespace VexaMobile {
namespace simd {

void groupConvSse4(const DwConvArgs& a) { blocked::ConvBlocked<VecSse, 1, true>::run(a, a.group, a.split); }
void groupConvSse8(const DwConvArgs& a) { blocked::ConvBlocked<VecSse, 2, true>::run(a, a.group, a.split); }

}  // namespace simd
}  // namespace VexaMobile
