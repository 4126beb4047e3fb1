// Matrix-vector kernels against scalar references that follow each kernel's operation order
// (multiply-then-add for the 128-bit kernels, fused multiply-add per lane for the 256-bit ones),
// so every comparison is exact; the int8 kernels bit-exact against a 64-bit reference sum.
// Then the routing as tables, and "Gemm" and "MatMul" layers built from records and run at every
// processor level against the reference of the kernel that level takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/impl_x86/int8_gemv.h"
#include "engine/impl_x86/x86_gemm.h"
#include "engine/impl_x86/x86_gemm_kernels.h"
#include "engine/impl_x86/x86_gemm_pack.h"
#include "engine/numeric.h"
#include "engine/run_env.h"
#include "engine/simd/gemm.h"
#include "engine/simd/gemm_kernels.h"
#include "tests/engine/layer_test_support.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/grouped_conv_reference.h"
#include "tests/support/guarded_buffer.h"

using namespace VexaMobile;
using testsupport::CpuLevel;
using testsupport::GuardedBuffer;

namespace {

using testsupport::randomFloats;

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

bool cpuHasAvx2Fma() { return testsupport::cpuLevelRunsHere(CpuLevel::Avx2Fma); }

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

// The fast path: one 8-lane fused accumulator per output, reduced pairwise, bias added last.
std::vector<float> refFast(const std::vector<float>& W, const std::vector<float>& x,
                           const float* bias, int N, int K) {
    std::vector<float> y(N);
    for (int t = 0; t < N; ++t) {
        float l[8] = {};
        for (int k = 0; k < K; ++k) l[k % 8] = std::fma(W[size_t(k) * N + t], x[k], l[k % 8]);
        const float sum = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
        y[t] = bias ? bias[t] + sum : sum;
    }
    return y;
}

void expectSame(const std::vector<float>& want, const float* got) {
    for (size_t q = 0; q < want.size(); ++q) ASSERT_EQ(want[q], got[q]) << "output " << q;
}
void expectSame(const std::vector<float>& want, const std::vector<float>& got) {
    ASSERT_EQ(want.size(), got.size());
    expectSame(want, got.data());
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
        const auto want = refFast(B, a, withBias ? bias.data() : nullptr, N, K);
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

// The rounding right shift takes exact halves away from zero, negative ones included; the high
// product before it truncates toward zero after its nudge, so -2.5 reaches the shift as -2.
// Each case names the high product r and the shifted value r / 2^d.
TEST(Int8Requantize, RoundingShiftTakesHalvesAwayFromZero) {
    struct Case {
        float real;
        int32_t acc;
        int want;
    };
    const Case cases[] = {
        // 0.25: multiplier 2^30, shift by 1
        {0.25f, -7, -2},   // r -3 (-3.5 truncated), -1.5
        {0.25f, -6, -2},   // r -3, -1.5
        {0.25f, -2, -1},   // r -1, -0.5
        {0.25f, -10, -3},  // r -5, -2.5
        {0.25f, 2, 1},     // r 1, 0.5
        {0.25f, 6, 2},     // r 3, 1.5
        {0.25f, 10, 3},    // r 5, 2.5
        {0.25f, -5, -1},   // r -2 (-2.5 truncated), -1
        {0.25f, -12, -3},  // r -6, -3
        {0.25f, 12, 3},    // r 6, 3
        // 0.125: shift by 2
        {0.125f, -12, -2},  // r -6, -1.5
        {0.125f, -4, -1},   // r -2, -0.5
        {0.125f, 12, 2},    // r 6, 1.5
        {0.125f, -14, -2},  // r -7, -1.75
        {0.125f, -10, -1},  // r -5, -1.25
        {0.125f, -6, -1},   // r -3, -0.75
        {0.125f, -2, 0},    // r -1, -0.25
        {0.125f, 10, 1},    // r 5, 1.25
        {0.125f, 14, 2},    // r 7, 1.75
        // 2^-8: shift by 7
        {0.00390625f, -384, -2},  // r -192, -1.5
        {0.00390625f, -128, -1},  // r -64, -0.5
        {0.00390625f, -640, -3},  // r -320, -2.5
        {0.00390625f, 384, 2},    // r 192, 1.5
        {0.00390625f, 128, 1},    // r 64, 0.5
        {0.00390625f, -383, -1},  // r -191, -1.49
        {0.00390625f, -127, 0},   // r -63, -0.49
        {0.00390625f, -200, -1},  // r -100, -0.78
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, q(c.acc, quantized(c.real))) << c.acc << " at " << c.real;
    }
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
        if (!testsupport::cpuLevelRunsHere(e.avx2 ? CpuLevel::Avx2Fma : CpuLevel::Sse41)) continue;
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
        const bool avx2 = e.first == x86::kInt8BlockAvx2;
        if (!testsupport::cpuLevelRunsHere(avx2 ? CpuLevel::Avx2Fma : CpuLevel::Sse41)) continue;
        x86::packGemvWeights(B.data(), K, N, e.first, packed.data());
        std::vector<int8_t> y(N, 99);
        x86::Int8GemvArgs args{a.data(), packed.data(), nullptr, y.data(), K, N, r.m, r.e};
        e.second(args);
        for (int t = 0; t < N; ++t) EXPECT_EQ(q(wrapped, r), y[t]);
    }
}

// --- routing tables ---------------------------------------------------------------------------

TEST(GemmRouting, DriverPaths) {
    using P = simd::GemvPath;
    EXPECT_EQ(P::RowDotInput, simd::chooseGemvPath(5, 1, false, false));
    EXPECT_EQ(P::RowDotInput, simd::chooseGemvPath(1, 1, false, true));
    EXPECT_EQ(P::ColAxpy, simd::chooseGemvPath(1, 1, true, false));
    EXPECT_EQ(P::ColAxpy, simd::chooseGemvPath(1, 3, false, false));
    EXPECT_EQ(P::RowDotWeights, simd::chooseGemvPath(1, 3, false, true));
    EXPECT_EQ(P::Unsupported, simd::chooseGemvPath(2, 3, false, false));
    EXPECT_EQ(P::Unsupported, simd::chooseGemvPath(5, 1, true, false));
}

TEST(GemmRouting, QuantisedAndFloatRoutes) {
    using R = x86::GemmRoute;
    auto route = [](int quantized, int M, int K, int N, bool tA, bool tB, bool avx2, bool sse41) {
        return x86::chooseGemmRoute(quantized, M, K, N, tA, tB, avx2, sse41);
    };
    EXPECT_EQ(R::Float, route(0, 1, 576, 3, false, false, true, true));
    EXPECT_EQ(R::Float, route(0, 2, 576, 3, false, false, false, false));
    EXPECT_EQ(R::Refuse, route(2, 1, 64, 8, false, false, true, true));
    EXPECT_EQ(R::Int8Avx2, route(1, 1, 64, 4, false, false, true, true));
    EXPECT_EQ(R::Refuse, route(1, 1, 48, 8, false, false, true, true)) << "no SSE4.1 attempt";
    EXPECT_EQ(R::Int8Sse41, route(1, 1, 48, 8, false, false, false, true));
    EXPECT_EQ(R::Refuse, route(1, 1, 40, 8, false, false, false, true));
    EXPECT_EQ(R::Refuse, route(1, 1, 64, 3, false, false, true, true));
    EXPECT_EQ(R::Refuse, route(1, 2, 64, 8, false, false, true, true));
    EXPECT_EQ(R::Refuse, route(1, 1, 64, 8, true, false, true, true));
    EXPECT_EQ(R::Refuse, route(1, 1, 64, 8, false, true, false, true));
    EXPECT_EQ(R::Refuse, route(1, 1, 64, 8, false, false, false, false));
}

TEST(GemmRouting, FastPathLimits) {
    EXPECT_TRUE(x86::fastPathAccepts(1, 64, 40, false, false, true));
    EXPECT_TRUE(x86::fastPathAccepts(1, 16, 4, false, false, true));
    EXPECT_FALSE(x86::fastPathAccepts(1, 64, 40, false, false, false));
    EXPECT_FALSE(x86::fastPathAccepts(1, 576, 3, false, false, true)) << "the model's MatMul";
    EXPECT_FALSE(x86::fastPathAccepts(1, 40, 8, false, false, true));
    EXPECT_FALSE(x86::fastPathAccepts(2, 64, 8, false, false, true));
    EXPECT_FALSE(x86::fastPathAccepts(1, 64, 8, true, false, true));
    EXPECT_FALSE(x86::fastPathAccepts(1, 64, 8, false, true, true));
}

// --- float layers -----------------------------------------------------------------------------

bool fusedLevel(CpuLevel l) { return l == CpuLevel::Avx2Fma; }
bool fastLevel(CpuLevel l) { return l == CpuLevel::AvxFma || l == CpuLevel::Avx2Fma; }

// Puts the output's `count` elements at the end of `guard`, so that a write past them faults.
// A one-row product's output is 1 x 1 x count x 1 or 1 x 1 x 1 x count, one element order in
// either layout: the tensor is marked plain, and the forward's plain request returns the guarded
// buffer itself instead of converting into a new one.
template <class T>
T* guardOutput(Tensor& y, T*& slot, bool& notOwned, GuardedBuffer& guard) {
    if (slot && !notOwned) alignedFree(slot);
    slot = guard.as<T>();
    notOwned = true;
    y.layoutId = LayoutNhwc;
    y.count = 0;
    return slot;
}

// A matrix layer wired to an input "a", an output "y", weights "B" and optionally a bias "bias".
struct MatrixLayer {
    layertest::RecordStore records;
    TensorMap blobs, weights;
    std::vector<float> bValues, biasValues;
    std::unique_ptr<simd::Gemm> layer;
    x86::RunEnv env;

    // A: aW x aC in LayoutNhwc; B: (1, bH, bW, 1) in LayoutNchw (bH rows, bW columns).
    MatrixLayer(bool x86Class, int aW, int aC, int bH, int bW, bool withBias, bool transB = false) {
        Tensor& b = weights["B"];
        b.setName("B");
        b.n = 1;
        b.h = bH;
        b.w = bW;
        b.c = 1;
        b.layoutId = LayoutNchw;
        bValues = randomFloats(size_t(bH) * bW, 41u + bH + bW);
        std::memcpy(b.data(LayoutNchw), bValues.data(), bValues.size() * sizeof(float));
        std::vector<std::string> names = {"B"};
        const int outputs = transB ? bH : bW;
        if (withBias) {
            Tensor& bias = weights["bias"];
            bias.setName("bias");
            bias.n = bias.h = bias.w = 1;
            bias.c = outputs == 1 ? aW : outputs;
            biasValues = randomFloats(size_t(bias.c), 43u);
            std::memcpy(bias.data(LayoutNhwc), biasValues.data(), biasValues.size() * sizeof(float));
            names.push_back("bias");
        }
        const auto record = records.make("mm", x86Class ? "MatMul" : "Gemm", {"a", "y"}, names,
                                         {0, transB ? 1 : 0});
        if (x86Class) {
            layer.reset(new x86::Gemm(&record, &blobs, &weights));
        } else {
            layer.reset(new simd::Gemm(&record, &blobs, &weights));
        }
        Tensor& a = blobs["a"];
        a.n = a.h = 1;
        a.w = aW;
        a.c = aC;
    }
    // A as one row of K values in LayoutNchw: 1 x 1 x K x channels (the view reads channel 0).
    std::vector<float> setNchwRow(int K, int channels, unsigned seed) {
        Tensor& a = blobs["a"];
        a.n = a.h = 1;
        a.w = K;
        a.c = channels;
        a.layoutId = LayoutNchw;
        auto v = randomFloats(size_t(K) * channels, seed);
        std::memcpy(a.data(LayoutNchw), v.data(), v.size() * sizeof(float));
        return v;
    }
    std::vector<float> setInput(unsigned seed) {
        Tensor& a = blobs["a"];
        auto v = randomFloats(size_t(a.w) * a.c, seed);
        std::memcpy(a.data(LayoutNhwc), v.data(), v.size() * sizeof(float));
        return v;
    }
    const float* bias() const { return biasValues.empty() ? nullptr : biasValues.data(); }
    // Runs forward with the output pre-filled with NaN; returns the output's first n floats.
    std::vector<float> run(int n, bool* result) {
        float* y = blobs["y"].data(LayoutNhwc);
        for (int q = 0; q < n; ++q) y[q] = NAN;
        *result = layer->forward(&env);
        return std::vector<float>(y, y + n);
    }
};

// The embedded model's "MatMul": 576 inputs, 3 outputs, no bias. N < 4 keeps it off the fast
// path; its three outputs all take the one-at-a-time path, the same at every level.
TEST(GemmLayer, ModelMatMulAtEveryLevel) {
    MatrixLayer m(true, 1, 576, 576, 3, false);
    ASSERT_TRUE(m.layer->prepare(&m.env));
    EXPECT_EQ(3, m.blobs["y"].c);
    const auto x = m.setInput(3);
    const auto want = refColAxpy(m.bValues, x, nullptr, 3, 576, false);
    for (auto level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        SCOPED_TRACE(testsupport::cpuLevelName(level));
        bool ok = false;
        expectSame(want, m.run(3, &ok));
        EXPECT_TRUE(ok);
    }
}

struct FloatCase {
    const char* name;
    int N, K;
    bool withBias;
};

class MatMulFloatTest : public ::testing::TestWithParam<FloatCase> {};

// The x86 layer takes the fast path where AVX with FMA exists and the simd drivers elsewhere;
// running the levels in turn also shows that the packed copy never reaches the drivers, which
// read the weight tensor as the plain matrix it still is.
TEST_P(MatMulFloatTest, EachLevelTakesItsKernelAndTheWeightTensorStaysPlain) {
    const FloatCase& c = GetParam();
    MatrixLayer m(true, 1, c.K, c.K, c.N, c.withBias);
    ASSERT_TRUE(m.layer->prepare(&m.env));
    const auto x = m.setInput(7);
    const Tensor& b = m.weights["B"];
    const float* plain = b.floatData;
    const std::vector<CpuLevel> order = {CpuLevel::Avx2Fma, CpuLevel::Sse2, CpuLevel::AvxFma,
                                         CpuLevel::OsOff, CpuLevel::Avx, CpuLevel::Sse41,
                                         CpuLevel::Avx2Fma};
    for (auto level : order) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        SCOPED_TRACE(testsupport::cpuLevelName(level));
        const bool fast = fastLevel(level) && c.K % 16 == 0 && c.N >= 4;
        const auto want = fast ? refFast(m.bValues, x, m.bias(), c.N, c.K)
                               : refColAxpy(m.bValues, x, m.bias(), c.N, c.K, fusedLevel(level));
        bool ok = false;
        expectSame(want, m.run(c.N, &ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(plain, b.floatData);
        EXPECT_EQ(1, b.n);
        EXPECT_EQ(c.K, b.h);
        EXPECT_EQ(c.N, b.w);
        EXPECT_EQ(1, b.c);
        EXPECT_EQ(LayoutNchw, b.layoutId);
        EXPECT_EQ(0, std::memcmp(m.bValues.data(), b.floatData, m.bValues.size() * sizeof(float)));
    }
    EXPECT_EQ(testsupport::cpuLevelRunsHere(CpuLevel::AvxFma) && c.K % 16 == 0 && c.N >= 4,
              static_cast<x86::Gemm*>(m.layer.get())->weightsPacked);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MatMulFloatTest,
                         ::testing::Values(FloatCase{"N40K64", 40, 64, true},
                                           FloatCase{"N6K64", 6, 64, true},
                                           FloatCase{"N4K16", 4, 16, false},
                                           FloatCase{"N20K48Bias", 20, 48, true},
                                           FloatCase{"N20K40", 20, 40, false},
                                           FloatCase{"N33K576", 33, 576, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The simd "Gemm" class: the drivers alone, 256-bit only with AVX2 and FMA.
TEST(GemmLayer, SimdDriversAtEveryLevel) {
    MatrixLayer m(false, 1, 64, 64, 40, true);
    ASSERT_TRUE(m.layer->prepare(&m.env));
    const auto x = m.setInput(9);
    for (auto level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        SCOPED_TRACE(testsupport::cpuLevelName(level));
        bool ok = false;
        expectSame(refColAxpy(m.bValues, x, m.bias(), 40, 64, fusedLevel(level)), m.run(40, &ok));
        EXPECT_TRUE(ok);
    }
}

// transB with B stored N x K: each output is a row of B dotted with A.
TEST(GemmLayer, TransposedWeightsDotTheirRows) {
    MatrixLayer m(true, 1, 13, 5, 13, true, /*transB=*/true);
    ASSERT_TRUE(m.layer->prepare(&m.env));
    EXPECT_EQ(5, m.blobs["y"].c);
    const auto x = m.setInput(11);
    for (auto level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        bool ok = false;
        expectSame(refRowDot(m.bValues, x, m.bias(), 5, 13, fusedLevel(level)), m.run(5, &ok));
        EXPECT_TRUE(ok);
    }
}

// N = 1 without transA and A of five rows: five outputs, each a row of A dotted with B.
TEST(GemmLayer, SingleColumnWeightsDotEachInputRow) {
    MatrixLayer m(true, 5, 21, 21, 1, true);
    ASSERT_TRUE(m.layer->prepare(&m.env));
    EXPECT_EQ(5, m.blobs["y"].c);
    const auto a = m.setInput(13);
    for (auto level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        bool ok = false;
        expectSame(refRowDot(a, m.bValues, m.bias(), 5, 21, fusedLevel(level)), m.run(5, &ok));
        EXPECT_TRUE(ok);
    }
}

// Two input rows and N = 3: refused at every level, the output keeps its content.
TEST(GemmLayer, TwoInputRowsAreRefused) {
    MatrixLayer m(true, 2, 16, 16, 3, false);
    m.setInput(17);
    Tensor& y = m.blobs["y"];
    y.n = y.h = y.w = 1;
    y.c = 3;
    float* out = y.data(LayoutNhwc);
    for (auto level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        for (int q = 0; q < 3; ++q) out[q] = 5.0f + q;
        EXPECT_FALSE(m.layer->forward(&m.env));
        for (int q = 0; q < 3; ++q) EXPECT_EQ(5.0f + q, out[q]);
    }
}

// A first input in LayoutNchw holding one row of K values: reshape sees one row, but fetching
// the input converts it to the plain order, whose view reads K rows of one value. Every path
// computes the one row reshape gave, on the first run and on the next one (the input then plain),
// into an output that ends at an inaccessible page. Input rows of more than one channel are
// spread by the conversion, so every path refuses them and leaves the output as it was.
struct NchwRowCase {
    const char* name;
    bool x86Class;
    int N, K, channels;
    bool withBias;
};

class GemmNchwRowTest : public ::testing::TestWithParam<NchwRowCase> {};

TEST_P(GemmNchwRowTest, EveryPathKeepsTheShapeReshapeGave) {
    const NchwRowCase& c = GetParam();
    for (auto level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        SCOPED_TRACE(testsupport::cpuLevelName(level));
        MatrixLayer m(c.x86Class, 1, c.K, c.K, c.N, c.withBias);
        const auto a = m.setNchwRow(c.K, c.channels, 19);
        ASSERT_TRUE(m.layer->prepare(&m.env));
        Tensor& yt = m.blobs["y"];
        ASSERT_EQ(c.N, yt.n * yt.h * yt.w * yt.c);
        GuardedBuffer guard(sizeof(float) * c.N);
        float* y = guardOutput(yt, yt.floatData, yt.notOwned[Float32], guard);
        const bool computed = c.channels == 1;
        const bool fast = c.x86Class && fastLevel(level) && c.K % 16 == 0 && c.N >= 4;
        std::vector<float> want;
        if (!computed) {
            want.assign(c.N, 3.0f);
        } else if (c.N == 1) {
            want = refRowDot(a, m.bValues, m.bias(), 1, c.K, fusedLevel(level));
        } else if (fast) {
            want = refFast(m.bValues, a, m.bias(), c.N, c.K);
        } else {
            want = refColAxpy(m.bValues, a, m.bias(), c.N, c.K, fusedLevel(level));
        }
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "first run" : "second run");
            std::fill(y, y + c.N, computed ? NAN : 3.0f);
            EXPECT_EQ(computed, m.layer->forward(&m.env));
            expectSame(want, y);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GemmNchwRowTest,
    ::testing::Values(NchwRowCase{"GemmN1K37", false, 1, 37, 1, true},
                      NchwRowCase{"MatMulN1K64", true, 1, 64, 1, true},
                      NchwRowCase{"MatMulN8K64", true, 8, 64, 1, true},
                      NchwRowCase{"MatMulN20K40", true, 20, 40, 1, false},
                      NchwRowCase{"GemmN1TwoChannels", false, 1, 16, 2, true},
                      NchwRowCase{"MatMulN8TwoChannels", true, 8, 64, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- int8 layers ------------------------------------------------------------------------------

struct Int8Layer {
    layertest::RecordStore records;
    TensorMap blobs, weights;
    std::vector<int8_t> a, B;
    std::vector<int32_t> bias;
    float s1 = 0.02f, s2 = 0.5f, s3 = 0.037f;
    std::unique_ptr<x86::Gemm> layer;
    x86::RunEnv env;
    int K, N;

    // The input is 1 x 1 x 1 x K in LayoutNhwc, or with `nchwRow` 1 x 1 x K x 1 in LayoutNchw.
    Int8Layer(int K_, int N_, bool withBias, bool nchwRow = false) : K(K_), N(N_) {
        std::mt19937 rng(K * 7 + N);
        std::uniform_int_distribution<int> bytes(-128, 127);
        a.resize(K);
        B.resize(size_t(K) * N);
        for (auto& v : a) v = int8_t(bytes(rng));
        for (auto& v : B) v = int8_t(bytes(rng));
        std::vector<std::string> names;
        const float scales[3] = {s1, s2, s3};
        for (int i = 0; i < 3; ++i) {
            const std::string name = "s" + std::to_string(i + 1);
            Tensor& s = weights[name];
            s.setName(name);
            s.n = s.h = s.w = s.c = 1;
            s.data(LayoutNhwc)[0] = scales[i];
            names.push_back(name);
        }
        Tensor& b = weights["B"];
        b.setName("B");
        b.attachInt8(1, K, N, 1, LayoutNchw, B.data());
        names.push_back("B");
        if (withBias) {
            std::uniform_int_distribution<int32_t> biases(-30000, 30000);
            bias.resize(N);
            for (auto& v : bias) v = biases(rng);
            Tensor& t = weights["bias"];
            t.setName("bias");
            t.n = t.h = t.w = 1;
            t.c = N;
            t.int32Data = bias.data();
            t.notOwned[Int32] = true;
            names.push_back("bias");
        }
        const auto record = records.make("q", "MatMul", {"a", "y"}, names);
        layer.reset(new x86::Gemm(&record, &blobs, &weights));
        Tensor& in = blobs["a"];
        in.n = in.h = 1;
        in.w = nchwRow ? K : 1;
        in.c = nchwRow ? 1 : K;
        in.layoutId = nchwRow ? LayoutNchw : LayoutNhwc;
        std::memcpy(in.dataInt8(in.layoutId), a.data(), a.size());
    }
    std::vector<int8_t> reference() const {
        int32_t m = 0, e = 0;
        x86::quantizeMultiplier((s3 * s1) / s2, &m, &e);
        std::vector<int8_t> y(N);
        for (int t = 0; t < N; ++t) {
            int64_t sum = bias.empty() ? 0 : bias[t];
            for (int k = 0; k < K; ++k) sum += int64_t(a[k]) * B[size_t(k) * N + t];
            y[t] = x86::requantize(int32_t(sum), m, e);
        }
        return y;
    }
    std::vector<int8_t> run(bool* result) {
        int8_t* y = blobs["y"].dataInt8(LayoutNhwc);
        std::memset(y, 0x55, N);
        *result = layer->forward(&env);
        return std::vector<int8_t>(y, y + N);
    }
};

struct Int8Case {
    const char* name;
    int K, N;
    bool withBias;
};

class MatMulInt8Test : public ::testing::TestWithParam<Int8Case> {};

// AVX2 where it exists (K a multiple of 32), SSE4.1 otherwise (K a multiple of 16), refused
// without SSE4.1 or outside the limits; the levels in turn also repack when a kernel needs
// another block size, and the weight tensor keeps its plain bytes and dims.
TEST_P(MatMulInt8Test, BitExactAtEveryLevel) {
    const Int8Case& c = GetParam();
    Int8Layer m(c.K, c.N, c.withBias);
    ASSERT_TRUE(m.layer->prepare(&m.env));
    EXPECT_EQ(1, m.layer->quantized);
    const auto want = m.reference();
    const std::vector<CpuLevel> order = {CpuLevel::Avx2Fma, CpuLevel::Sse41, CpuLevel::Sse2,
                                         CpuLevel::OsOff, CpuLevel::Avx,  CpuLevel::AvxFma,
                                         CpuLevel::Avx2Fma};
    const Tensor& b = m.weights["B"];
    for (auto level : order) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        SCOPED_TRACE(testsupport::cpuLevelName(level));
        const bool avx2 = level == CpuLevel::Avx2Fma;
        const bool expectRun = avx2 ? c.K % 32 == 0 : (level != CpuLevel::Sse2 && c.K % 16 == 0);
        bool ok = false;
        const auto got = m.run(&ok);
        EXPECT_EQ(expectRun, ok);
        for (int t = 0; t < c.N; ++t) {
            ASSERT_EQ(expectRun ? want[t] : int8_t(0x55), got[t]) << "output " << t;
        }
        EXPECT_EQ(m.B.data(), b.int8Data);
        EXPECT_EQ(c.K, b.h);
        EXPECT_EQ(c.N, b.w);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MatMulInt8Test,
                         ::testing::Values(Int8Case{"K64N6Bias", 64, 6, true},
                                           Int8Case{"K32N4", 32, 4, false},
                                           Int8Case{"K48N8", 48, 8, true},
                                           Int8Case{"K576N9Bias", 576, 9, true},
                                           Int8Case{"K40N8", 40, 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The int8 paths on one input row of K bytes in LayoutNchw: the K reshape saw, on the first run
// (which converts the input to the plain order) and the next, into a guarded output.
TEST(MatMulInt8, OneNchwInputRowKeepsTheShapeReshapeGave) {
    const int K = 64, N = 6;
    for (auto level : testsupport::allCpuLevels()) {
        if (!testsupport::cpuLevelRunsHere(level)) continue;
        testsupport::ForcedCpu forced(level);
        SCOPED_TRACE(testsupport::cpuLevelName(level));
        Int8Layer m(K, N, true, /*nchwRow=*/true);
        ASSERT_TRUE(m.layer->prepare(&m.env));
        Tensor& yt = m.blobs["y"];
        GuardedBuffer guard(N);
        guardOutput(yt, yt.int8Data, yt.notOwned[Int8], guard);
        const auto want = m.reference();
        const bool expectRun = level != CpuLevel::Sse2;
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "first run" : "second run");
            bool ok = !expectRun;
            const auto got = m.run(&ok);
            EXPECT_EQ(expectRun, ok);
            EXPECT_EQ(expectRun ? want : std::vector<int8_t>(N, 0x55), got);
        }
    }
}

TEST(MatMulInt8, RequantisationIsFixedByTheFirstCall) {
    if (!testsupport::cpuLevelRunsHere(CpuLevel::Sse41)) GTEST_SKIP() << "processor without SSE4.1";
    testsupport::ForcedCpu forced(CpuLevel::Sse41);
    Int8Layer m(64, 4, false);
    ASSERT_TRUE(m.layer->prepare(&m.env));
    const auto want = m.reference();
    bool ok = false;
    EXPECT_EQ(want, m.run(&ok));
    EXPECT_TRUE(ok);
    const int32_t mult = m.layer->requantMultiplier, shift = m.layer->requantShift;
    m.weights["s2"].floatData[0] = 100.0f;
    auto again = m.run(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(want, again);
    EXPECT_EQ(mult, m.layer->requantMultiplier);
    EXPECT_EQ(shift, m.layer->requantShift);
}

TEST(MatMulInt8, ModeTwoIsRefused) {
    Int8Layer m(64, 8, true);
    ASSERT_TRUE(m.layer->prepare(&m.env));
    m.layer->quantized = 2;
    bool ok = true;
    const auto got = m.run(&ok);
    EXPECT_FALSE(ok);
    for (int8_t v : got) EXPECT_EQ(int8_t(0x55), v);
}

}  // namespace
