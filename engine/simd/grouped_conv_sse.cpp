// 128-bit grouped convolution kernels.
#include "engine/simd/grouped_conv_kernels.h"
#include "engine/simd/grouped_conv_tiles.h"
#include "engine/simd/conv_vec_sse.h"

namespace VexaMobile {
namespace simd {

void groupConvSse4(const DwConvArgs& a) { convtiles::GroupTiles<convsse::Ops, 1>::run(a); }
void groupConvSse8(const DwConvArgs& a) { convtiles::GroupTiles<convsse::Ops, 2>::run(a); }

}  // namespace simd
}  // namespace VexaMobile
