// The fused-activation epilogue helpers against plain scalar references.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_activation.h"
#include "engine/simd/activation.h"
#include "engine/simd/post_op.h"
#include "tests/kernels/elementwise_support.h"

namespace {

using VexaMobile::simd::PostOp;

// x > 0 ? x : 0 forms; kind 6 with two roundings (fused = false) or one (fused = true).
float refPostOp(const PostOp& op, float x, bool fused) {
    // Written as a comparison so that NaN, which fails it, becomes 0, and -0.0 becomes +0.0. The
    // bit comparison in the tests depends on both.
    const float pos = x > 0.0f ? x : 0.0f;
    const float neg = x < 0.0f ? x : 0.0f;
    switch (op.kind) {
    case 1: return pos;
    // With a negative cap pos is never below it, so the result is the cap for every input: cap -1
    // gives -1 even for x = 5.
    case 2: return pos < op.cap ? pos : op.cap;
    case 6: return fused ? std::fma(op.alpha, neg, pos) : pos + op.alpha * neg;
    // Kinds without an epilogue here, such as 0, 3 and 5 in kOps, pass x through unchanged, NaN
    // included.
    default: return x;
    }
}

// Returns 16 special values followed by 48 generated ones. The total of 64 is what the AVX2 tests
// copy, and it divides into whole groups of four for the SSE test, so shortening the list breaks
// the former.
std::vector<float> sampleValues() {
    std::vector<float> v = {0.0f, -0.0f, 1.0f, -1.0f, 5.999f, 6.0f, 6.5f, -7.25f, 1e30f, -1e30f,
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e-40f, -1e-40f};
    // Both signs at scales from 1/8 to 8. For i = 1: 37 % 29 = 8, 8 - 14.3 = -6.3, times 2^-2
    // gives -1.575.
    for (int i = 0; i < 48; ++i) v.push_back(std::ldexp(float(i * 37 % 29) - 14.3f, i % 7 - 3));
    return v;
}

// Fields are kind, cap, alpha. The negative cap and negative alpha check that neither is assumed
// positive, and kinds 3 and 5 check that an unsupported kind leaves the values alone.
const PostOp kOps[] = {{0, 0, 0}, {1, 0, 0}, {2, 6.0f, 0}, {2, -1.0f, 0}, {6, 0, 0.1f},
                       {6, 0, -2.5f}, {3, 1.0f, 1.0f}, {5, 0, 0}};

// Any NaN equals any other, whatever its sign or payload. Everything else must match in all bits,
// so 0.0 and -0.0 differ.
bool sameBits(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, 4) == 0;
}

TEST(ElementwisePostOp, ScalarAndSseMatchReference) {
    const std::vector<float> v = sampleValues();
    for (const PostOp& op : kOps) {
        for (size_t i = 0; i + 4 <= v.size(); i += 4) {
            float out[4];
            _mm_storeu_ps(out, VexaMobile::simd::postOpSse(op, _mm_loadu_ps(&v[i])));
            for (int j = 0; j < 4; ++j) {
                // The scalar and SSE forms multiply and then add, so they share the reference with
                // two roundings; the AVX2 tests below ask for the fused one.
                const float want = refPostOp(op, v[i + j], false);
                EXPECT_TRUE(sameBits(out[j], want)) << "kind " << op.kind << " x " << v[i + j];
                EXPECT_TRUE(sameBits(VexaMobile::simd::postOpScalar(op, v[i + j]), want))
                    << "kind " << op.kind << " x " << v[i + j];
            }
        }
    }
}

TEST(ElementwisePostOp, NanAccumulator) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(VexaMobile::simd::postOpScalar({1, 0, 0}, nan), 0.0f);
    EXPECT_EQ(VexaMobile::simd::postOpScalar({2, 6.0f, 0}, nan), 0.0f);
    // NaN first turns into 0, and 0 is not below -1, so the cap wins.
    EXPECT_EQ(VexaMobile::simd::postOpScalar({2, -1.0f, 0}, nan), -1.0f);
    EXPECT_EQ(VexaMobile::simd::postOpScalar({6, 0, 0.1f}, nan), 0.0f);
}

TEST(ElementwisePostOp, Avx2InMemoryFormsMatchReference) {
    if (!VexaMobile::hasAvx2Fma()) GTEST_SKIP() << "processor without AVX2 and FMA";
    const std::vector<float> v = sampleValues();
    // The copies below take v.begin() + 64, which would run past the end of a shorter vector.
    ASSERT_GE(v.size(), 64u);
    for (const PostOp& op : kOps) {
        std::vector<float> a(v.begin(), v.begin() + 64), b = a, c = a;
        VexaMobile::simd::avx2::postOp8(op, a.data());
        VexaMobile::simd::avx2::postOp16(op, a.data() + 16);
        // The four pointers are 16 floats apart but only 8 are processed at each, which leaves
        // gaps that must come back unchanged.
        VexaMobile::simd::avx2::postOp8x4(op, b.data(), b.data() + 16, b.data() + 32, b.data() + 48);
        VexaMobile::simd::avx2::postOp16x4(op, c.data(), c.data() + 16, c.data() + 32,
                                           c.data() + 48);
        for (int i = 0; i < 64; ++i) {
            const float want = refPostOp(op, v[i], true);
            // In a, postOp8 covers 0 to 7 and postOp16 covers 16 to 31; the rest must still equal
            // the input. In b the first half of each group of 16 changes: 20 is inside (20 % 16 =
            // 4), 28 is not (12).
            const bool inA = i < 8 || (i >= 16 && i < 32);
            const bool inB = i % 16 < 8;
            EXPECT_TRUE(sameBits(a[i], inA ? want : v[i])) << "postOp8/16 kind " << op.kind << " i " << i;
            EXPECT_TRUE(sameBits(b[i], inB ? want : v[i])) << "postOp8x4 kind " << op.kind << " i " << i;
            EXPECT_TRUE(sameBits(c[i], want)) << "postOp16x4 kind " << op.kind << " i " << i;
        }
    }
}

// A producer layer that only carries fusedActivations.
class Producer : public VexaMobile::Layer {
public:
    bool reshape() override { return true; }
    bool forward(VexaMobile::core::RunEnv*) override { return true; }
};

class Other : public VexaMobile::Layer {
public:
    bool reshape() override { return true; }
    bool forward(VexaMobile::core::RunEnv*) override { return true; }
};

std::unique_ptr<VexaMobile::simd::Activation> makeActivation(int kind, float param, bool x86) {
    // Static because the layers receive pointers to these maps and outlive this call. All
    // activations made here share them.
    static VexaMobile::TensorMap blobs, weights;
    elementwise_test::Record r("Activation", {"a", "b"});
    // Entry 0 holds the kind as an integer, entry 16 the bits of a float. That one float serves as
    // both cap and alpha, as the tests below expect.
    r.param(0, kind).paramFloat(16, param);
    if (x86) return std::make_unique<VexaMobile::x86::Activation>(r.get(), &blobs, &weights);
    return std::make_unique<VexaMobile::simd::Activation>(r.get(), &blobs, &weights);
}

TEST(ElementwisePostOp, AcceptanceLooksAtTheFirstActivationOnly) {
    using VexaMobile::simd::acceptPostOp;
    using VexaMobile::simd::PostOpKindsReluOnly;
    using VexaMobile::simd::PostOpKindsSimd;
    {  // nothing to fuse
        Producer p;
        EXPECT_EQ(acceptPostOp(p, PostOpKindsSimd).kind, 0);
    }
    struct Case {
        int kind;
        bool x86;
        unsigned accepted;
        bool fuses;
    };
    // The mask decides which kinds may fuse: the Simd set takes 1, 2 and 6 here, the ReluOnly set
    // just 1. Kinds -3 and 40 must be refused even with every mask bit set, because they have no
    // bit in a 32-bit mask.
    const Case cases[] = {{1, false, PostOpKindsSimd, true},     {2, false, PostOpKindsSimd, true},
                          {6, true, PostOpKindsSimd, true},      {5, false, PostOpKindsSimd, false},
                          {9, true, PostOpKindsSimd, false},     {0, false, PostOpKindsSimd, false},
                          {2, false, PostOpKindsReluOnly, false}, {1, true, PostOpKindsReluOnly, true},
                          {6, false, PostOpKindsReluOnly, false}, {-3, false, ~0u, false},
                          {40, false, ~0u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (c.x86 ? " x86" : " simd"));
        auto act = makeActivation(c.kind, 6.0f, c.x86);
        // Kind 1 could be fused under either mask, so its untouched flag shows that a refused
        // first entry does not make the search move on.
        auto second = makeActivation(1, 0.0f, false);
        Producer p;
        // The list holds plain pointers. act and second own the layers and, being declared before
        // p, are destroyed after it.
        p.fusedActivations = {act.get(), second.get()};
        const PostOp op = acceptPostOp(p, c.accepted);
        EXPECT_EQ(op.kind, c.fuses ? c.kind : 0);
        // Acceptance also marks the activation itself, so the flag and the returned kind have to
        // agree in both directions.
        EXPECT_EQ(act->fusedByProducer, c.fuses);
        EXPECT_FALSE(second->fusedByProducer);  // later entries are never looked at
        if (c.fuses) {
            EXPECT_EQ(op.cap, 6.0f);
            EXPECT_EQ(op.alpha, 6.0f);
        }
    }
    {  // a first entry that is not an activation layer
        // The fusable activation sits second, behind a layer of another class, and must be neither
        // returned nor marked.
        Other other;
        auto act = makeActivation(1, 0.0f, false);
        Producer p;
        p.fusedActivations = {&other, act.get()};
        EXPECT_EQ(acceptPostOp(p, PostOpKindsSimd).kind, 0);
        EXPECT_FALSE(act->fusedByProducer);
    }
}

TEST(ElementwisePostOp, ActivationMembersApplyTheirOwnEpilogue) {
    if (!VexaMobile::hasAvx2Fma()) GTEST_SKIP() << "processor without AVX2 and FMA";
    const std::vector<float> v = sampleValues();
    for (const PostOp& op : kOps) {
        SCOPED_TRACE(::testing::Message() << "kind " << op.kind);
        auto act = makeActivation(op.kind, op.kind == 2 ? op.cap : op.alpha, false);
        // The layer has a single parameter for both fields, so the reference op repeats it. For
        // {6, 0, 0.1f} this gives cap 0.1 and alpha 0.1, of which kind 6 reads only alpha.
        const PostOp same{op.kind, op.kind == 2 ? op.cap : op.alpha, op.kind == 2 ? op.cap : op.alpha};
        std::vector<float> a(v.begin(), v.begin() + 64), b = a, c = a, d = a;
        // The members cover the same ranges as the free helpers: 8 floats, 16 floats, four times 8
        // and four times 16.
        act->applyPostOp1(a.data());
        act->applyPostOp1x2(a.data() + 16);
        act->applyPostOp4(b.data(), b.data() + 16, b.data() + 32, b.data() + 48);
        act->applyPostOp4x2(c.data(), c.data() + 16, c.data() + 32, c.data() + 48);
        for (int i = 0; i < 64; ++i) {
            const float want = refPostOp(same, v[i], true);
            const bool inA = i < 8 || (i >= 16 && i < 32);
            const bool inB = i % 16 < 8;
            EXPECT_TRUE(sameBits(a[i], inA ? want : v[i])) << i;
            EXPECT_TRUE(sameBits(b[i], inB ? want : v[i])) << i;
            EXPECT_TRUE(sameBits(c[i], want)) << i;
        }
    }
}

}  // namespace
