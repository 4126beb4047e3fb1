// The softmax layer against a scalar reference in the kernel's own order (exact; the same at
// every forced level), the documented values, and the allocation of missing buffers.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/simd/softmax.h"
#include "tests/kernels/elementwise_support.h"

namespace {

using namespace elementwise_test;
using VexaMobile::TensorMap;

// Subtracting the row's maximum keeps every exponent at or below 0, so exp never exceeds 1 and
// cannot overflow. Rows of 2 or 3 take a branch of their own because they round differently from
// longer ones.
std::vector<float> referenceRow(const float* x, int c) {
    std::vector<float> y(static_cast<size_t>(c));
    if (c == 2 || c == 3) {
        float m = x[0] > x[1] ? x[0] : x[1];
        if (c == 3) m = x[2] > m ? x[2] : m;
        std::vector<float> e(static_cast<size_t>(c));
        for (int i = 0; i < c; ++i) e[size_t(i)] = std::exp(x[i] - m);
        // Here the reciprocal is rounded first and then multiplied, which can differ in the last
        // bit from the division used for other lengths. The order of the sum matters for the same
        // reason: e[2] is added last.
        const float r = c == 3 ? 1.0f / ((e[1] + e[0]) + e[2]) : 1.0f / (e[1] + e[0]);
        for (int i = 0; i < c; ++i) y[size_t(i)] = r * e[size_t(i)];
        return y;
    }
    float m = x[0];
    for (int i = 1; i < c; ++i) m = x[i] > m ? x[i] : m;
    float s = 0.0f;
    // Plain left-to-right summation; regrouping the terms could change the last bits and break the
    // exact comparison. For c = 1 this yields exp(0) / 1 = 1.
    for (int i = 0; i < c; ++i) {
        y[size_t(i)] = std::exp(x[i] - m);
        s += y[size_t(i)];
    }
    for (float& v : y) v = v / s;
    return y;
}

// Runs a Softmax over h x w x c at one level and returns the output.
std::vector<float> run(int h, int w, int c, const std::vector<float>& x, testsupport::CpuLevel level,
                       bool inPlace = false) {
    TensorMap blobs, weights;
    // Running in place means naming the same tensor as input and output.
    Record r("Softmax", {"in", inPlace ? "in" : "out"});
    VexaMobile::simd::Softmax layer(r.get(), &blobs, &weights);
    setTensor(blobs["in"], 1, h, w, c, x);
    layer.reshape();
    // Comes after reshape, which gives the output its dims. An element the layer fails to write
    // then stays NaN and mismatches. In place this is skipped, as it would wipe the input.
    if (!inPlace) fillNan(blobs["out"]);
    // Holds the level until the function returns, so it covers forward.
    testsupport::ForcedCpu forced(level);
    TestEnv env;
    EXPECT_TRUE(layer.forward(&env));
    return contents(blobs[inPlace ? "in" : "out"]);
}

TEST(ElementwiseSoftmax, EveryChannelCountMatchesReferenceAtEveryLevel) {
    // Covers the special lengths 2 and 3 and both sides of multiples of 8 and 16, where vector
    // loops hand over to their tails.
    const int channels[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 20, 31, 32, 33, 64, 100};
    const int rows[][2] = {{1, 1}, {1, 3}, {2, 7}};
    for (int c : channels) {
        for (const auto& hw : rows) {
            const int h = hw[0], w = hw[1];
            std::vector<float> x = randomValues(size_t(h * w * c), uint32_t(c), -30.0f, 30.0f);
            // An extreme outlier whose exp underflows to 0 when it shares a row with ordinary
            // values. With c = 1 it is its own maximum and still gives 1. Small shapes have no
            // index 5.
            if (x.size() > 5) x[5] = -1e30f;
            std::vector<float> want;
            for (int p = 0; p < h * w; ++p) {
                const std::vector<float> row = referenceRow(x.data() + p * c, c);
                want.insert(want.end(), row.begin(), row.end());
            }
            for (testsupport::CpuLevel level : testsupport::allCpuLevels()) {
                for (bool inPlace : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << h << "x" << w << "x" << c << " "
                                                      << testsupport::cpuLevelName(level)
                                                      << (inPlace ? " in place" : ""));
                    const std::vector<float> got = run(h, w, c, x, level, inPlace);
                    // Must stop the test on failure, since firstMismatch reads want.size()
                    // elements from got without knowing its length.
                    ASSERT_EQ(got.size(), want.size());
                    EXPECT_EQ(firstMismatch(got.data(), want), -1);
                }
            }
        }
    }
}

TEST(ElementwiseSoftmax, DocumentedValues) {
    const testsupport::CpuLevel level = testsupport::CpuLevel::Avx2Fma;
    // The documented values carry six significant digits.
    auto near6 = [](float got, double want) { EXPECT_NEAR(got, want, want * 5e-6) << want; };
    // Minus the maximum 3 the exponents are -2, -1, 0, giving 0.1353 + 0.3679 + 1 = 1.5032, and
    // 0.1353 / 1.5032 = 0.0900.
    std::vector<float> y = run(1, 1, 3, {1, 2, 3}, level);
    near6(y[0], 0.0900306);
    near6(y[1], 0.244728);
    near6(y[2], 0.665241);
    EXPECT_NEAR(y[0] + y[1] + y[2], 1.0f, 1.2e-7f);
    for (float v : run(1, 1, 3, {4, 4, 4}, level)) EXPECT_FLOAT_EQ(v, 1.0f / 3.0f);
    y = run(1, 1, 2, {0, 10}, level);
    near6(y[0], 4.53979e-05);
    near6(y[1], 0.999955);
    // exp(-200) is 0 in float, so without subtracting the maximum this would be 0 / 0. With it
    // each term is 1 and each result 1 / 5.
    for (float v : run(1, 1, 5, std::vector<float>(5, -200.0f), level)) EXPECT_FLOAT_EQ(v, 0.2f);
    EXPECT_EQ(run(1, 1, 1, {-7.0f}, level), std::vector<float>{1.0f});
}

TEST(ElementwiseSoftmax, MissingBuffersAreAllocatedZeroed) {
    TensorMap blobs, weights;
    Record r("Softmax", {"in", "out"});
    VexaMobile::simd::Softmax layer(r.get(), &blobs, &weights);
    // Only the dims are set; no buffer exists until forward needs one. The 2 x 2 x 4 zeros it must
    // supply make every exp 1, hence 0.25 per channel.
    blobs["in"].n = 1;
    blobs["in"].h = 2;
    blobs["in"].w = 2;
    blobs["in"].c = 4;
    layer.reshape();
    TestEnv env;
    ASSERT_TRUE(layer.forward(&env));
    ASSERT_NE(blobs["in"].floatData, nullptr);
    // The new buffer belongs to the tensor, which is then responsible for freeing it.
    EXPECT_FALSE(blobs["in"].notOwned[0]);
    EXPECT_EQ(contents(blobs["in"]), std::vector<float>(16, 0.0f));
    EXPECT_EQ(contents(blobs["out"]), std::vector<float>(16, 0.25f));
}

// An output too small for the input's rows is refused rather than written past its end.
TEST(ElementwiseSoftmax, OutputSmallerThanTheRowsIsRefused) {
    TensorMap blobs, weights;
    Record r("Softmax", {"in", "out"});
    VexaMobile::simd::Softmax layer(r.get(), &blobs, &weights);
    setTensor(blobs["in"], 1, 1, 4, 3, std::vector<float>(12, 1.0f));
    // Three rows of 3 against the input's four, so 9 floats where 12 are needed. reshape is left
    // out on purpose, because it would set the output's dims from the input.
    setTensor(blobs["out"], 1, 1, 3, 3, std::vector<float>(9, 5.0f));
    TestEnv env;
    EXPECT_FALSE(layer.forward(&env));
    // The refusal has to come before any row is written: all nine values are still 5.
    EXPECT_EQ(contents(blobs["out"]), std::vector<float>(9, 5.0f));
}

}  // namespace
