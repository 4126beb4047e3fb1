// Scale rows against the golden model, at the edges of guarded buffers, and the selectors.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "image/cpu_features.h"
#include "image/scale_rows.h"
#include "tests/image/scale_test_util.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/image_golden_scale.h"

namespace {

using namespace VexaMobile;
using golden::ColKind;
using testsupport::GuardedBuffer;

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on every run
// and a failure can be repeated. Each byte is the top eight bits of one 32-bit draw.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng() >> 24);
    return v;
}

// Copies bytes into a guarded buffer of exactly that size, ending at the guard.
std::unique_ptr<GuardedBuffer> guarded(const std::vector<uint8_t>& bytes,
                                       GuardedBuffer::Guard guard = GuardedBuffer::Guard::After) {
    // The buffer has the exact size of the input with no slack, so by default a row that reads
    // even one byte past its input touches the guard instead of passing unnoticed.
    auto b = std::make_unique<GuardedBuffer>(bytes.size(), guard);
    std::memcpy(b->data(), bytes.data(), bytes.size());
    return b;
}

// Asks imageProcessorHasSsse3 and not the overridable imageCpuHasSsse3, because the tests call
// these rows directly and the processor itself has to be able to run them.
bool skipSsse3(bool ssse3) { return ssse3 && !imageProcessorHasSsse3(); }

// ---- Column rows ----

struct ColsCase {
    const char* name;
    ScaleColsFn fn;
    // Bytes per pixel; the tests size the source and destination rows with it.
    int bpp;
    int block;  // widths the row accepts are multiples of this (1: any)
    // True for rows that need SSSE3; their tests are skipped on a processor without it.
    bool ssse3;
    // Arithmetic of output j of a row of `width` outputs.
    std::function<ColKind(int width, int j)> kind;
};

// Gives one kind for a whole row. The two unnamed arguments take the width and index that
// std::bind passes through, so the result has the signature of ColsCase::kind.
ColKind all(ColKind k, int, int) { return k; }

// The table is a function-local static, built on the first call, so the tests, the suite's range
// and the name generator all index the same finished list.
const std::vector<ColsCase>& colsCases() {
    using namespace std::placeholders;
    // Whole groups of eight outputs use Bilinear7 and the remainder Bilinear16. At width 10
    // outputs 0 to 7 are Bilinear7 and 8 and 9 are Bilinear16; at width 7 there is no whole group,
    // so all seven are Bilinear16. The SSSE3 and portable any-width rows share this rule and so
    // must switch at the same output.
    auto b8any = [](int w, int j) { return j < w - w % 8 ? ColKind::Bilinear7 : ColKind::Bilinear16; };
    // The golden model decides the kind for each output here, so the SSSE3 and portable three-byte
    // rows are held to one rule kept outside this table.
    auto b24 = [](int w, int j) { return golden::selectedColKind(2, 3, w, j); };
    static const std::vector<ColsCase> cases = {
        {"Bilinear8", scaleColsBilinear8, 1, 8, true, std::bind(all, ColKind::Bilinear7, _1, _2)},
        {"Bilinear8Portable", scaleColsBilinear8Portable, 1, 1, false, std::bind(all, ColKind::Bilinear7, _1, _2)},
        {"Bilinear8AnyWidth", scaleColsBilinear8AnyWidth, 1, 1, true, b8any},
        {"Bilinear8AnyWidthPortable", scaleColsBilinear8AnyWidthPortable, 1, 1, false, b8any},
        {"Bilinear8Scalar", scaleColsBilinear8Scalar, 1, 1, false, std::bind(all, ColKind::Bilinear16, _1, _2)},
        {"Bilinear32", scaleColsBilinear32, 4, 4, true, std::bind(all, ColKind::Bilinear7, _1, _2)},
        {"Bilinear32AnyWidth", scaleColsBilinear32AnyWidth, 4, 1, true, std::bind(all, ColKind::Bilinear7, _1, _2)},
        {"Bilinear32Scalar", scaleColsBilinear32Scalar, 4, 1, false, std::bind(all, ColKind::Bilinear7, _1, _2)},
        {"Bilinear24", scaleColsBilinear24, 3, 1, true, b24},
        {"Bilinear24Portable", scaleColsBilinear24Portable, 3, 1, false, b24},
        {"Point8Scalar", scaleColsPoint8Scalar, 1, 1, false, std::bind(all, ColKind::Point, _1, _2)},
        {"Point24Scalar", scaleColsPoint24Scalar, 3, 1, false, std::bind(all, ColKind::Point, _1, _2)},
        {"Point32Scalar", scaleColsPoint32Scalar, 4, 1, false, std::bind(all, ColKind::Point, _1, _2)},
    };
    return cases;
}

// The parameter is an index into colsCases(), which lets the name generator below label each
// instance from the same entry.
class ScaleColsRow : public ::testing::TestWithParam<size_t> {};

// Runs one row over every position and accepted width, and compares it byte for byte with
// golden::scaleCols. The source ends right after the last pixel the row may read, so the test
// checks the range of reads as well as the arithmetic.
TEST_P(ScaleColsRow, MatchesGoldenAtGuardedRowEnd) {
    const ColsCase& c = colsCases()[GetParam()];
    if (skipSsse3(c.ssse3)) GTEST_SKIP() << "no SSSE3";
    // (x, dx): upscales, downscales, whole and fractional starts, steps near 1.0.
    const std::vector<std::pair<int32_t, int32_t>> positions = {
        {0, 0x10000},    {0x8000, 0x10000}, {0, 0x4000},    {12345, 0x5555},   {60854, 187245},
        {93622, 187245}, {0x1ff, 0x201},   {0, 0x2ffff},   {0x7fff, 0x18000}, {0xffff, 0xffff},
        {0, 0},          {0x12345, 1},     {1 << 20, 0x80000}};
    // Mostly widths on and next to multiples of 4, 8, 16 and 32, where a row passes from whole
    // blocks to its tail.
    const std::vector<int> widths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 31, 32, 33, 100, 112, 224};
    uint32_t seed = 1;
    for (const auto& [x, dx] : positions) {
        for (int w : widths) {
            // Block rows accept whole blocks only, so other widths are left out for them.
            if (w % c.block) continue;
            // Positions are 16.16 fixed point, and the shift leaves the source pixel of the last
            // output. With x 0x7fff, dx 0x18000 and width 3 the last position is 32767 + 2 * 98304
            // = 229375, which is pixel 3, so the row gets 5 pixels.
            const int64_t last = (int64_t(x) + int64_t(w - 1) * dx) >> 16;
            const int rowPixels = int(last) + 2;  // the last output's neighbour is the last pixel
            // Advancing the seed gives each combination its own noise.
            const auto src = guarded(noise(size_t(rowPixels) * c.bpp, seed++));
            const auto expected = golden::scaleCols(src->data(), rowPixels, c.bpp, w, x, dx,
                                                    [&](int j) { return c.kind(w, j); });
            // Two fills catch bytes the row never writes: such a byte stays 0x00 in one run and
            // 0xff in the other, so it cannot equal the expected value in both.
            for (uint8_t fill : {0x00, 0xff}) {
                GuardedBuffer dst(size_t(w) * c.bpp);
                std::memset(dst.data(), fill, dst.size());
                c.fn(dst.data(), src->data(), w, x, dx);
                ASSERT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + dst.size()), expected)
                    << c.name << " width " << w << " x " << x << " dx " << dx;
            }
        }
    }
}

// Test names come from the table, so each entry needs a unique name made of characters googletest
// accepts.
INSTANTIATE_TEST_SUITE_P(All, ScaleColsRow, ::testing::Range(size_t(0), colsCases().size()),
                         [](const auto& info) { return std::string(colsCases()[info.param].name); });

TEST(ScaleColsRowEdges, OneByteWeightsSumTo127Over128InSsse3RowsOnly) {
    if (!imageProcessorHasSsse3()) GTEST_SKIP() << "no SSSE3";
    // With equal neighbours, interpolation has nothing to mix, so any drop below 255 comes from
    // the weights alone: 255 * 127 / 128 is 253.007, which gives 253.
    const std::vector<uint8_t> flat(64, 255);
    uint8_t out[16];
    scaleColsBilinear8(out, flat.data(), 16, 0x3000, 0x12345);
    for (int j = 0; j < 16; ++j) EXPECT_EQ(out[j], 253) << j;
    // Width 10 is one group of eight plus a tail of two. The group loses the 1/128 and the tail
    // keeps the full 255, which is the b8any rule seen from outside.
    scaleColsBilinear8AnyWidth(out, flat.data(), 10, 0x3000, 0x12345);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(out[j], 253) << j;
    EXPECT_EQ(out[8], 255);
    EXPECT_EQ(out[9], 255);
}

TEST(ScaleColsRowEdges, Point24WritesEveryPixelOfAnOddWidth) {
    const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    GuardedBuffer dst(9);
    // The positions are 0x08000, 0x22aaa and 0x3d554. The fraction is dropped, not rounded: the
    // last is about 3.83 and still selects pixel 3.
    scaleColsPoint24Scalar(dst.data(), src.data(), 3, 0x8000, 0x1aaaa);  // pixels 0, 2, 3
    EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + 9),
              (std::vector<uint8_t>{1, 2, 3, 7, 8, 9, 10, 11, 12}));
}

TEST(ScaleColsRowEdges, Up2x8DoublesEverySample) {
    const auto src = guarded({10, 20, 30});
    // Width 5 ends in the middle of a pair, so 30 must be written once, not twice. Both widths
    // need just the three source samples in front of the guard.
    for (int w : {5, 6}) {
        GuardedBuffer dst{size_t(w)};
        // x and dx are passed as 0, so the doubling cannot come from them; they are there to fit
        // the common column signature.
        scaleColsUp2x8Scalar(dst.data(), src->data(), w, 0, 0);
        const std::vector<uint8_t> expected = {10, 10, 20, 20, 30, 30};
        EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + w),
                  std::vector<uint8_t>(expected.begin(), expected.begin() + w));
    }
}

// ---- Blend rows ----

struct BlendCase {
    const char* name;
    BlendRowFn fn;
    // Counted in bytes, not pixels, since blend rows take their length in bytes.
    int block;
    bool ssse3;
};

const std::vector<BlendCase>& blendCases() {
    static const std::vector<BlendCase> cases = {
        {"Blend", rowBlend, 16, true},
        {"BlendAnyWidth", rowBlendAnyWidth, 1, true},
        {"BlendPortable", rowBlendPortable, 1, false},
    };
    return cases;
}

// The parameter is an index into blendCases().
class BlendRow : public ::testing::TestWithParam<size_t> {};

// Compares a row with golden::blendRow for a second row that lies after, before or on top of the
// first, so the stride has to be treated as a signed value.
TEST_P(BlendRow, MatchesGoldenForEveryStrideSign) {
    const BlendCase& c = blendCases()[GetParam()];
    if (skipSsse3(c.ssse3)) GTEST_SKIP() << "no SSSE3";
    uint32_t seed = 7;
    for (int bytes : {1, 5, 15, 16, 17, 31, 32, 48, 63, 100, 160, 224, 1000}) {
        if (bytes % c.block) continue;
        // The fractions gather around 0, the midpoint 128 and the maximum 255, where special cases
        // and rounding would show.
        for (int f : {0, 1, 2, 64, 127, 128, 129, 200, 254, 255}) {
            // Two rows back to back; the later one ends at the guard. Stride +bytes reads
            // the later row as row1, -bytes the earlier one, 0 the same row.
            const auto rows = guarded(noise(size_t(2) * bytes, seed++));
            const uint8_t* first = rows->data();
            const uint8_t* second = first + bytes;
            struct Layout { const uint8_t* row0; ptrdiff_t stride; };
            for (const Layout& l : {Layout{first, bytes}, Layout{second, -ptrdiff_t(bytes)}, Layout{second, 0}}) {
                // The model gets both row pointers, while the row under test has to find the
                // second one from the stride.
                const auto expected = golden::blendRow(l.row0, l.row0 + l.stride, size_t(bytes), f);
                GuardedBuffer dst{size_t(bytes)};
                // A known fill makes an unwritten byte show up wherever the expected value is not
                // 0xa5.
                std::memset(dst.data(), 0xa5, dst.size());
                c.fn(dst.data(), l.row0, l.stride, bytes, f);
                ASSERT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + bytes), expected)
                    << c.name << " bytes " << bytes << " f " << f << " stride " << l.stride;
            }
        }
    }
}

// With fraction 0 the output must be a plain copy of the first row. A stray read of the second row
// would not merely give a wrong value; it would fault. Callers can therefore pass a last row that
// has nothing after it.
TEST_P(BlendRow, FractionZeroDoesNotReadTheSecondRow) {
    const BlendCase& c = blendCases()[GetParam()];
    if (skipSsse3(c.ssse3)) GTEST_SKIP() << "no SSSE3";
    // The 16-byte block row runs at 16 and 48 only; 20 and 7 exercise the tails of the any-width
    // rows.
    for (int bytes : {16, 20, 48, 7}) {
        if (bytes % c.block) continue;
        // One row at the end of its buffer: row1 would lie in the inaccessible page.
        const auto row = guarded(noise(size_t(bytes), 99));
        GuardedBuffer dst{size_t(bytes)};
        c.fn(dst.data(), row->data(), bytes, bytes, 0);
        EXPECT_EQ(0, std::memcmp(dst.data(), row->data(), size_t(bytes))) << c.name << " " << bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(All, BlendRow, ::testing::Range(size_t(0), blendCases().size()),
                         [](const auto& info) { return std::string(blendCases()[info.param].name); });

TEST(BlendRowEdges, HalfAndFullFractions) {
    for (BlendRowFn fn : {rowBlendPortable, rowBlend}) {
        // Moves on instead of skipping the test, so the portable row is still checked on a
        // processor without SSSE3.
        if (fn == rowBlend && !imageProcessorHasSsse3()) continue;
        // Row 0 is bytes 0 to 15 and row 1 bytes 16 to 31, which matches the stride of 16.
        uint8_t rows[32], out[16];
        std::memset(rows, 0, 16);
        std::memset(rows + 16, 255, 16);
        fn(out, rows, 16, 16, 255);
        // Fraction 255 stops short of the full second row: blending 0 with 255 gives 254, not 255.
        EXPECT_EQ(out[0], 254);
        rows[0] = 3;
        rows[16] = 6;
        fn(out, rows, 16, 16, 128);
        EXPECT_EQ(out[0], 5);  // (3 + 6 + 1) >> 1
        // Byte 1 still holds 0 and 255, so the half blend is (0 + 255 + 1) >> 1 = 128.
        EXPECT_EQ(out[1], 128);
    }
}

// ---- 2:1 rows ----

enum class Down2Kind { Point, Linear, BoxOnce, BoxTwice, BoxTwiceThenOnce };

// One 2:1 row with the arithmetic expected of it. The box kinds differ in how often they round,
// and BoxTwiceThenOnce rounds twice in whole blocks and once in the tail.
struct Down2Case {
    const char* name;
    ScaleDown2Fn fn;
    int bpp;
    // Counted in output pixels; each output consumes two source pixels.
    int block;
    bool ssse3;
    Down2Kind kind;
};

const std::vector<Down2Case>& down2Cases() {
    using K = Down2Kind;
    static const std::vector<Down2Case> cases = {
        {"Box8", scaleDown2Box8, 1, 16, true, K::BoxOnce},
        {"Box8AnyWidth", scaleDown2Box8AnyWidth, 1, 1, true, K::BoxOnce},
        {"Box8Scalar", scaleDown2Box8Scalar, 1, 1, false, K::BoxOnce},
        {"Box24", scaleDown2Box24, 3, 16, true, K::BoxTwice},
        {"Box24Portable", scaleDown2Box24Portable, 3, 1, false, K::BoxTwice},
        {"Box24AnyWidth", scaleDown2Box24AnyWidth, 3, 1, true, K::BoxTwiceThenOnce},
        {"Box24AnyWidthPortable", scaleDown2Box24AnyWidthPortable, 3, 1, false, K::BoxTwiceThenOnce},
        {"Box24Scalar", scaleDown2Box24Scalar, 3, 1, false, K::BoxOnce},
        {"Box32", scaleDown2Box32, 4, 4, true, K::BoxTwice},
        {"Box32Portable", scaleDown2Box32Portable, 4, 1, false, K::BoxTwice},
        {"Box32AnyWidth", scaleDown2Box32AnyWidth, 4, 1, true, K::BoxTwiceThenOnce},
        {"Box32AnyWidthPortable", scaleDown2Box32AnyWidthPortable, 4, 1, false, K::BoxTwiceThenOnce},
        {"Box32Scalar", scaleDown2Box32Scalar, 4, 1, false, K::BoxOnce},
        {"Linear8Scalar", scaleDown2Linear8Scalar, 1, 1, false, K::Linear},
        {"Linear24Scalar", scaleDown2Linear24Scalar, 3, 1, false, K::Linear},
        {"Linear32Scalar", scaleDown2Linear32Scalar, 4, 1, false, K::Linear},
        {"Point8", scaleDown2Point8, 1, 16, true, K::Point},
        {"Point8AnyWidth", scaleDown2Point8AnyWidth, 1, 1, true, K::Point},
        {"Point8Scalar", scaleDown2Point8Scalar, 1, 1, false, K::Point},
        {"Point24Scalar", scaleDown2Point24Scalar, 3, 1, false, K::Point},
        {"Point32Scalar", scaleDown2Point32Scalar, 4, 1, false, K::Point},
    };
    return cases;
}

// The parameter is an index into down2Cases().
class ScaleDown2Row : public ::testing::TestWithParam<size_t> {};

// Works out the expected row here, channel by channel, taking only the two box averages from the
// golden model, then compares it with the row's output.
TEST_P(ScaleDown2Row, MatchesGoldenAtGuardedRowEnd) {
    const Down2Case& c = down2Cases()[GetParam()];
    if (skipSsse3(c.ssse3)) GTEST_SKIP() << "no SSSE3";
    // Only the box kinds read a second row, so this flag decides how much source to allocate.
    const bool box = c.kind != Down2Kind::Point && c.kind != Down2Kind::Linear;
    // Block length in outputs where BoxTwiceThenOnce changes its rounding. At three bytes per
    // pixel and width 20, outputs 0 to 15 round twice and 16 to 19 once; at four bytes and width
    // 7, outputs 0 to 3 round twice and 4 to 6 once. The other kinds ignore it.
    const int tailBlock = c.bpp == 3 ? 16 : 4;
    uint32_t seed = 11;
    for (int w : {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 20, 31, 32, 33, 48, 112, 224}) {
        if (w % c.block) continue;
        const size_t rowBytes = size_t(2) * w * c.bpp;
        // Box rows read two rows, the second ending at the guard; the point and linear rows
        // get one row and a stride that would point into the guard page.
        const auto src = guarded(noise(box ? 2 * rowBytes : rowBytes, seed++));
        const uint8_t* row0 = src->data();
        // For point and linear rows this points just past the buffer, so it may be dereferenced
        // only in the box cases below.
        const uint8_t* row1 = row0 + rowBytes;
        std::vector<uint8_t> expected;
        for (int j = 0; j < w; ++j) {
            for (int ch = 0; ch < c.bpp; ++ch) {
                // Byte offset of the left pixel of pair j; its right neighbour lies bpp bytes
                // further on. For j 2, channel 1 and three bytes per pixel, p is 13 and the
                // neighbour is at 16.
                const size_t p = size_t(2) * j * c.bpp + ch;
                const int a = row0[p], b = row0[p + c.bpp];
                int v = 0;
                switch (c.kind) {
                    // Point sampling keeps the right pixel of each pair, not the left one.
                    case Down2Kind::Point: v = b; break;
                    case Down2Kind::Linear: v = (a + b + 1) >> 1; break;
                    case Down2Kind::BoxOnce: v = golden::boxOnce(a, b, row1[p], row1[p + c.bpp]); break;
                    case Down2Kind::BoxTwice: v = golden::boxTwice(a, b, row1[p], row1[p + c.bpp]); break;
                    case Down2Kind::BoxTwiceThenOnce:
                        // Outputs before the last whole block boundary round twice, those from it
                        // on round once.
                        v = j < w - w % tailBlock ? golden::boxTwice(a, b, row1[p], row1[p + c.bpp])
                                                  : golden::boxOnce(a, b, row1[p], row1[p + c.bpp]);
                        break;
                }
                expected.push_back(uint8_t(v));
            }
        }
        for (uint8_t fill : {0x00, 0xff}) {
            GuardedBuffer dst(size_t(w) * c.bpp);
            std::memset(dst.data(), fill, dst.size());
            // These rows take source, stride, destination and width, so the pointers are in the
            // opposite order to the column and blend rows.
            c.fn(row0, ptrdiff_t(rowBytes), dst.data(), w);
            ASSERT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + dst.size()), expected)
                << c.name << " width " << w;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ScaleDown2Row, ::testing::Range(size_t(0), down2Cases().size()),
                         [](const auto& info) { return std::string(down2Cases()[info.param].name); });

TEST(ScaleDown2RowEdges, FourByteBoxRoundsTwiceInSsse3RowAndOnceInTail) {
    uint8_t rows[64] = {};  // row0 at 0, row1 at 32
    // A single 1 among four samples tells the roundings apart. Rounding once gives (1 + 0 + 0 + 0
    // + 2) >> 2 = 0. Rounding twice gives (1 + 0 + 1) >> 1 = 1 for one pair and 0 for the other,
    // then again (1 + 0 + 1) >> 1 = 1.
    rows[0] = 1;
    uint8_t out[16];
    // Four outputs need eight source pixels of four bytes, which fills the 32-byte stride exactly.
    scaleDown2Box32Scalar(rows, 32, out, 4);
    EXPECT_EQ(out[0], 0);
    scaleDown2Box32Portable(rows, 32, out, 4);
    EXPECT_EQ(out[0], 1);
    if (imageProcessorHasSsse3()) {
        scaleDown2Box32(rows, 32, out, 4);
        EXPECT_EQ(out[0], 1);
    }
}

// ---- Copy rows ----

TEST(CopyRow, CopiesEveryWidthWithinTheRow) {
    struct Case { const char* name; CopyRowFn fn; int block; bool ssse3; };
    for (const Case& c : {Case{"Copy", rowCopy, 32, true}, Case{"CopyAnyWidth", rowCopyAnyWidth, 1, true},
                          Case{"CopyPortable", rowCopyPortable, 1, false}}) {
        // Moves on to the next case, because the portable row in the same loop can run on any
        // processor.
        if (skipSsse3(c.ssse3)) continue;
        for (int bytes : {1, 17, 31, 32, 33, 64, 100, 1000}) {
            if (bytes % c.block) continue;
            const auto src = guarded(noise(size_t(bytes), uint32_t(bytes)));
            GuardedBuffer dst{size_t(bytes)};
            // Copy rows take the source first. Both buffers are exactly the row's size, so copying
            // in whole blocks past an uneven end does not fit.
            c.fn(src->data(), dst.data(), bytes);
            EXPECT_EQ(0, std::memcmp(src->data(), dst.data(), size_t(bytes))) << c.name << " " << bytes;
        }
    }
}

// ---- Selectors ----

TEST(ScaleRowSelectors, PickBlockRowsForWholeMultiples) {
    if (!imageProcessorHasSsse3()) GTEST_SKIP() << "no SSSE3";
    // Pins the feature answer for this test, so the choices below depend only on the arguments.
    // The earlier answer comes back at the end of the scope.
    ScopedImageSsse3Override ssse3(true);
    // The arguments are width, bytes per pixel and filter. Filter 1 gives the same linear row at
    // 30 and at 32, as whole blocks play no part there.
    EXPECT_EQ(selectScaleDown2(30, 3, 1), scaleDown2Linear24Scalar);
    EXPECT_EQ(selectScaleDown2(32, 3, 1), scaleDown2Linear24Scalar);
    // 32 is a multiple of the 16-pixel block, so the block row is chosen; 30 is not and gets the
    // any-width row.
    EXPECT_EQ(selectScaleDown2(32, 3, 2), scaleDown2Box24);
    EXPECT_EQ(selectScaleDown2(30, 3, 2), scaleDown2Box24AnyWidth);
    EXPECT_EQ(selectScaleDown2(30, 3, 0), scaleDown2Point24Scalar);
    EXPECT_EQ(selectScaleDown2(112, 1, 2), scaleDown2Box8);
    // Filter 3 leads to the box rows just as filter 2 does.
    EXPECT_EQ(selectScaleDown2(100, 1, 3), scaleDown2Box8AnyWidth);
    EXPECT_EQ(selectScaleDown2(112, 1, 0), scaleDown2Point8);
    EXPECT_EQ(selectScaleDown2(100, 1, 0), scaleDown2Point8AnyWidth);
    EXPECT_EQ(selectScaleDown2(100, 1, 1), scaleDown2Linear8Scalar);
    EXPECT_EQ(selectScaleDown2(8, 4, 2), scaleDown2Box32);
    EXPECT_EQ(selectScaleDown2(9, 4, 2), scaleDown2Box32AnyWidth);
    EXPECT_EQ(selectScaleDown2(9, 4, 0), scaleDown2Point32Scalar);
    EXPECT_EQ(selectScaleCols(224, 1, 2), scaleColsBilinear8);
    // For columns filter 1 already means bilinear, unlike the 2:1 rows, where it selects the
    // linear row.
    EXPECT_EQ(selectScaleCols(112, 1, 1), scaleColsBilinear8);
    EXPECT_EQ(selectScaleCols(100, 1, 2), scaleColsBilinear8AnyWidth);
    EXPECT_EQ(selectScaleCols(7, 3, 0), scaleColsPoint24Scalar);
    EXPECT_EQ(selectScaleCols(224, 1, 0), scaleColsPoint8Scalar);
    EXPECT_EQ(selectScaleCols(8, 4, 0), scaleColsPoint32Scalar);
    EXPECT_EQ(selectScaleCols(8, 4, 2), scaleColsBilinear32);
    EXPECT_EQ(selectScaleCols(9, 4, 2), scaleColsBilinear32AnyWidth);
    EXPECT_EQ(selectScaleCols(9, 3, 2), scaleColsBilinear24);
    // The blend choice depends on bytes, not pixels: 10 pixels of 4 bytes are 40, not a multiple
    // of 16, while 12 pixels are 48, which is.
    EXPECT_EQ(selectBlendRow(10, 4, 2), rowBlendAnyWidth);
    EXPECT_EQ(selectBlendRow(12, 4, 2), rowBlend);
    EXPECT_EQ(selectBlendRow(224, 1, 0), rowBlend);
    EXPECT_EQ(selectCopyRow(64), rowCopy);
    EXPECT_EQ(selectCopyRow(65), rowCopyAnyWidth);
}

TEST(ScaleRowSelectors, WithoutSsse3NoSsse3RowIsHandedOut) {
    // Switches the feature off whatever the processor has. The test only compares addresses and
    // calls no row, so it runs everywhere.
    ScopedImageSsse3Override none(false);
    // Casting to const void* lets rows with different signatures share one set. A new SSSE3 row
    // has to be added here as well, or the loops below would not notice it being handed out.
    const std::set<const void*> ssse3Rows = {
        reinterpret_cast<const void*>(rowBlend), reinterpret_cast<const void*>(rowBlendAnyWidth),
        reinterpret_cast<const void*>(rowCopy), reinterpret_cast<const void*>(rowCopyAnyWidth),
        reinterpret_cast<const void*>(scaleColsBilinear8), reinterpret_cast<const void*>(scaleColsBilinear8AnyWidth),
        reinterpret_cast<const void*>(scaleColsBilinear32), reinterpret_cast<const void*>(scaleColsBilinear32AnyWidth),
        reinterpret_cast<const void*>(scaleColsBilinear24), reinterpret_cast<const void*>(scaleDown2Box8),
        reinterpret_cast<const void*>(scaleDown2Box8AnyWidth), reinterpret_cast<const void*>(scaleDown2Box24),
        reinterpret_cast<const void*>(scaleDown2Box24AnyWidth), reinterpret_cast<const void*>(scaleDown2Box32),
        reinterpret_cast<const void*>(scaleDown2Box32AnyWidth), reinterpret_cast<const void*>(scaleDown2Point8),
        reinterpret_cast<const void*>(scaleDown2Point8AnyWidth)};
    // A generic lambda, because each selector returns a different function pointer type.
    auto isSsse3 = [&](auto fn) { return ssse3Rows.count(reinterpret_cast<const void*>(fn)) != 0; };
    for (int w : {1, 3, 4, 8, 16, 30, 32, 100, 224}) {
        for (int bpp : {1, 3, 4}) {
            for (int filter : {0, 1, 2, 3}) {
                EXPECT_FALSE(isSsse3(selectBlendRow(w, bpp, filter))) << w << " " << bpp;
                EXPECT_FALSE(isSsse3(selectScaleCols(w, bpp, filter))) << w << " " << bpp << " " << filter;
                EXPECT_FALSE(isSsse3(selectScaleDown2(w, bpp, filter))) << w << " " << bpp << " " << filter;
            }
        }
        // A multiple of 32 is the length at which the block copy would be picked with SSSE3 on, so
        // this is where a missed check would show.
        EXPECT_FALSE(isSsse3(selectCopyRow(w * 32)));
    }
    // The fallbacks are the portable rows, not the scalar ones. In colsCases and down2Cases they
    // share the arithmetic of their SSSE3 counterparts, so output does not change with the
    // processor.
    EXPECT_EQ(selectScaleCols(224, 1, 2), scaleColsBilinear8Portable);
    EXPECT_EQ(selectScaleCols(100, 1, 2), scaleColsBilinear8AnyWidthPortable);
    EXPECT_EQ(selectScaleDown2(30, 3, 2), scaleDown2Box24AnyWidthPortable);
}

}  // namespace

namespace {

TEST(ImageCpuFeatures, OverridesNestAndRestore) {
    const bool real = VexaMobile::imageProcessorHasSsse3();
    // With no override alive the two queries must agree, so an override leaked by another test
    // would fail here.
    EXPECT_EQ(VexaMobile::imageCpuHasSsse3(), real);
    {
        VexaMobile::ScopedImageSsse3Override off(false);
        EXPECT_FALSE(VexaMobile::imageCpuHasSsse3());
        {
            VexaMobile::ScopedImageSsse3Override on(true);
            EXPECT_TRUE(VexaMobile::imageCpuHasSsse3());
        }
        // Leaving the inner scope brings back the outer override, not the processor's own answer,
        // so each object has to restore the state it found.
        EXPECT_FALSE(VexaMobile::imageCpuHasSsse3());
    }
    EXPECT_EQ(VexaMobile::imageCpuHasSsse3(), real);
}

}  // namespace
