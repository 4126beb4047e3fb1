// Matrix-vector kernels against scalar references that follow each kernel's operation order
// (multiply-then-add for the 128-bit kernels, fused multiply-add per lane for the 256-bit ones),
// so every comparison is exact; the int8 kernels bit-exact against a 64-bit reference sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/impl_x86/int8_gemv.h"
#include "engine/impl_x86/x86_gemm_kernels.h"
#include "engine/impl_x86/x86_gemm_pack.h"
#include "engine/simd/gemm_kernels.h"
#include "tests/support/guarded_buffer.h"

using namespace VexaMobile;
using testsupport::GuardedBuffer;

namespace {

std::vector<float> randomFloats(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(rng);
    return v;
}

// A copy of `v` that ends at an inaccessible page.
class Guarded {
public:
    template <class T>
    explicit Guarded(const std::vector<T>& v) : buf_(v.size() * sizeof(T)) {
        if (!v.empty()) std::memcpy(buf_.data(), v.data(), v.size() * sizeof(T));
    }
    template <class T>
    T* as() { return buf_.as<T>(); }

private:
    GuardedBuffer buf_;
};

bool cpuHasAvx2Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// --- float reference of the two kernel families -------------------------------------------

float refRowTail(const float* w, const float* x, int from, int K, float s) {
    int k = from;
    for (; k + 4 <= K; k += 4) {
        float t = w[k] * x[k];
        t = t + s;
        t = t + w[k + 1] * x[k + 1];
        t = t + w[k + 2] * x[k + 2];
        s = t + w[k + 3] * x[k + 3];
    }
    for (; k < K; ++k) s = s + w[k] * x[k];
    return s;
}

std::vector<float> refRowDot(const std::vector<float>& W, const std::vector<float>& x,
                             const float* bias, int rows, int K, bool fused) {
    std::vector<float> y(rows);
    const int vecK = K / 8 * 8;
    for (int i = 0; i < rows; ++i) {
        const float* w = W.data() + size_t(i) * K;
        float lanes[8] = {};
        for (int k = 0; k < vecK; ++k) {
            float& l = lanes[k % 8];
            l = fused ? std::fma(w[k], x[k], l) : l + w[k] * x[k];
        }
        const float s = refRowTail(w, x.data(), vecK, K, bias ? bias[i] : 0.0f);
        float sum = lanes[0] + s;
        for (int l = 1; l < 8; ++l) sum = sum + lanes[l];
        y[i] = sum;
    }
    return y;
}

std::vector<float> refColAxpy(const std::vector<float>& W, const std::vector<float>& x,
                              const float* bias, int N, int K, bool fused) {
    std::vector<float> y(N);
    const int groups = N / 16 * 16;
    for (int j = 0; j < N; ++j) {
        float s = bias ? bias[j] : 0.0f;
        if (j < groups) {
            for (int k = 0; k < K; ++k) {
                const float w = W[size_t(k) * N + j];
                s = fused ? std::fma(x[k], w, s) : s + x[k] * w;
            }
        } else {
            int k = 0;
            for (; k + 4 <= K; k += 4) {
                float t = W[size_t(k) * N + j] * x[k] + s;
                t = t + W[size_t(k + 1) * N + j] * x[k + 1];
                t = t + W[size_t(k + 2) * N + j] * x[k + 2];
                s = t + W[size_t(k + 3) * N + j] * x[k + 3];
            }
            for (; k < K; ++k) s = s + W[size_t(k) * N + j] * x[k];
        }
        y[j] = s;
    }
    return y;
}

void expectSame(const std::vector<float>& want, const float* got) {
    for (size_t q = 0; q < want.size(); ++q) ASSERT_EQ(want[q], got[q]) << "output " << q;
}

struct GemvShape {
    int outputs, K;
};

std::string shapeName(const ::testing::TestParamInfo<GemvShape>& info) {
    return "N" + std::to_string(info.param.outputs) + "K" + std::to_string(info.param.K);
}

class GemvFloatKernelsTest : public ::testing::TestWithParam<GemvShape> {};

TEST_P(GemvFloatKernelsTest, RowDotAndColAxpyMatchTheirReferences) {
    const int N = GetParam().outputs, K = GetParam().K;
    const auto W = randomFloats(size_t(N) * K, 11u + N);
    const auto x = randomFloats(K, 5u + K);
    const auto bias = randomFloats(N, 3u);
    Guarded gW(W), gx(x), gb(bias);
    std::vector<float> y(N);
    using Kernel = void (*)(const float*, const float*, const float*, float*, int, int);
    struct { Kernel k; bool fused; bool rowDot; const char* name; } kernels[] = {
        {simd::gemvRowDotSse, false, true, "gemvRowDotSse"},
        {simd::gemvRowDotAvx, true, true, "gemvRowDotAvx"},
        {simd::gemvColAxpySse, false, false, "gemvColAxpySse"},
        {simd::gemvColAxpyAvx, true, false, "gemvColAxpyAvx"},
    };
    for (auto& e : kernels) {
        if (e.fused && !cpuHasAvx2Fma()) continue;
        for (bool withBias : {false, true}) {
            SCOPED_TRACE(std::string(e.name) + (withBias ? " with bias" : ""));
            const float* b = withBias ? gb.as<float>() : nullptr;
            const auto want = e.rowDot ? refRowDot(W, x, withBias ? bias.data() : nullptr, N, K, e.fused)
                                       : refColAxpy(W, x, withBias ? bias.data() : nullptr, N, K, e.fused);
            std::fill(y.begin(), y.end(), NAN);
            e.k(gW.as<float>(), gx.as<float>(), b, y.data(), N, K);
            expectSame(want, y.data());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GemvFloatKernelsTest,
                         ::testing::Values(GemvShape{3, 576}, GemvShape{1, 13}, GemvShape{5, 8},
                                           GemvShape{20, 37}, GemvShape{16, 64},
                                           GemvShape{40, 64}, GemvShape{33, 3}, GemvShape{7, 1},
                                           GemvShape{4, 0}),
                         shapeName);

// --- x86 fast path ---------------------------------------------------------------------------

float pairwise(const float* l) {
    return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
}

class GemvX86KernelTest : public ::testing::TestWithParam<GemvShape> {};

TEST_P(GemvX86KernelTest, PackedFastPathMatchesItsReference) {
    if (!cpuHasAvx2Fma()) GTEST_SKIP() << "no FMA on this processor";
    const int N = GetParam().outputs, K = GetParam().K;
    const auto B = randomFloats(size_t(N) * K, 17u + N);  // K x N
    const auto a = randomFloats(K, 23u + K);
    const auto bias = randomFloats(N, 29u);
    std::vector<float> packed(size_t(N) * K);
    x86::packGemvWeights(B.data(), K, N, x86::kGemvFastBlock, packed.data());
    Guarded gp(packed), ga(a), gb(bias);
    for (bool withBias : {false, true}) {
        std::vector<float> want(N);
        for (int t = 0; t < N; ++t) {
            float lanes[8] = {};
            for (int k = 0; k < K; ++k) lanes[k % 8] = std::fma(B[size_t(k) * N + t], a[k], lanes[k % 8]);
            const float sum = pairwise(lanes);
            want[t] = withBias ? bias[t] + sum : sum;
        }
        std::vector<float> y(N, NAN);
        x86::gemvX86AvxKernel(gp.as<float>(), ga.as<float>(), withBias ? gb.as<float>() : nullptr,
                              y.data(), K, N);
        expectSame(want, y.data());
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GemvX86KernelTest,
                         ::testing::Values(GemvShape{40, 64}, GemvShape{6, 64}, GemvShape{4, 16},
                                           GemvShape{5, 576}, GemvShape{7, 48},
                                           GemvShape{64, 576}),
                         shapeName);

TEST(GemvPacking, FourOutputsPerBlockThenTheRemainingOutputs) {
    const int K = 4, N = 6, S = 2;
    std::vector<int> B(K * N);
    for (int k = 0; k < K; ++k) {
        for (int t = 0; t < N; ++t) B[k * N + t] = 10 * k + t;
    }
    std::vector<int> packed(K * N, -1);
    x86::packGemvWeights(B.data(), K, N, S, packed.data());
    const std::vector<int> want = {
        // group 0, block 0 (k 0-1) for outputs 0..3, then block 1 (k 2-3)
        0, 10, 1, 11, 2, 12, 3, 13, 20, 30, 21, 31, 22, 32, 23, 33,
        // output 4, then output 5, each block after block
        4, 14, 24, 34, 5, 15, 25, 35};
    EXPECT_EQ(want, packed);
}

// --- int8 requantisation ------------------------------------------------------------------

struct Requant {
    int32_t m, e;
};

Requant quantized(float real) {
    Requant r{};
    x86::quantizeMultiplier(real, &r.m, &r.e);
    return r;
}

int q(int32_t acc, Requant r) { return x86::requantize(acc, r.m, r.e); }

TEST(Int8Requantize, WorkedExamples) {
    const Requant quarter = quantized(0.25f);
    EXPECT_EQ(1 << 30, quarter.m);
    EXPECT_EQ(-1, quarter.e);
    EXPECT_EQ(25, q(100, quarter));

    const Requant half = quantized(0.5f);
    EXPECT_EQ(1 << 30, half.m);
    EXPECT_EQ(0, half.e);
    EXPECT_EQ(50, q(100, half));
    EXPECT_EQ(-1, q(-3, half));
    EXPECT_EQ(127, q(100000, half));

    const Requant three = quantized(3.0f);
    EXPECT_EQ(static_cast<int32_t>(0.75 * 2147483648.0), three.m);
    EXPECT_EQ(2, three.e);
    EXPECT_EQ(30, q(10, three));

    const Requant small = quantized(0.0027621f);
    EXPECT_EQ(-8, small.e);
    EXPECT_EQ(3, q(1000, small));

    EXPECT_EQ(-127, q(-100000, half)) << "never -128";
    const Requant zero = quantized(0.0f);
    EXPECT_EQ(0, zero.m);
    EXPECT_EQ(0, zero.e);
    EXPECT_EQ(0, q(12345, zero));
}

// The left shift saturates instead of wrapping: 2^30 * 4 would wrap to 0 and 2^29 * 4 to -2^31.
TEST(Int8Requantize, LeftShiftSaturates) {
    const Requant three = quantized(3.0f);
    EXPECT_EQ(127, q(1 << 30, three));
    EXPECT_EQ(127, q(1 << 29, three));
    EXPECT_EQ(-127, q(-(1 << 30), three));
    EXPECT_EQ(-127, q(INT32_MIN, three));
    EXPECT_EQ(127, q(INT32_MAX, three));
}

// Scales whose exponent reaches 32 or more either way stay defined: huge scales saturate every
// non-zero sum, tiny ones round everything to 0.
TEST(Int8Requantize, ExtremeScales) {
    for (float real : {4294967296.0f, 1e30f, 3.0e38f}) {
        const Requant r = quantized(real);
        EXPECT_GE(r.e, 32);
        EXPECT_EQ(127, q(1, r));
        EXPECT_EQ(-127, q(-1, r));
        EXPECT_EQ(0, q(0, r));
        EXPECT_EQ(127, q(INT32_MAX, r));
    }
    for (float real : {1e-10f, 1e-30f, 1e-45f}) {
        const Requant r = quantized(real);
        EXPECT_LE(r.e, -32);
        for (int32_t acc : {0, 1, -1, 1000, INT32_MAX, INT32_MIN}) EXPECT_EQ(0, q(acc, r)) << acc;
    }
    // A shift of exactly 31 still rounds: 2^31 - 1 times 0.75 * 2^-31 is 0.75, rounding to 1.
    const Requant r31 = quantized(0.75f * 4.656612873077393e-10f);  // 0.75 * 2^-31
    EXPECT_EQ(-31, r31.e);
    EXPECT_EQ(1, q(INT32_MAX, r31));
    EXPECT_EQ(-1, q(INT32_MIN, r31));
    EXPECT_EQ(0, q(1 << 29, r31));

    const Requant inf = quantized(INFINITY);
    EXPECT_EQ(127, q(5, inf));
    EXPECT_EQ(-127, q(-5, inf));
    const Requant negInf = quantized(-INFINITY);
    EXPECT_EQ(-127, q(5, negInf));
    const Requant nan = quantized(NAN);
    EXPECT_EQ(0, q(5, nan));
}

// Within the ordinary range the fixed-point result is the real product rounded, off by at most
// one from the rounding of the two steps.
TEST(Int8Requantize, AgreesWithTheRealProduct) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> scales(-12.0f, 2.0f);
    std::uniform_int_distribution<int32_t> accs(-200000, 200000);
    for (int n = 0; n < 20000; ++n) {
        const float real = std::pow(2.0f, scales(rng)) * ((n & 1) ? -1.0f : 1.0f);
        const int32_t acc = accs(rng);
        const double exact = std::fmax(-127.0, std::fmin(127.0, std::round(double(acc) * real)));
        ASSERT_NEAR(exact, q(acc, quantized(real)), 1.0) << acc << " * " << real;
    }
}

// --- int8 kernels ---------------------------------------------------------------------------

class Int8GemvKernelsTest : public ::testing::TestWithParam<GemvShape> {};

TEST_P(Int8GemvKernelsTest, BitExactAgainstTheReferenceSum) {
    const int N = GetParam().outputs, K = GetParam().K;
    std::mt19937 rng(N * 131 + K);
    std::uniform_int_distribution<int> bytes(-128, 127);
    std::uniform_int_distribution<int32_t> biases(-40000, 40000);
    std::vector<int8_t> a(K), B(size_t(K) * N);
    for (auto& v : a) v = int8_t(bytes(rng));
    for (auto& v : B) v = int8_t(bytes(rng));
    a[0] = B[0] = -128;
    std::vector<int32_t> bias(N);
    for (auto& v : bias) v = biases(rng);
    const Requant r = quantized(0.0021f);

    struct { void (*k)(const x86::Int8GemvArgs&); int S; const char* name; bool avx2; } kernels[] = {
        {x86::gemvInt8Sse41Kernel, x86::kInt8BlockSse41, "sse41", false},
        {x86::gemvInt8Avx2Kernel, x86::kInt8BlockAvx2, "avx2", true},
    };
    for (auto& e : kernels) {
        if (K % e.S != 0) continue;
        if (e.avx2 && !__builtin_cpu_supports("avx2")) continue;
        std::vector<int8_t> packed(size_t(N) * K);
        x86::packGemvWeights(B.data(), K, N, e.S, packed.data());
        Guarded ga(a), gp(packed), gb(bias);
        for (bool withBias : {false, true}) {
            SCOPED_TRACE(std::string(e.name) + (withBias ? " with bias" : ""));
            std::vector<int8_t> y(N, 99);
            x86::Int8GemvArgs args{ga.as<int8_t>(), gp.as<int8_t>(),
                                   withBias ? gb.as<int32_t>() : nullptr, y.data(), K, N, r.m, r.e};
            e.k(args);
            for (int t = 0; t < N; ++t) {
                int64_t sum = withBias ? bias[t] : 0;
                for (int k = 0; k < K; ++k) sum += int64_t(a[k]) * B[size_t(k) * N + t];
                ASSERT_EQ(q(int32_t(sum), r), y[t]) << "output " << t;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Int8GemvKernelsTest,
                         ::testing::Values(GemvShape{4, 32}, GemvShape{6, 64}, GemvShape{7, 16},
                                           GemvShape{16, 576}, GemvShape{5, 48},
                                           GemvShape{9, 1024}),
                         shapeName);

// Sums past 32 bits wrap in the lanes exactly as the reference's 32-bit sum does.
TEST(Int8GemvKernels, LaneSumsWrapLikeA32BitSum) {
    const int K = 131072 + 64, N = 4;
    std::vector<int8_t> a(K, -128), B(size_t(K) * N, -128);
    std::vector<int8_t> packed(B.size());
    const Requant r = quantized(1.0f / 65536.0f);
    const int64_t exact = int64_t(K) * 16384;
    const int32_t wrapped = int32_t(uint32_t(uint64_t(exact)));
    for (auto e : {std::make_pair(x86::kInt8BlockSse41, &x86::gemvInt8Sse41Kernel),
                   std::make_pair(x86::kInt8BlockAvx2, &x86::gemvInt8Avx2Kernel)}) {
        x86::packGemvWeights(B.data(), K, N, e.first, packed.data());
        std::vector<int8_t> y(N, 99);
        x86::Int8GemvArgs args{a.data(), packed.data(), nullptr, y.data(), K, N, r.m, r.e};
        e.second(args);
        for (int t = 0; t < N; ++t) EXPECT_EQ(q(wrapped, r), y[t]);
    }
}

}  // namespace
