// 256-bit grouped convolution kernels (AVX2 with fused multiply-add).
#include "engine/simd/grouped_conv_kernels.h"
#include "engine/simd/grouped_conv_tiles.h"
#include "engine/simd/conv_vec_avx2.h"

namespace VexaMobile {
namespace simd {
namespace avx2 {

void groupConvAvx8(const DwConvArgs& a) { convtiles::GroupTiles<ConvOps, 1>::run(a); }
void groupConvAvx16(const DwConvArgs& a) { convtiles::GroupTiles<ConvOps, 2>::run(a); }

}  // namespace avx2
}  // namespace simd
}  // namespace VexaMobile
