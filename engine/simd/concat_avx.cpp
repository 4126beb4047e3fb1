// 256-bit copies of the two- and three-input concatenation.
#include <immintrin.h>

#include "engine/simd/concat_copy.h"
#include "engine/simd/concat_kernels.h"

namespace VexaMobile {
namespace simd {
namespace avx {

namespace {
struct Avx {
    static constexpr int W = 8;
    static __m256 load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
};
}  // namespace

void copyPixelsAvx(const ConcatArgs& a) { concatcopy::copyPixels<Avx>(a); }

}  // namespace avx
}  // namespace simd
}  // namespace VexaMobile
