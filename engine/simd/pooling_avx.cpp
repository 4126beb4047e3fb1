// 256-bit pooling kernels (AVX float instructions, no FMA).
#include "engine/simd/pooling_impl.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {
namespace pool {

// The second template argument is the number of registers per channel block, so these two walk 8
// and 16 channels at a time. With 20 channels the 8-wide kernel starts blocks at 0, 8 and 12;
// channels 12 to 15 are summed afresh and stored twice with the same values.
void globalAvgPoolAvx8(const PoolArgs& a) { impl::globalAvg<VecAvx, 1>(a); }
void globalAvgPoolAvx16(const PoolArgs& a) { impl::globalAvg<VecAvx, 2>(a); }
void maxPool3x3s2Avx8(const PoolArgs& a) { impl::maxPool3x3s2<VecAvx, 1>(a); }
void maxPool3x3s2Avx16(const PoolArgs& a) { impl::maxPool3x3s2<VecAvx, 2>(a); }

// Each of these fills the whole output, since poolInterior runs the border columns itself.
void avgPoolAvx8(const PoolArgs& a) { impl::poolInterior<VecAvx, 1, false>(a); }
void maxPoolAvx8(const PoolArgs& a) { impl::poolInterior<VecAvx, 1, true>(a); }
void avgPoolAvx16(const PoolArgs& a) { impl::poolInterior<VecAvx, 2, false>(a); }
void maxPoolAvx16(const PoolArgs& a) { impl::poolInterior<VecAvx, 2, true>(a); }

// cursor is left at stop, so a caller can continue with the next columns.
void avgPoolBorderAvx8(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<VecAvx, 1, false>(a, cursor, stop, outRow);
}
void maxPoolBorderAvx8(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<VecAvx, 1, true>(a, cursor, stop, outRow);
}
void avgPoolBorderAvx16(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<VecAvx, 2, false>(a, cursor, stop, outRow);
}
void maxPoolBorderAvx16(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<VecAvx, 2, true>(a, cursor, stop, outRow);
}

}  // namespace pool
}  // namespace simd
}  // namespace VexaMobile
