// The x86 convolution fast-path choice as a pure function of shape and processor level: the
// embedded model's convolutions, the order of the rules, and the layers each kernel cannot serve
// inside its buffers, which are declined (the simd forward computes them). No kernel runs here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_conv.h"
#include "tests/support/conv_reference.h"
#include "tests/support/cpu_levels.h"

using namespace VexaMobile;
using K = x86::ConvFastKernel;
using testsupport::CpuLevel;

namespace {

// A layer whose tensors match its geometry, binary32 input, a bias of C floats.
x86::ConvFastShape shape(int inH, int inW, int inC, int C, int k, int sW, int sH, int pL, int pR, int pT,
                         int pB, int dW = 1, int dH = 1) {
    // Strides and dilations go in height first here, while shape() itself takes them width first;
    // the pads keep the order left, right, top, bottom in both. Swapping a pair would go unnoticed
    // in the rows with equal strides and show only in rows such as "C32 strideH 2".
    const testsupport::ConvGeometry g = testsupport::convGeometry(inH, inW, inC, C, k, k, sH, sW, pL, pR, pT, pB, dH, dW);
    x86::ConvFastShape s;
    simd::ConvShape& c = s.conv;
    c.kernelW = c.kernelH = k;
    c.strideW = sW;
    c.strideH = sH;
    c.padLeft = pL;
    c.padRight = pR;
    c.padTop = pT;
    c.padBottom = pB;
    c.dilationW = dW;
    c.dilationH = dH;
    c.inW = inW;
    c.inH = inH;
    c.inC = inC;
    // The output size comes from the reference geometry, so a row cannot state one that disagrees
    // with its pads and strides. The stem gives (224 + 0 + 1 - 3) / 2 + 1 = 112 columns. Row names
    // that quote an outW rely on this result: 6 columns with stride 2 and pads 1 give 5 / 2 + 1 =
    // 3.
    c.outW = g.outW();
    c.outH = g.outH();
    c.C = C;
    // inputBytes is not set here and keeps the value ConvFastShape starts with. The row "S2Block16
    // without input data" clears inputFloat alone and expects None, so it depends on that starting
    // value being false.
    s.inputFloat = true;
    s.hasWeights = true;
    // The weight sizes repeat the layer's own numbers, which makes every shape consistent by
    // default. Rows that test a mismatch break one of these fields afterwards through with().
    s.weightN = C;
    s.weightH = s.weightW = k;
    s.weightC = inC;
    // The count must cover C outputs: 16 values for C = 32 are declined further down, whereas -1
    // stands for a layer with no bias tensor and is accepted.
    s.biasCount = C;
    return s;
}

// With stride 1 and no pads the output keeps the hw x hw input size, so the choice in these rows
// turns on C alone.
x86::ConvFastShape pointwise(int hw, int inC, int C) { return shape(hw, hw, inC, C, 1, 1, 1, 0, 0, 0, 0); }
// 3x3, strides 1, pads 1 on every side.
x86::ConvFastShape same3x3(int inH, int inW, int inC, int C) { return shape(inH, inW, inC, C, 3, 1, 1, 1, 1, 1, 1); }

// One table row: the label printed on failure, the layer, and the expected kernel. A single
// expectation is enough for all processor levels because the test replaces it with None where AVX
// and FMA are not both present.
struct Route {
    std::string what;
    x86::ConvFastShape shape;
    K fast;  // with AVX and FMA; every other level declines
};

// Takes the shape by value and returns the edited copy. The edit runs after shape() has derived
// outW and outH, and nothing is derived again, so it suits flags and tensor sizes; changing a
// stride or pad here would leave a stale output size.
template <class F>
x86::ConvFastShape with(x86::ConvFastShape s, F change) {
    change(s);
    return s;
}

// Expected kernels are spelled out per channel count instead of being computed with convFitsTile,
// so an error in that function cannot hide itself by changing both sides of the comparison.
std::vector<Route> modelRoutes() {
    // The embedded model's convolutions: the stem, then each pointwise layer (size, in, out).
    std::vector<Route> r = {{"L0 stem", shape(224, 224, 3, 16, 3, 2, 2, 0, 1, 0, 1), K::conv3x3x86S2Block16}};
    // Columns are layer number, square input size, input channels, output channels. The layer
    // number only goes into the label; the other three build the shape.
    struct Pw {
        int layer, hw, inC, C;
    } const pw[] = {{5, 56, 16, 16},   {6, 56, 16, 72},   {10, 28, 72, 24},  {11, 28, 24, 88},  {15, 28, 88, 24},
                    {17, 28, 24, 96},  {23, 14, 96, 40},  {24, 14, 40, 240}, {30, 14, 240, 40}, {32, 14, 40, 240},
                    {38, 14, 240, 40}, {40, 14, 40, 120}, {46, 14, 120, 48}, {47, 14, 48, 144}, {53, 14, 144, 48},
                    {55, 14, 48, 288}, {61, 7, 288, 96},  {62, 7, 96, 576},  {68, 7, 576, 96},  {70, 7, 96, 576},
                    {76, 7, 576, 96},  {78, 7, 96, 576}};
    for (const Pw& p : pw) {
        // The three tests below name disjoint counts, so their order does not matter. They record
        // that the widest fitting tile wins: 48 divides by 16 and 24 and goes to Tile24, while 96
        // divides by 16, 24 and 32 and goes to Tile32.
        K k = K::None;  // 40 and 88 fit no tile
        if (p.C == 16) k = K::conv1x1x86Tile16;
        if (p.C == 24 || p.C == 48 || p.C == 72 || p.C == 120 || p.C == 144 || p.C == 240) k = K::conv1x1x86Tile24;
        if (p.C == 96 || p.C == 288 || p.C == 576) k = K::conv1x1x86Tile32;
        r.push_back({"L" + std::to_string(p.layer) + " 1x1 " + std::to_string(p.inC) + "->" + std::to_string(p.C),
                     pointwise(p.hw, p.inC, p.C), k});
    }
    return r;
}

// Many rows differ from a neighbour in one property, to show which rule takes over when an earlier
// one stops matching. C48 with pads 1 gets S1Tile24; with dilationH 2 it drops to Tile16, since 48
// = 3 * 16. C24 with dilationW 2 has no such fallback, as 24 does not fit a tile of 16, and ends
// at None.
std::vector<Route> ruleRoutes() {
    // Expectations depend on the selector's order of rules. For C3 with inC4, outW 64 reaches
    // C4to3, but outW 48 is passed on to S1Tile4 and not declined. A new or reordered rule can
    // therefore move rows that seem unrelated to it.
    return {
        // Pointwise tiles: multiples and the counts just below each tile.
        {"1x1 C12", pointwise(9, 5, 12), K::conv1x1x86Tile16},
        {"1x1 C9", pointwise(9, 5, 9), K::conv1x1x86Tile16},
        {"1x1 C17", pointwise(9, 5, 17), K::conv1x1x86Tile24},
        {"1x1 C23", pointwise(9, 5, 23), K::conv1x1x86Tile24},
        {"1x1 C25", pointwise(9, 5, 25), K::conv1x1x86Tile32},
        {"1x1 C31", pointwise(9, 5, 31), K::conv1x1x86Tile32},
        {"1x1 C64", pointwise(9, 5, 64), K::conv1x1x86Tile32},
        {"1x1 C8", pointwise(9, 5, 8), K::None},
        {"1x1 C1", pointwise(9, 5, 1), K::None},
        {"1x1 strideH 2", shape(9, 9, 8, 16, 1, 1, 2, 0, 0, 0, 0), K::None},
        // 3x3 rules in order.
        {"s2 C16 inC1", shape(9, 9, 1, 16, 3, 2, 2, 1, 1, 1, 1), K::conv3x3x86S2Block16},
        {"s2 C12 inC3 padLeft 0", shape(9, 10, 3, 12, 3, 2, 2, 0, 1, 0, 1), K::conv3x3x86S2Block16},
        {"s2 C16 inC3 bytes only", with(shape(9, 9, 3, 16, 3, 2, 2, 1, 1, 1, 1),
                                         [](x86::ConvFastShape& s) { s.inputFloat = false, s.inputBytes = true; }),
         K::conv3x3x86S2Block16},
        // Two input channels are not staged: the stride-2 tile reads their floats, and bytes alone
        // are declined.
        {"s2 C16 inC2", shape(9, 9, 2, 16, 3, 2, 2, 1, 1, 1, 1), K::conv3x3x86S2Tile16},
        {"s2 C16 inC2 padLeft 0", shape(9, 10, 2, 16, 3, 2, 2, 0, 1, 0, 1), K::None},
        {"s2 C16 inC2 bytes only", with(shape(9, 9, 2, 16, 3, 2, 2, 1, 1, 1, 1),
                                         [](x86::ConvFastShape& s) { s.inputFloat = false, s.inputBytes = true; }),
         K::None},
        {"C3 inC4 outW 64", same3x3(5, 64, 4, 3), K::conv3x3x86C4to3},
        {"C3 inC4 outW 48", same3x3(5, 48, 4, 3), K::conv3x3x86S1Tile4},
        {"C48 pads 1", same3x3(5, 9, 8, 48), K::conv3x3x86S1Tile24},
        {"C24 pads 1", same3x3(5, 9, 8, 24), K::conv3x3x86S1Tile24},
        {"C20 pads 1", same3x3(5, 9, 8, 20), K::conv3x3x86S1Tile24},
        {"C48 dilationH 2", shape(7, 9, 8, 48, 3, 1, 1, 1, 1, 1, 1, 1, 2), K::conv3x3x86Tile16},
        {"C24 dilationW 2", shape(7, 9, 8, 24, 3, 1, 1, 1, 1, 1, 1, 2, 1), K::None},
        {"C24 stride 2", shape(7, 9, 8, 24, 3, 2, 2, 1, 1, 1, 1), K::None},
        {"C16 pads 1", same3x3(5, 9, 8, 16), K::conv3x3x86S1Tile16},
        {"C32 strideH 2", shape(9, 9, 8, 32, 3, 1, 2, 1, 1, 1, 1), K::conv3x3x86S1Tile16},
        {"C32 pads 2 dilations 2", shape(7, 12, 8, 32, 3, 1, 1, 2, 2, 2, 2, 2, 2), K::conv3x3x86Tile16},
        {"C16 no pads", shape(7, 12, 8, 16, 3, 1, 1, 0, 0, 0, 0), K::conv3x3x86Tile16},
        {"s2 C32 inC16", shape(9, 9, 16, 32, 3, 2, 2, 1, 1, 1, 1), K::conv3x3x86S2Tile16},
        {"s2 C32 inC16 bytes only", with(shape(9, 9, 16, 32, 3, 2, 2, 1, 1, 1, 1),
                                          [](x86::ConvFastShape& s) { s.inputFloat = false, s.inputBytes = true; }),
         K::None},
        {"s2 C32 pads 0", shape(9, 9, 16, 32, 3, 2, 2, 0, 0, 0, 0), K::None},
        {"C1 inC3 outW 64", same3x3(5, 64, 3, 1), K::conv3x3x86C3to1},
        {"C1 inC3 strideW 2", shape(5, 64, 3, 1, 3, 2, 1, 1, 1, 1, 1), K::None},
        {"C1 inC8", same3x3(5, 64, 8, 1), K::None},
        {"C40 pads 1", same3x3(5, 9, 8, 40), K::conv3x3x86S1Tile4},
        {"C88 pads 1", same3x3(5, 9, 8, 88), K::conv3x3x86S1Tile4},
        {"C2 pads 1", same3x3(5, 9, 8, 2), K::conv3x3x86S1Tile4},
        {"C40 stride 2", shape(9, 9, 8, 40, 3, 2, 2, 1, 1, 1, 1), K::None},
        {"C2 s2 pads 2 dilations 2", shape(9, 20, 4, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2), K::conv3x3x86S2D2Tile4},
        {"C2 s2 pads 1 dilations 2", shape(9, 20, 4, 2, 3, 2, 2, 1, 1, 1, 1, 2, 2), K::conv3x3x86SmallCo},
        {"C3 stride 3", shape(7, 26, 4, 3, 3, 3, 3, 1, 1, 1, 1), K::conv3x3x86SmallCo},
        {"5x5", shape(9, 9, 8, 16, 5, 1, 1, 2, 2, 2, 2), K::None},
    };
}

// Layers the rules admit but the kernels cannot serve inside their buffers, and layers whose
// tensors do not match their geometry: declined.
std::vector<Route> declinedRoutes() {
    // Several limits are pinned from both sides, so some rows do expect a kernel: S1Tile16 needs
    // outW 4, S1Tile24 needs 3, S1Tile4 needs 6. In "padTop 3" the first window covers rows -3 to
    // -1 and touches no input. In the straddling row the window reads rows -1, 1 and 3 and skips
    // row 0, the only one. "Tile16 left border" has 5 border columns for 4 outputs, while the
    // SmallCo row with 7 for 7 is still served.
    return {
        {"1x1 with pads", shape(9, 9, 8, 16, 1, 1, 1, 1, 1, 1, 1), K::None},
        {"1x1 with a top pad only", shape(9, 9, 8, 32, 1, 1, 1, 0, 0, 1, 0), K::None},
        {"S1Tile16 outW 3", same3x3(5, 3, 8, 16), K::None},
        {"S1Tile16 outW 4", same3x3(5, 4, 8, 16), K::conv3x3x86S1Tile16},
        {"S2Tile16 outW 3", shape(9, 6, 16, 32, 3, 2, 2, 1, 1, 1, 1), K::None},
        {"S1Tile24 outW 2", same3x3(5, 2, 8, 24), K::None},
        {"S1Tile24 outW 3", same3x3(5, 3, 8, 24), K::conv3x3x86S1Tile24},
        {"S1Tile4 outW 5", same3x3(5, 5, 8, 8), K::None},
        {"S1Tile4 outW 6", same3x3(5, 6, 8, 8), K::conv3x3x86S1Tile4},
        {"S2D2Tile4 outW 5", shape(9, 10, 4, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2), K::None},
        {"S2D2Tile4 padRight 3", shape(9, 20, 4, 2, 3, 2, 2, 2, 3, 2, 2, 2, 2), K::None},
        {"S2Block16 outW 3", shape(9, 6, 3, 16, 3, 2, 2, 0, 1, 0, 1), K::None},
        {"S2Block16 padLeft 2", shape(9, 12, 3, 16, 3, 2, 2, 2, 1, 0, 1), K::None},
        {"S2Block16 without input data", with(shape(9, 9, 3, 16, 3, 2, 2, 1, 1, 1, 1),
                                               [](x86::ConvFastShape& s) { s.inputFloat = false; }),
         K::None},
        {"C3to1 outW 40", same3x3(5, 40, 3, 1), K::None},
        {"C3to1 padTop 0", shape(5, 64, 3, 1, 3, 1, 1, 1, 1, 0, 1), K::None},
        {"C3to1 padTop 2", shape(5, 64, 3, 1, 3, 1, 1, 1, 1, 2, 1), K::None},
        {"C3to1 padRight 2", shape(5, 63, 3, 1, 3, 1, 1, 1, 2, 1, 1), K::None},
        {"C3to1 padBottom 2", shape(5, 64, 3, 1, 3, 1, 1, 1, 1, 1, 2), K::None},
        {"C3to1 pads right and bottom 0", shape(5, 50, 3, 1, 3, 1, 1, 1, 0, 1, 0), K::conv3x3x86C3to1},
        {"C4to3 padTop 0", shape(5, 64, 4, 3, 3, 1, 1, 1, 1, 0, 1), K::None},
        {"C4to3 padRight 2", shape(5, 63, 4, 3, 3, 1, 1, 1, 2, 1, 1), K::None},
        {"C4to3 padBottom 2", shape(5, 64, 4, 3, 3, 1, 1, 1, 1, 1, 2), K::None},
        {"C4to3 outW 0", same3x3(5, 0, 4, 3), K::None},
        {"window misses the input rows: padTop 3", shape(5, 9, 8, 16, 3, 1, 1, 1, 1, 3, 1), K::None},
        {"window misses the input rows: padBottom 3", shape(4, 9, 8, 2, 3, 2, 1, 1, 1, 1, 3), K::None},
        {"dilated window straddles a one-row input", shape(1, 12, 8, 16, 3, 1, 1, 0, 0, 1, 3, 1, 2), K::None},
        {"Tile16 left border wider than the output", shape(5, 1, 8, 16, 3, 1, 1, 5, 0, 1, 1), K::None},
        {"Tile16 right pad past the interior", shape(3, 1, 8, 16, 3, 1, 1, 0, 40, 1, 1, 10, 1), K::None},
        {"SmallCo right pad past the interior", shape(3, 1, 8, 2, 3, 1, 1, 0, 40, 1, 1, 10, 1), K::None},
        {"SmallCo left border as wide as the output", shape(3, 1, 4, 2, 3, 1, 1, 7, 1, 1, 1), K::conv3x3x86SmallCo},
        {"weights of another input count", with(same3x3(5, 9, 8, 16), [](x86::ConvFastShape& s) { s.weightC = 4; }),
         K::None},
        {"weights of another kernel size", with(same3x3(5, 9, 8, 16), [](x86::ConvFastShape& s) { s.weightH = 1; }),
         K::None},
        {"no weights", with(pointwise(9, 8, 16), [](x86::ConvFastShape& s) { s.hasWeights = false; }), K::None},
        {"bias shorter than C", with(pointwise(9, 8, 32), [](x86::ConvFastShape& s) { s.biasCount = 16; }), K::None},
        {"no bias tensor", with(pointwise(9, 8, 32), [](x86::ConvFastShape& s) { s.biasCount = -1; }),
         K::conv1x1x86Tile32},
    };
}

// The fixture has no state of its own; it exists to carry the processor level as the test
// parameter.
class X86ConvRouting : public ::testing::TestWithParam<CpuLevel> {};

TEST_P(X86ConvRouting, EmbeddedModelRulesAndLimits) {
    // Must be a named object declared before the first hasAvxFma() call: the level is queried
    // again for every row, and a temporary would already be destroyed at the end of this
    // statement.
    testsupport::ForcedCpu forced(GetParam());
    const bool fast = GetParam() == CpuLevel::AvxFma || GetParam() == CpuLevel::Avx2Fma;
    // Stops the test if the forced level is not what hasAvxFma() reports; going on would produce a
    // mismatch on nearly every fast row and hide the real cause.
    ASSERT_EQ(fast, hasAvxFma());
    // Without AVX and FMA each row has to yield None, including those with a fast kernel listed.
    // Kernel names are compared instead of enum values so a failure prints readable text, which
    // requires every kernel to have a distinct name.
    for (const auto& table : {modelRoutes(), ruleRoutes(), declinedRoutes()})
        for (const Route& r : table)
            EXPECT_STREQ(x86::convFastKernelName(fast ? r.fast : K::None),
                         x86::convFastKernelName(x86::selectConvFast(r.shape, hasAvxFma())))
                << r.what;
}

// Runs the whole set of tables once per level, with the level's name as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Levels, X86ConvRouting, ::testing::ValuesIn(testsupport::allCpuLevels()),
                         testsupport::CpuLevelName());

// A plain TEST, run once with no level forced, because convFitsTile takes only a channel count and
// a tile width.
TEST(X86ConvRouting, TileFit) {
    // A count fits when it is a multiple of the tile, or when it lies within one tile and leaves
    // fewer than 8 lanes unused: 9 is the smallest such count for 16.
    const int fits16[] = {9, 15, 16, 32, 48, 576};
    // 8 is the boundary just outside, and 0 is refused although it divides evenly. 24, 40 and 88
    // each leave a remainder of 8.
    const int not16[] = {0, 1, 8, 17, 24, 40, 88};
    for (int C : fits16) EXPECT_TRUE(x86::convFitsTile(C, 16)) << C;
    for (int C : not16) EXPECT_FALSE(x86::convFitsTile(C, 16)) << C;
    // The same lower edge for the wider tiles: 24 - 8 = 16 is out and 17 is in, and 25 is the
    // first count for 32. 40 is past one tile of 32 with 8 left over, so it is refused.
    EXPECT_TRUE(x86::convFitsTile(17, 24));
    EXPECT_FALSE(x86::convFitsTile(16, 24));
    EXPECT_TRUE(x86::convFitsTile(25, 32));
    EXPECT_FALSE(x86::convFitsTile(40, 32));
}

}  // namespace
