// The element-wise Add and Mul layer: kernel choice, every kernel against a clamped-coordinate
// scalar reference at every forced level (exact: each output is one IEEE sum or product, then
// the activation in the form the kernel's vector or scalar part uses), fusion, in place on
// either operand, and the refusals.
#include <memory>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/simd/activation.h"
#include "engine/simd/binary_op.h"
#include "tests/kernels/elementwise_support.h"

namespace {

using namespace elementwise_test;
using testsupport::CpuLevel;
using VexaMobile::Tensor;
using VexaMobile::TensorMap;
using VexaMobile::simd::BinaryOpKernel;
using VexaMobile::simd::selectBinaryOpKernel;

struct Dims {
    int h, w, c;
};

TEST(ElementwiseBinaryOp, KernelChoice) {
    struct Case {
        Dims a, b;
        bool wide;
        BinaryOpKernel want;
    };
    // wide allows the 256-bit kernels but does not force them: 12 channels still give the Sse
    // form. The one-channel or 1 x 1 operand may stand on either side. {1, 1, 1} against {3, 3, 5}
    // goes to the general kernel because it matches neither the pixels nor the channels of the
    // other operand.
    const Case cases[] = {
        {{14, 14, 40}, {14, 14, 40}, true, BinaryOpKernel::SameShapeAvx},
        {{14, 14, 40}, {14, 14, 40}, false, BinaryOpKernel::SameShapeSse},
        {{1, 1, 3}, {1, 1, 3}, true, BinaryOpKernel::SameShapeSse},  // 3 is not a multiple of 8
        {{4, 4, 1}, {4, 4, 8}, true, BinaryOpKernel::PixelScalarAvx},
        {{4, 4, 8}, {4, 4, 1}, false, BinaryOpKernel::PixelScalarSse},
        {{4, 4, 1}, {4, 4, 12}, true, BinaryOpKernel::PixelScalarSse},
        // Equal h x w, different channel counts, neither one channel: the general kernel.
        {{4, 4, 3}, {4, 4, 8}, true, BinaryOpKernel::Generic},
        {{4, 4, 8}, {4, 4, 3}, false, BinaryOpKernel::Generic},
        {{16, 16, 16}, {1, 1, 16}, true, BinaryOpKernel::ChannelVectorAvx},
        {{1, 1, 12}, {3, 3, 12}, true, BinaryOpKernel::ChannelVectorSse},
        {{3, 1, 4}, {1, 5, 4}, true, BinaryOpKernel::Generic},
        {{3, 3, 2}, {5, 5, 2}, false, BinaryOpKernel::Generic},
        {{1, 1, 1}, {3, 3, 5}, false, BinaryOpKernel::Generic},
    };
    for (const Case& c : cases) {
        const int outC = c.a.c > c.b.c ? c.a.c : c.b.c;
        EXPECT_EQ(selectBinaryOpKernel({c.a.h, c.a.w, c.a.c, c.b.h, c.b.w, c.b.c, outC}, c.wide), c.want)
            << c.a.h << "x" << c.a.w << "x" << c.a.c << " and " << c.b.h << "x" << c.b.w << "x" << c.b.c;
    }
}

// The fused activation in the binary kernels: vector part x > 0 ? x : 0 forms (FMA for
// LeakyRelu in the 256-bit set, which cannot change a result here as one term is zero);
// scalar part BoundedRelu as "cap when not below cap, then 0 when not above 0".
float post(int kind, float param, float x, bool vec) {
    // The two forms of kind 2 part on unusual input, which is why vec is needed. NaN with a cap of
    // 6 gives 0 in the vector form, as pos is already 0, but 6 in the scalar form, as NaN is not
    // below the cap. With a cap of -1 the vector form ends at -1 and the scalar form at 0.
    const float pos = x > 0.0f ? x : 0.0f;
    const float neg = x < 0.0f ? x : 0.0f;
    switch (kind) {
    case 1: return pos;
    case 2:
        if (vec) return pos < param ? pos : param;
        if (!(x < param)) x = param;
        if (!(x > 0.0f)) x = 0.0f;
        return x;
    case 6: return pos + param * neg;
    default: return x;
    }
}

// The activation attached to the layer under test. A kind other than 0 is attached but not
// necessarily fused: kind 5 must be left for the activation layer itself.
struct Act {
    int kind;  // 0: none fused
    float param;
};

// Which output elements a kernel computes in its vector part.
bool vectorElement(BinaryOpKernel k, int64_t e, int64_t n, int ch, int c) {
    // Same-shape kernels run over the tensor as one flat array, so a single remainder sits at its
    // end: n = 40 leaves elements 32 to 39 scalar in both widths. The pixel and channel kernels
    // restart at each pixel: with 13 channels the Sse form computes channels 0 to 11 in vectors
    // and channel 12 alone, pixel after pixel. The general kernel counts as scalar throughout.
    switch (k) {
    case BinaryOpKernel::SameShapeSse: return e < n / 16 * 16;
    case BinaryOpKernel::SameShapeAvx: return e < n / 32 * 32;
    case BinaryOpKernel::PixelScalarSse:
    case BinaryOpKernel::ChannelVectorSse: return ch < c / 4 * 4;
    case BinaryOpKernel::PixelScalarAvx:
    case BinaryOpKernel::ChannelVectorAvx: return ch < c / 8 * 8;
    default: return false;
    }
}

// Computes the expected output element by element from the original operands. k does not change
// the sum or product; it decides which form of the fused activation applies to an element and
// whether withRelu has an effect.
std::vector<float> reference(const Dims& a, const std::vector<float>& x0, const Dims& b,
                             const std::vector<float>& x1, bool add, Act act, bool fuses,
                             bool withRelu, BinaryOpKernel k) {
    const Dims o{a.h > b.h ? a.h : b.h, a.w > b.w ? a.w : b.w, a.c > b.c ? a.c : b.c};
    const int64_t n = int64_t(o.h) * o.w * o.c;
    const bool same = k == BinaryOpKernel::SameShapeSse || k == BinaryOpKernel::SameShapeAvx;
    std::vector<float> y(static_cast<size_t>(n));
    for (int yy = 0; yy < o.h; ++yy)
        for (int xx = 0; xx < o.w; ++xx)
            for (int ch = 0; ch < o.c; ++ch) {
                // Clamping each coordinate to the operand's last index gives broadcasting and
                // more: a dimension of 1 repeats its single entry, and a 3 x 3 operand against 5 x
                // 5 repeats its last row and column, so output row 4 reads row 2. For an empty
                // output the loops never run, so no index of -1 arises.
                auto at = [&](const Dims& d, const std::vector<float>& v) {
                    const int y2 = yy < d.h - 1 ? yy : d.h - 1, x2 = xx < d.w - 1 ? xx : d.w - 1,
                              c2 = ch < d.c - 1 ? ch : d.c - 1;
                    return v[size_t((y2 * d.w + x2) * d.c + c2)];
                };
                const int64_t e = (int64_t(yy) * o.w + xx) * o.c + ch;
                float r = add ? at(a, x0) + at(b, x1) : at(a, x0) * at(b, x1);
                // The fused activation comes first and withRelu second: with slope 0.1 a sum of -2
                // becomes -0.2 and then 0. Mul takes neither, and withRelu counts only in the
                // same-shape kernels.
                if (add && fuses) r = post(act.kind, act.param, r, vectorElement(k, e, n, ch, o.c));
                if (add && withRelu && same) r = r > 0.0f ? r : 0.0f;
                y[size_t(e)] = r;
            }
    return y;
}

std::vector<float> binaryInputs(const Dims& d, uint32_t seed) {
    std::vector<float> v = randomValues(size_t(d.h * d.w * d.c), seed, -4.0f, 4.0f);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), 7.5f, -7.5f, 0.0f, -0.0f,
                              std::numeric_limits<float>::infinity()};
    // Specials sit at 5, 16, 27 and so on whatever the seed, so operands of equal shape meet
    // special with the same special: NaN with NaN, infinity with infinity. Under broadcasting they
    // meet ordinary values too. Tensors of five elements or fewer have none.
    for (size_t i = 5, k = 0; i < v.size(); i += 11, ++k) v[i] = specials[k % 6];
    return v;
}

struct ShapePair {
    Dims a, b;
};

// Each pair is run with two operations, six activations, two withRelu values and up to three
// output placements, up to 72 forwards per level, so long lengths are expensive here. The flat
// lengths exercise the same-shape remainders; the list adds the broadcasting shapes in both
// operand orders.
std::vector<ShapePair> shapePairs() {
    std::vector<ShapePair> s;
    for (int n : testLengths())
        if (n <= 100) s.push_back({{1, 1, n}, {1, 1, n}});
    const ShapePair more[] = {
        {{14, 14, 40}, {14, 14, 40}}, {{3, 5, 8}, {3, 5, 8}}, {{2, 3, 24}, {2, 3, 24}},
        {{4, 4, 1}, {4, 4, 8}},       {{4, 4, 8}, {4, 4, 1}}, {{3, 5, 1}, {3, 5, 13}},
        {{2, 2, 17}, {2, 2, 1}},      {{1, 3, 1}, {1, 3, 3}}, {{2, 2, 1}, {2, 2, 32}},
        {{16, 16, 16}, {1, 1, 16}},   {{1, 1, 12}, {3, 3, 12}}, {{2, 5, 7}, {1, 1, 7}},
        {{3, 3, 24}, {1, 1, 24}},     {{1, 2, 1}, {1, 1, 1}}, {{3, 1, 4}, {1, 5, 4}},
        {{3, 3, 2}, {5, 5, 2}},       {{4, 4, 3}, {4, 4, 8}}, {{2, 3, 7}, {2, 3, 5}},
        {{1, 1, 1}, {3, 3, 5}},       {{2, 1, 3}, {1, 4, 1}}, {{7, 7, 96}, {7, 7, 96}},
    };
    s.insert(s.end(), std::begin(more), std::end(more));
    return s;
}

bool sameDims(const Dims& a, const Dims& b) { return a.h == b.h && a.w == b.w && a.c == b.c; }

class ElementwiseBinaryOpLevels : public ::testing::TestWithParam<CpuLevel> {};

TEST_P(ElementwiseBinaryOpLevels, EveryShapeMatchesReference) {
    const CpuLevel level = GetParam();
    TestEnv env;
    // Kinds 1, 2 and 6 can be fused into an Add. Kind 5 checks that an activation outside that set
    // is neither applied nor marked as done.
    const Act acts[] = {{0, 0}, {1, 0}, {2, 6.0f}, {2, -1.0f}, {6, 0.1f}, {5, 0}};
    for (const ShapePair& sp : shapePairs()) {
        const Dims o{sp.a.h > sp.b.h ? sp.a.h : sp.b.h, sp.a.w > sp.b.w ? sp.a.w : sp.b.w,
                     sp.a.c > sp.b.c ? sp.a.c : sp.b.c};
        // The expected values follow the same selector that is tested on its own in KernelChoice.
        // A wrong choice would therefore show there, not here.
        const BinaryOpKernel k = selectBinaryOpKernel(
            {sp.a.h, sp.a.w, sp.a.c, sp.b.h, sp.b.w, sp.b.c, o.c}, avx2FmaLevel(level));
        for (bool add : {true, false}) {
            for (const Act& act : acts) {
                for (int withRelu : {0, 1}) {
                    for (int place : {0, 1, 2}) {  // separate output, in place on input 0, on input 1
                        // An operand can hold the result only if it already has the output's
                        // shape. {2, 1, 3} with {1, 4, 1} gives 2 x 4 x 3, so neither side
                        // qualifies and just the separate output is run.
                        if (place == 1 && !sameDims(sp.a, o)) continue;
                        if (place == 2 && !sameDims(sp.b, o)) continue;
                        SCOPED_TRACE(::testing::Message()
                                     << sp.a.h << "x" << sp.a.w << "x" << sp.a.c << (add ? " + " : " * ")
                                     << sp.b.h << "x" << sp.b.w << "x" << sp.b.c << " act " << act.kind
                                     << "/" << act.param << " withRelu " << withRelu << " place " << place);
                        TensorMap blobs, weights;
                        // Naming an operand as the output makes the layer write over it.
                        const char* outName = place == 0 ? "out" : place == 1 ? "a" : "b";
                        Record r(add ? "Add" : "Mul", {"a", "b", outName});
                        r.param(0, 0).param(1, withRelu);
                        VexaMobile::simd::BinaryOp layer(r.get(), &blobs, &weights);
                        Record ar("Activation", {outName, "act_out"});
                        ar.param(0, act.kind).paramFloat(16, act.param);
                        VexaMobile::simd::Activation activation(ar.get(), &blobs, &weights);
                        // The layer gets a pointer to a local object, which must live until
                        // forward has returned. The activation is never run in this test; it
                        // supplies kind and parameter and receives the flag.
                        if (act.kind != 0) layer.fusedActivations.push_back(&activation);
                        // The vectors stay untouched when forward overwrites a blob in place, so
                        // the reference can still read the original operands.
                        const std::vector<float> x0 = binaryInputs(sp.a, 1), x1 = binaryInputs(sp.b, 2);
                        setTensor(blobs["a"], 1, sp.a.h, sp.a.w, sp.a.c, x0);
                        setTensor(blobs["b"], 1, sp.b.h, sp.b.w, sp.b.c, x1);
                        ASSERT_TRUE(layer.reshape());
                        if (place == 0) fillNan(blobs["out"]);
                        {
                            testsupport::ForcedCpu forced(level);
                            ASSERT_TRUE(layer.forward(&env));
                        }
                        const bool fuses = add && (act.kind == 1 || act.kind == 2 || act.kind == 6);
                        // The flag must be set exactly when the kernel applied the activation. Set
                        // wrongly, it would make the activation layer skip its work; left unset
                        // after fusion, the function would be applied twice.
                        EXPECT_EQ(activation.fusedByProducer, fuses);
                        const std::vector<float> want =
                            reference(sp.a, x0, sp.b, x1, add, act, fuses, withRelu == 1, k);
                        const Tensor& out = blobs[outName];
                        ASSERT_EQ(out.elementCount(), int64_t(want.size()));
                        if (want.empty()) continue;
                        const long bad = firstMismatch(out.floatData, want);
                        ASSERT_EQ(bad, -1) << "got " << out.floatData[bad] << " want " << want[size_t(bad)];
                    }
                }
            }
        }
    }
}

// An op other than Add and Mul: false from every kernel kind, the output unchanged and the
// activation not taken. The same for a kernel called on shapes it cannot serve.
TEST_P(ElementwiseBinaryOpLevels, RefusalsLeaveTheOutputAlone) {
    const CpuLevel level = GetParam();
    TestEnv env;
    struct Case {
        Dims a, b;
        int op;
        bool (VexaMobile::simd::BinaryOp::*kernel)();  // null: through forward
    };
    using B = VexaMobile::simd::BinaryOp;
    // Codes 1, 3 and -1 are neither Add (0) nor Mul (2). The remaining rows use valid codes, so
    // that the shapes alone are the reason for refusal, and they call a kernel directly because
    // the selector would not choose it for such shapes.
    const Case cases[] = {
        {{2, 2, 8}, {2, 2, 8}, 1, nullptr},
        {{2, 2, 1}, {2, 2, 8}, 1, nullptr},
        {{2, 2, 8}, {1, 1, 8}, 3, nullptr},
        {{3, 3, 2}, {5, 5, 2}, -1, nullptr},
        // Channel counts 3 and 8 over equal pixels: the pixel-scalar kernels refuse them.
        {{4, 4, 3}, {4, 4, 8}, 0, &B::binaryOpPixelScalarSse},
        {{4, 4, 8}, {4, 4, 3}, 2, &B::binaryOpPixelScalarSse},
        {{4, 4, 3}, {4, 4, 8}, 0, &B::binaryOpPixelScalarAvx},
        // No 1 x 1 side, or different channel counts: the channel-vector kernels refuse.
        {{4, 4, 8}, {2, 2, 8}, 0, &B::binaryOpChannelVectorSse},
        {{4, 4, 8}, {1, 1, 4}, 0, &B::binaryOpChannelVectorAvx},
        {{4, 4, 8}, {4, 4, 4}, 0, &B::binaryOpSameShapeSse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.h << "x" << c.a.w << "x" << c.a.c << " op " << c.op);
        TensorMap blobs, weights;
        Record r("BinaryOp", {"a", "b", "out"});
        r.param(0, c.op);
        B layer(r.get(), &blobs, &weights);
        Record ar("Activation", {"out", "act_out"});
        ar.param(0, 1);
        VexaMobile::simd::Activation activation(ar.get(), &blobs, &weights);
        layer.fusedActivations.push_back(&activation);
        setTensor(blobs["a"], 1, c.a.h, c.a.w, c.a.c, binaryInputs(c.a, 3));
        setTensor(blobs["b"], 1, c.b.h, c.b.w, c.b.c, binaryInputs(c.b, 4));
        layer.reshape();
        // reshape fixes the output's size first; the tensor is then set again with those same
        // dimensions to get a pointer for the marker value 42, which any write would disturb.
        float* out = setTensor(blobs["out"], blobs["out"].n, blobs["out"].h, blobs["out"].w, blobs["out"].c);
        for (int64_t i = 0; i < blobs["out"].elementCount(); ++i) out[i] = 42.0f;
        testsupport::ForcedCpu forced(level);
        if (c.kernel) {
            // A direct call bypasses the layer's choice by processor, so the 256-bit kernels must
            // be guarded here. Their rows are passed over when AVX2 and FMA are not reported.
            if ((c.kernel == &B::binaryOpPixelScalarAvx || c.kernel == &B::binaryOpChannelVectorAvx) &&
                !VexaMobile::hasAvx2Fma())
                continue;
            EXPECT_FALSE((layer.*c.kernel)());
        } else {
            EXPECT_FALSE(layer.forward(&env));
        }
        // After a refusal the activation must still count as pending, or its next forward would
        // return without computing.
        EXPECT_FALSE(activation.fusedByProducer);
        for (float v : contents(blobs["out"])) ASSERT_EQ(v, 42.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ElementwiseBinaryOpLevels,
                         ::testing::ValuesIn(testsupport::allCpuLevels()), testsupport::CpuLevelName());

// The classifier's bias Add: the constant operand is input 1, in place on the activation.
TEST(ElementwiseBinaryOp, ConstantOperandInPlace) {
    TestEnv env;
    TensorMap blobs, weights;
    setTensor(weights["bias"], 1, 1, 1, 3, {0.5f, -1.0f, 2.0f});
    Record r("Add", {"dense", "dense"}, {"bias"});
    VexaMobile::simd::BinaryOp layer(r.get(), &blobs, &weights);
    // The weight becomes the second input, after the blob named in the record, so the kernels see
    // two ordinary operands.
    ASSERT_EQ(layer.inputs.size(), 2u);
    setTensor(blobs["dense"], 1, 1, 1, 3, {1.0f, 2.0f, 3.0f});
    layer.reshape();
    for (CpuLevel level : testsupport::allCpuLevels()) {
        testsupport::ForcedCpu forced(level);
        // The previous level left its sums in this tensor. Without the refill the second pass
        // would start from 1.5, 1, 5 and not from 1, 2, 3. The values are exact in binary, so
        // plain equality is enough.
        setTensor(blobs["dense"], 1, 1, 1, 3, {1.0f, 2.0f, 3.0f});
        ASSERT_TRUE(layer.forward(&env));
        EXPECT_EQ(contents(blobs["dense"]), (std::vector<float>{1.5f, 1.0f, 5.0f}));
    }
}

TEST(ElementwiseBinaryOp, MulTypeForcesMulAndNeverFuses) {
    TestEnv env;
    TensorMap blobs, weights;
    Record r("Mul", {"a", "b", "out"});
    r.param(0, 0);
    VexaMobile::simd::BinaryOp layer(r.get(), &blobs, &weights);
    // Parameter 0 asks for code 0, which is Add, but the record type Mul takes precedence and sets
    // code 2.
    EXPECT_EQ(layer.op, 2);
    Record ar("Relu", {"out", "out"});
    ar.param(0, 1);
    VexaMobile::simd::Activation relu(ar.get(), &blobs, &weights);
    // The activation is attached as it would be for an Add, to show that a product does not take
    // it even though kind 1 can be fused.
    layer.fusedActivations.push_back(&relu);
    setTensor(blobs["a"], 1, 1, 2, 4, {1, -2, 3, -4, 5, -6, 7, -8});
    setTensor(blobs["b"], 1, 1, 2, 4, {2, 2, 2, 2, 2, 2, 2, 2});
    layer.reshape();
    ASSERT_TRUE(layer.forward(&env));
    EXPECT_FALSE(relu.fusedByProducer);
    // The negative products must survive: a fused kind 1 would have turned -4, -8, -12 and -16
    // into 0.
    EXPECT_EQ(contents(blobs["out"]), (std::vector<float>{2, -4, 6, -8, 10, -12, 14, -16}));
}

}  // namespace
