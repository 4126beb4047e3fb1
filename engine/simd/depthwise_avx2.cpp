// 256-bit depthwise kernels (AVX2 with fused multiply-add).
#include "engine/simd/depthwise_kernels.h"
#include "engine/simd/depthwise_tiles.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {
namespace avx2 {

namespace {
using AvxTiles8 = dwtiles::DwTiles<VecAvx2, 1>;
using AvxTiles16 = dwtiles::DwTiles<VecAvx2, 2>;
}  // namespace

void dwConv3x3s1Avx8(const DwConvArgs& a) { AvxTiles8::s1x3(a); }
void dwConv3x3s1Avx16(const DwConvArgs& a) { AvxTiles16::s1x3(a); }
void dwConvAvx8(const DwConvArgs& a) { AvxTiles8::general(a); }
void dwConvAvx16(const DwConvArgs& a) { AvxTiles16::general(a); }

}  // namespace avx2
}  // namespace simd
}  // namespace VexaMobile
