// 256-bit pooling kernels (AVX float instructions, no FMA).
#include <immintrin.h>

#include "engine/simd/pooling_impl.h"

namespace VexaMobile {
namespace simd {
namespace pool {

namespace {

struct Avx {
    using T = __m256;
    static constexpr int W = 8;
    static T load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, T v) { _mm256_storeu_ps(p, v); }
    static T set1(float x) { return _mm256_set1_ps(x); }
    static T max(T acc, T v) { return _mm256_max_ps(acc, v); }
    static T add(T a, T b) { return _mm256_add_ps(a, b); }
    static T mul(T a, T b) { return _mm256_mul_ps(a, b); }
};

}  // namespace

void globalAvgPoolAvx8(const PoolArgs& a) { impl::globalAvg<Avx, 1>(a); }
void globalAvgPoolAvx16(const PoolArgs& a) { impl::globalAvg<Avx, 2>(a); }
void maxPool3x3s2Avx8(const PoolArgs& a) { impl::maxPool3x3s2<Avx, 1>(a); }
void maxPool3x3s2Avx16(const PoolArgs& a) { impl::maxPool3x3s2<Avx, 2>(a); }

void avgPoolAvx8(const PoolArgs& a) { impl::poolInterior<Avx, 1, false>(a); }
void maxPoolAvx8(const PoolArgs& a) { impl::poolInterior<Avx, 1, true>(a); }
void avgPoolAvx16(const PoolArgs& a) { impl::poolInterior<Avx, 2, false>(a); }
void maxPoolAvx16(const PoolArgs& a) { impl::poolInterior<Avx, 2, true>(a); }

void avgPoolBorderAvx8(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<Avx, 1, false>(a, cursor, stop, outRow);
}
void maxPoolBorderAvx8(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<Avx, 1, true>(a, cursor, stop, outRow);
}
void avgPoolBorderAvx16(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<Avx, 2, false>(a, cursor, stop, outRow);
}
void maxPoolBorderAvx16(const PoolArgs& a, int& cursor, int stop, int outRow) {
    impl::poolBorder<Avx, 2, true>(a, cursor, stop, outRow);
}

}  // namespace pool
}  // namespace simd
}  // namespace VexaMobile
