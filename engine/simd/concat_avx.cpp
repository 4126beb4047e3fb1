// 256-bit copies of the two- and three-input concatenation.
#include "engine/simd/concat_copy.h"
#include "engine/simd/concat_kernels.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {
namespace avx {

void copyPixelsAvx(const ConcatArgs& a) { concatcopy::copyPixels<VecAvx>(a); }

}  // namespace avx
}  // namespace simd
}  // namespace VexaMobile
