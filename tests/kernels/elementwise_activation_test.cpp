// The activation layers (simd and x86 levels) against scalar references that follow each
// kernel's own operation order: exact at every forced processor level, every kind, every tail.
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include <emmintrin.h>
#include <gtest/gtest.h>

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_activation.h"
#include "engine/impl_x86/x86_activation_kernels.h"
#include "engine/simd/activation.h"
#include "tests/kernels/elementwise_support.h"

namespace {

using namespace elementwise_test;
using testsupport::CpuLevel;
using VexaMobile::Tensor;
using VexaMobile::TensorMap;

// The kernel set a forward takes.
enum class Set { Sse, Avx2, X86Sse, X86Avx, X86Avx2 };

// The clamp bounds keep the rounded exponent n within -127 to 127, the range pow2 can encode.
// kLog2e is 1/ln 2, which turns the argument into a count of doublings.
constexpr float kHi = 88.3762589f, kLo = -88.3762589f, kLog2e = 1.44269502f;
// kC1 + kC2 is ln 2 split in two. kC1 is exactly 355/512, so n * kC1 has no rounding error for the
// n used here, and the small kC2 supplies the missing digits afterwards. kNegLn2 is the unsplit
// value for the fused form, which rounds only once.
constexpr float kC1 = 0.693359375f, kC2 = -2.12194442e-4f, kNegLn2 = -0.693147182f;
// Highest power first, as the Horner loops read them: close to 1/5040, 1/720, 1/120, 1/24 and 1/6,
// then 1/2. The terms r and 1 are added by the callers.
constexpr float kP[6] = {1.98756912e-4f, 1.39819994e-3f, 8.33345205e-3f,
                         4.16657962e-2f, 1.66666657e-1f, 0.5f};

// Builds 2^n by writing n + 127 into the exponent field: n = 3 gives 130 << 23, which is 8.0f. n
// must be a whole number; -127 leaves all bits clear and gives +0, so results that small flush to
// zero instead of becoming denormal.
float pow2(float n) {
    const uint32_t bits = uint32_t(int32_t(n) + 127) << 23;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The operand order decides what NaN becomes: v < kHi is false for NaN, so it turns into kHi and
// the exponential returns a large finite number. std::min(v, kHi) would let the NaN through and
// break the match with the kernels.
float clampExpArg(float v) {
    v = v < kHi ? v : kHi;  // the vector min and max: a < b ? a : b, a > b ? a : b
    return v > kLo ? v : kLo;
}

// The Cephes exponential, three variants, in the order of operations the kernels use.
float expTwoPart(float v, bool floorByRounding) {
    // The clamp has to come first: it removes NaN and infinities, for which the int32_t conversion
    // below is undefined.
    v = clampExpArg(v);
    const float fx = v * kLog2e + 0.5f;
    float n;
    // Both branches compute floor(fx), that is v / ln 2 rounded to nearest. Truncation goes toward
    // zero, so negative values need the correction: fx = -1.3 truncates to -1, which is above fx,
    // and becomes -2.
    if (floorByRounding) {
        n = std::floor(fx);
    } else {
        const float t = float(int32_t(fx));
        n = t > fx ? t - 1.0f : t;
    }
    // Reduces v to r, at most about ln 2 / 2 in size. For v = 1: fx is 1.94, n is 1, r is 0.30685,
    // e comes to about 1.35914, and doubling it gives 2.71828. Merging the two subtractions would
    // change the low bits.
    float r = v - n * kC1;
    r = r - n * kC2;
    const float z = r * r;
    float q = kP[0];
    for (int i = 1; i < 6; ++i) q = q * r + kP[i];
    const float e = (q * z + r) + 1.0f;
    return e * pow2(n);
}
float expSse(float v) { return expTwoPart(v, false); }
float expAvx(float v) { return expTwoPart(v, true); }
// Same reduction as expTwoPart, but n comes from rounding to nearest, ties to even in the default
// rounding mode, and one fused step subtracts n * ln 2. The last two fused steps add the terms r
// and 1, so the polynomial is a single Horner chain.
float expAvx2(float v) {
    v = clampExpArg(v);
    const float n = std::nearbyint(v * kLog2e);
    const float r = std::fma(n, kNegLn2, v);
    float e = kP[0];
    for (int i = 1; i < 6; ++i) e = std::fma(e, r, kP[i]);
    e = std::fma(e, r, 1.0f);
    e = std::fma(e, r, 1.0f);
    return e * pow2(n);
}

// The bits of this estimate belong to the processor and follow no portable formula, so the
// reference runs the instruction itself. Its relative error can reach 1.5 * 2^-12, far more than
// that of a division.
float rcpEstimate(float d) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d))); }

// The sets whose vector steps use fused multiply-add, which rounds once where a separate product
// and sum round twice.
bool fused(Set s) { return s == Set::Avx2 || s == Set::X86Avx2; }
// Sse and X86Sse share the truncating form; X86Avx has the floor but no fused steps.
float expOf(Set s, float v) {
    if (s == Set::X86Avx) return expAvx(v);
    return fused(s) ? expAvx2(v) : expSse(v);
}

// Elements covered by whole vector steps (the rest goes one by one).
int64_t vectorEnd(Set s, int kind, int64_t n) {
    // These kinds advance by four registers at a time and leave a longer remainder: with n = 30,
    // Sse covers 16 elements for kind 1 but 28 for kind 4.
    const bool wide = kind == 1 || kind == 8 || kind == 9;
    switch (s) {
    case Set::Sse: return n / (wide ? 16 : 4) * (wide ? 16 : 4);
    case Set::Avx2: return n / (wide ? 32 : 8) * (wide ? 32 : 8);
    case Set::X86Sse: return n / 4 * 4;
    case Set::X86Avx: return n / 8 * 8;
    // Blocks of 16, then one more step of 8 if it fits: n = 27 gives 16 + 8 = 24, leaving three
    // single elements.
    case Set::X86Avx2: return n / 16 * 16 + (n % 16 >= 8 ? 8 : 0);
    }
    return 0;
}

// One expected output. vec tells whether x sits in a whole vector step, because some kinds use
// another formula in the remainder. The comparisons are spelled out since they settle NaN: pos and
// neg both become 0 for it, so kinds 1 and 6 return 0 there.
float refOne(int kind, float x, float param, bool vec, Set s) {
    const float pos = x > 0.0f ? x : 0.0f;
    const float neg = x < 0.0f ? x : 0.0f;
    switch (kind) {
    case 1: return pos;
    case 2: {
        // The cap is applied before the floor at 0. NaN fails x < param and becomes param, so a
        // cap of 6 gives 6; a cap of -1 gives 0 for any input, as the floor comes last.
        const float m = x < param ? x : param;
        return m > 0.0f ? m : 0.0f;
    }
    case 4: return std::tanh(x);
    // The vector part takes the reciprocal estimate and the remainder divides exactly, so the same
    // x may give slightly different results depending on its position in the tensor.
    case 5: return vec ? rcpEstimate(1.0f + expOf(s, 0.0f - x)) : 1.0f / (1.0f + std::exp(-x));
    case 6: return vec && fused(s) ? std::fma(param, neg, pos) : param * neg + pos;
    case 7: return vec ? rcpEstimate(1.0f + expOf(s, 0.0f - x)) * x : x / (1.0f + std::exp(-x));
    case 8:
    case 9: {
        // Slope 0.2 and offset 0.5 are fixed and param is ignored: x = 1 gives 0.7. NaN fails t <
        // 1 and becomes 1, so kind 8 returns 1 for it, while kind 9 multiplies by x again and
        // returns NaN.
        float t = vec && fused(s) ? std::fma(x, 0.2f, 0.5f) : x * 0.2f + 0.5f;
        t = t < 1.0f ? t : 1.0f;
        t = t > 0.0f ? t : 0.0f;
        return kind == 8 ? t : x * t;
    }
    // Kinds without a formula here are expected to copy their input unchanged.
    default: return x;
    }
}

std::vector<float> reference(int kind, float param, const std::vector<float>& x, Set s) {
    std::vector<float> y(x.size());
    const int64_t vend = vectorEnd(s, kind, int64_t(x.size()));
    for (size_t i = 0; i < x.size(); ++i) y[i] = refOne(kind, x[i], param, int64_t(i) < vend, s);
    return y;
}

// The x86 layer is expected to use its own sets for kinds 5 and 7 and the simd sets otherwise. A
// level with AVX but not AVX2 and FMA therefore changes results only for those two kinds;
// elsewhere it still means Sse.
Set setFor(CpuLevel level, bool x86, int kind) {
    if (x86 && (kind == 5 || kind == 7)) {
        if (avx2FmaLevel(level)) return Set::X86Avx2;
        return avxLevel(level) ? Set::X86Avx : Set::X86Sse;
    }
    return avx2FmaLevel(level) ? Set::Avx2 : Set::Sse;
}

// Inputs with NaN, infinities, values beyond the exponential's clamp and zeros of both signs
// among ordinary values, in the vector part and in the remainder alike.
std::vector<float> activationInputs(int n, uint32_t seed) {
    std::vector<float> v = randomValues(size_t(n), seed, -9.0f, 9.0f);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              100.0f, -100.0f, 88.5f, -88.5f, 0.0f, -0.0f, 1e-30f, 6.0f, 2.5f};
    // Specials land at 3, 10, 17 and so on. The stride 7 shares no factor with 4 or 8, so they
    // move through the lanes of a register. A full cycle of the twelve needs 84 elements, and
    // lengths below 4 contain none.
    for (int i = 3, k = 0; i < n; i += 7, ++k) v[size_t(i)] = specials[k % 12];
    return v;
}

struct Kind {
    int kind;
    float param;
};
// param matters for kinds 2 and 6 alone; the 0.3 given to 8 and 9 must have no effect. 0, 10 and
// -1 have no formula and must copy. Kind 3 is absent because it needs a slope tensor and has its
// own test.
const Kind kKinds[] = {{1, 0}, {2, 6.0f}, {2, -1.0f}, {4, 0}, {5, 0}, {6, 0.1f}, {6, -2.0f},
                       {7, 0}, {8, 0.3f}, {9, 0.3f}, {0, 0}, {10, 0}, {-1, 0}};

// The layer receives the addresses of both maps, so the tests declare the maps before it and they
// outlive it.
std::unique_ptr<VexaMobile::simd::Activation> makeActivation(bool x86, const Record& r,
                                                            TensorMap& blobs, TensorMap& weights) {
    if (x86) return std::make_unique<VexaMobile::x86::Activation>(r.get(), &blobs, &weights);
    return std::make_unique<VexaMobile::simd::Activation>(r.get(), &blobs, &weights);
}

class ElementwiseActivation : public ::testing::TestWithParam<std::tuple<CpuLevel, bool>> {};

TEST_P(ElementwiseActivation, EveryKindAndLengthMatchesReference) {
    const CpuLevel level = std::get<0>(GetParam());
    const bool x86 = std::get<1>(GetParam());
    TestEnv env;
    for (const Kind& k : kKinds) {
        for (int n : testLengths()) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "kind " << k.kind << " param " << k.param
                                                  << " n " << n << (inPlace ? " in place" : ""));
                TensorMap blobs, weights;
                Record r("Activation", {"in", inPlace ? "in" : "out"});
                r.param(0, k.kind).paramFloat(16, k.param);
                auto layer = makeActivation(x86, r, blobs, weights);
                const std::vector<float> x = activationInputs(n, uint32_t(n * 31 + k.kind + 7));
                setTensor(blobs["in"], 1, 1, n, 1, x);
                ASSERT_TRUE(layer->reshape());
                // reshape has sized the output by now. Filling it with NaN exposes elements that
                // the kernel fails to write; in place the same fill would destroy the input.
                if (!inPlace) fillNan(blobs["out"]);
                {
                    testsupport::ForcedCpu forced(level);
                    ASSERT_TRUE(layer->forward(&env));
                }
                const Tensor& out = blobs[inPlace ? "in" : "out"];
                // An empty tensor must still make forward succeed, but there is nothing to
                // compare.
                if (n == 0) continue;
                const std::vector<float> want = reference(k.kind, k.param, x, setFor(level, x86, k.kind));
                const long bad = firstMismatch(out.floatData, want);
                // The streamed message is evaluated only when the assertion fails, so the index -1
                // of a full match is never used.
                ASSERT_EQ(bad, -1) << "x " << x[size_t(bad)] << " got " << out.floatData[bad]
                                   << " want " << want[size_t(bad)];
            }
        }
    }
}

TEST_P(ElementwiseActivation, PReluUsesOneSlopePerChannel) {
    const CpuLevel level = std::get<0>(GetParam());
    const bool x86 = std::get<1>(GetParam());
    TestEnv env;
    // The channel counts 1, 3, 8, 17 and 40 lie below, on and just past multiples of four and
    // eight.
    const int shapes[][3] = {{1, 1, 1}, {2, 3, 3}, {1, 5, 8}, {3, 3, 17}, {1, 1, 40}};
    for (const auto& s : shapes) {
        for (bool inPlace : {false, true}) {
            const int h = s[0], w = s[1], c = s[2];
            SCOPED_TRACE(::testing::Message() << h << "x" << w << "x" << c << (inPlace ? " in place" : ""));
            TensorMap blobs, weights;
            const std::vector<float> slopes = randomValues(size_t(c), uint32_t(c), -2.0f, 2.0f);
            setTensor(weights["slope"], 1, 1, 1, c, slopes);
            Record r("PRelu", {"in", inPlace ? "in" : "out"}, {"slope"});
            r.param(0, 3);
            auto layer = makeActivation(x86, r, blobs, weights);
            const std::vector<float> x = activationInputs(h * w * c, uint32_t(c + 100));
            setTensor(blobs["in"], 1, h, w, c, x);
            ASSERT_TRUE(layer->reshape());
            if (!inPlace) fillNan(blobs["out"]);
            {
                testsupport::ForcedCpu forced(level);
                ASSERT_TRUE(layer->forward(&env));
            }
            std::vector<float> want(x.size());
            // Channels are the innermost dimension, so i % c finds the slope: with three channels,
            // element 7 uses slope 1. NaN is not below 0 and passes through unchanged, unlike in
            // kind 6.
            for (size_t i = 0; i < x.size(); ++i)
                want[i] = x[i] < 0.0f ? x[i] * slopes[i % size_t(c)] : x[i];
            EXPECT_EQ(firstMismatch(blobs[inPlace ? "in" : "out"].floatData, want), -1);
        }
    }
}

// PRelu without slopes or with fewer slopes than channels, and an output smaller than the
// input, are refused: false, and the output keeps its contents.
TEST_P(ElementwiseActivation, UnsafeConfigurationsAreRefused) {
    const CpuLevel level = std::get<0>(GetParam());
    const bool x86 = std::get<1>(GetParam());
    TestEnv env;
    struct Case {
        const char* what;
        int kind;
        int slopeCount;  // -1: no slope tensor named
        int outCount;
    };
    // Each input has 3 * 8 = 24 elements, so outputs of 23 and 20 are too small while 24 fits
    // exactly.
    const Case cases[] = {{"PRelu without slopes", 3, -1, 24},
                          {"PRelu with 7 slopes for 8 channels", 3, 7, 24},
                          {"Relu into a smaller output", 1, 0, 23},
                          {"Sigmoid into a smaller output", 5, 0, 20}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        TensorMap blobs, weights;
        if (cs.slopeCount > 0)
            setTensor(weights["slope"], 1, 1, 1, cs.slopeCount, std::vector<float>(size_t(cs.slopeCount), 0.5f));
        Record r = cs.slopeCount > 0 ? Record("PRelu", {"in", "out"}, {"slope"}) : Record("PRelu", {"in", "out"});
        // Parameter 0 sets the kind, so the last two rows run as kinds 1 and 5 although their
        // record says PRelu.
        r.param(0, cs.kind);
        auto layer = makeActivation(x86, r, blobs, weights);
        setTensor(blobs["in"], 1, 1, 3, 8, std::vector<float>(24, -1.0f));
        // reshape is not called here: it would size the output to fit the input and remove the
        // condition under test. None of the kinds maps the input -1 to 7, so a partial write would
        // show.
        setTensor(blobs["out"], 1, 1, 1, cs.outCount, std::vector<float>(size_t(cs.outCount), 7.0f));
        testsupport::ForcedCpu forced(level);
        EXPECT_FALSE(layer->forward(&env));
        for (float v : contents(blobs["out"])) ASSERT_EQ(v, 7.0f);
    }
}

TEST_P(ElementwiseActivation, InPlaceLayerAppliedByItsProducerIsSkippedOnce) {
    const CpuLevel level = std::get<0>(GetParam());
    const bool x86 = std::get<1>(GetParam());
    TestEnv env;
    for (int kind : {1, 5, 9}) {
        TensorMap blobs, weights;
        Record r("Activation", {"x", "x"});
        r.param(0, kind);
        auto layer = makeActivation(x86, r, blobs, weights);
        setTensor(blobs["x"], 1, 1, 5, 4, std::vector<float>(20, -3.0f));
        // Stands for a producer that has already applied this activation. forward must then return
        // true without touching the data and clear the flag, so that the skip holds for one call.
        layer->fusedByProducer = true;
        testsupport::ForcedCpu forced(level);
        EXPECT_TRUE(layer->forward(&env));
        EXPECT_FALSE(layer->fusedByProducer);
        for (float v : contents(blobs["x"])) ASSERT_EQ(v, -3.0f);
        // The next call computes.
        EXPECT_TRUE(layer->forward(&env));
        // -3 is not a fixed point of any of the three kinds: 1 and 9 give zero and 5 gives about
        // 0.047.
        EXPECT_NE(contents(blobs["x"])[0], -3.0f);
    }
}

TEST_P(ElementwiseActivation, DocumentedValues) {
    const CpuLevel level = std::get<0>(GetParam());
    const bool x86 = std::get<1>(GetParam());
    TestEnv env;
    struct Case {
        int kind;
        float param;
        std::vector<float> x, y;
    };
    // The third row has the two ends of the ramp, -2.5 * 0.2 + 0.5 = 0 and 2.5 * 0.2 + 0.5 = 1.
    // The clamps absorb the tiny difference between fused and separate rounding there, so one
    // expected value serves all levels.
    const Case cases[] = {
        {2, 6.0f, {-1, 3, 7, 10, 2, 6.5f, -0.5f, 8, 1}, {0, 3, 6, 6, 2, 6, 0, 6, 1}},
        {2, -1.0f, {-1, 3, 7, 10, 2}, {0, 0, 0, 0, 0}},
        {8, 5.0f, {-2.5f, 2.5f, 1.0f, std::numeric_limits<float>::quiet_NaN()}, {0, 1, 0.2f + 0.5f, 1}},
        {1, 0, {std::numeric_limits<float>::quiet_NaN(), -1, 2, -0.0f}, {0, 0, 2, 0}},
    };
    for (const Case& cs : cases) {
        for (int copies : {1, 8}) {  // once in the remainder, then mostly in vector steps
            SCOPED_TRACE(::testing::Message() << "kind " << cs.kind << " copies " << copies);
            std::vector<float> x, y;
            for (int i = 0; i < copies; ++i) {
                x.insert(x.end(), cs.x.begin(), cs.x.end());
                y.insert(y.end(), cs.y.begin(), cs.y.end());
            }
            TensorMap blobs, weights;
            Record r("Activation", {"in", "out"});
            r.param(0, cs.kind).paramFloat(16, cs.param);
            auto layer = makeActivation(x86, r, blobs, weights);
            setTensor(blobs["in"], 1, 1, 1, int(x.size()), x);
            layer->reshape();
            fillNan(blobs["out"]);
            testsupport::ForcedCpu forced(level);
            ASSERT_TRUE(layer->forward(&env));
            EXPECT_EQ(firstMismatch(blobs["out"].floatData, y), -1);
        }
    }
}

// The half-precision switch of the run environment takes the 128-bit kernels even with AVX2.
TEST(ElementwiseActivationHalfPrecision, TakesTheSseKernels) {
    // Without AVX2 and FMA the 128-bit kernels would run anyway, and the switch would prove
    // nothing.
    if (!VexaMobile::hasAvx2Fma()) GTEST_SKIP() << "processor without AVX2 and FMA";
    TestEnv env;
    env.halfPrecisionMode = true;
    const int n = 100;
    const std::vector<float> x = activationInputs(n, 77);
    TensorMap blobs, weights;
    Record r("HardSwish", {"in", "out"});
    r.param(0, 9);
    VexaMobile::simd::Activation layer(r.get(), &blobs, &weights);
    setTensor(blobs["in"], 1, 1, n, 1, x);
    layer.reshape();
    fillNan(blobs["out"]);
    testsupport::ForcedCpu forced(CpuLevel::Avx2Fma);
    ASSERT_TRUE(layer.forward(&env));
    // With 100 elements both sets end their vector part at 96, so the position of the remainder
    // cannot tell them apart. What can is the rounding of x * 0.2 + 0.5, fused in Avx2 and
    // separate in Sse.
    EXPECT_EQ(firstMismatch(blobs["out"].floatData, reference(9, 0, x, Set::Sse)), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ElementwiseActivation,
    ::testing::Combine(::testing::ValuesIn(testsupport::allCpuLevels()), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<CpuLevel, bool>>& info) {
        // The suffix keeps the names unique, as GoogleTest requires: each level appears once for
        // each of the two layers.
        return std::string(testsupport::cpuLevelName(std::get<0>(info.param))) +
               (std::get<1>(info.param) ? "_x86" : "_simd");
    });

// The test's own exponentials stay close to the true exponential, so that the references above
// are the intended formula and not a shared mistake.
TEST(ElementwiseActivationReference, CephesVariantsAreAccurate) {
    // The range stays inside the clamp and above the flush to zero: at -87 the exponent n is -126,
    // the lowest that pow2 encodes as a normal number.
    for (float v = -87.0f; v <= 88.0f; v += 0.173f) {
        const double want = std::exp(double(v));
        for (float got : {expSse(v), expAvx(v), expAvx2(v)})
            ASSERT_NEAR(got / want, 1.0, 4e-7) << "v " << v;
    }
    EXPECT_EQ(expSse(-100.0f), 0.0f);  // clamped argument gives n = -127 and 2^n = +0
    EXPECT_EQ(expAvx(-100.0f), 0.0f);
    EXPECT_EQ(expAvx2(-100.0f), 0.0f);
    const float x = 0.7f;
    EXPECT_NEAR(rcpEstimate(1.0f + expSse(-x)), 1.0 / (1.0 + std::exp(-double(x))), 4e-4);
}

// The kernels' vector exponentials, bit for bit against the scalar forms above (the sigmoid
// tests cannot see their low bits through the reciprocal estimate).
TEST(ElementwiseActivationReference, VectorExponentialsMatchTheirFormula) {
    // 4096 is a multiple of four and eight, so no element falls into a remainder, and the range
    // passes the clamp bounds on both sides.
    std::vector<float> v = randomValues(4096, 5, -95.0f, 95.0f);
    const float specials[] = {0.0f, -0.0f, 88.3762589f, -88.3762589f, 88.4f, -88.4f, 1e-20f,
                              0.5f * 0.693359375f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    for (size_t i = 0; i < sizeof(specials) / sizeof(specials[0]); ++i) v[i * 13] = specials[i];
    // Odd multiples of ln 2 / 2 are where n switches to the next integer. At 0.34657 the scaled
    // argument is about 0.5, so the smallest difference in rounding would select another n and
    // another r.
    for (int i = 0; i < 200; ++i) v[1000 + size_t(i)] = (float(i) - 100.0f) * 0.34657359f;  // near k*ln2/2
    struct Variant {
        const char* name;
        bool available;
        void (*kernel)(const float*, float*, int64_t);
        float (*ref)(float);
    };
    // The kernels are called directly, without the layer's dispatch, so the flags must keep AVX
    // instructions off processors that lack them.
    const Variant variants[] = {
        {"sse", true, VexaMobile::simd::expVectorSse, expSse},
        {"avx", VexaMobile::hasAvx(), VexaMobile::x86::exp256Vector, expAvx},
        {"avx2", VexaMobile::hasAvx2Fma(), VexaMobile::simd::expVectorAvx2, expAvx2}};
    for (const Variant& var : variants) {
        if (!var.available) continue;
        SCOPED_TRACE(var.name);
        // An exponential is never negative, so a leftover -1 marks an element the kernel did not
        // write.
        std::vector<float> got(v.size(), -1.0f);
        var.kernel(v.data(), got.data(), int64_t(v.size()));
        std::vector<float> want(v.size());
        for (size_t i = 0; i < v.size(); ++i) want[i] = var.ref(v[i]);
        const long bad = firstMismatch(got.data(), want);
        EXPECT_EQ(bad, -1) << "v " << v[size_t(bad)] << " got " << got[size_t(bad)] << " want "
                           << want[size_t(bad)];
    }
}

}  // namespace
