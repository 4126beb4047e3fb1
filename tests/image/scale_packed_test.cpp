// Packed-pixel scaling against the golden model, its whole-step paths and its rejections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/scale.h"
#include "image/scale_internal.h"
#include "tests/image/scale_test_util.h"
#include "tests/support/image_golden_scale.h"

namespace {

using namespace VexaMobile;
using scaletest::GuardedImage;
using scaletest::PaddedDestination;
using scaletest::Rows;
using scaletest::RowsScope;
using scaletest::Size;
using Guard = testsupport::GuardedBuffer::Guard;

// Returns sizes that steer the scaler onto its different paths: tiny outputs, the same size, one
// side kept, exact halves, quarters and thirds, and near misses such as w + 3 by h + 1. The guards
// below keep the divided sides at 1 or more, and a size may appear twice for small sources.
std::vector<Size> destinationsFor(Size s) {
    std::vector<Size> d = {{1, 1},         {3, 2},           {7, 5},          {16, 9},
                           {s.w, s.h},     {s.w, s.h * 2 + 1}, {s.w, (s.h + 1) / 2}, {(s.w + 1) / 2, s.h},
                           {s.w * 2, s.h}, {s.w + 3, s.h + 1}, {s.w, 3 * s.h}};
    if (s.w >= 2) d.push_back({s.w / 2, s.h * 2});           // dx = 2.0 (for even widths) upward
    if (s.w >= 2 && s.h >= 2) d.push_back({s.w / 2, s.h / 2});
    if (s.w >= 2 && s.h >= 4) d.push_back({s.w / 2, s.h / 4});  // dx = 2.0, dy = 4.0
    if (s.w >= 3 && s.h >= 3) d.push_back({s.w / 3, s.h / 3});  // odd whole steps
    if (s.w >= 3) d.push_back({s.w / 3, s.h});
    // The cap of 2304 source pixels keeps this large case to the smaller sources: 32x32 grows to
    // 65x64, while 48x64 (3072) is left out. The odd width keeps the horizontal step off an exact
    // half.
    if (s.w * s.h <= 48 * 48) d.push_back({s.w * 2 + 1, s.h * 2});
    return d;
}

const std::vector<Size>& sourceSizes() {
    // Built once and returned by reference, so the sweep can loop over it repeatedly. One-pixel
    // sides have no neighbour to blend with; 300x300 divides exactly by 2, 3 and 4.
    static const std::vector<Size> sizes = {{1, 1},   {1, 4},   {4, 1},   {8, 1},    {2, 3},
                                            {5, 5},   {9, 2},   {16, 8},  {17, 13},  {32, 32},
                                            {33, 18}, {48, 64}, {100, 60}, {160, 90}, {300, 300}};
    return sizes;
}

// The parameter picks the row routines, so the same sweep must match the golden model with SSSE3
// and with portable rows.
class ResizePackedSweep : public ::testing::TestWithParam<Rows> {};

TEST_P(ResizePackedSweep, MatchesGoldenForEverySizeFilterAndPixelSize) {
    if (!scaletest::rowsAvailable(GetParam())) GTEST_SKIP() << "no SSSE3";
    // Has to outlive every resize in the test, so it sits at the top of the body, after the
    // availability check.
    RowsScope rows(GetParam());
    // Counts up once per source image: 2 pixel sizes x 15 sizes x 2 guards use seeds 900 to 959,
    // the same ones for both row kinds.
    uint32_t seed = 900;
    for (int bpp : {3, 4}) {
        for (Size s : sourceSizes()) {
            for (Guard guard : {Guard::After, Guard::Before}) {
                // With the guard in front, even-height sources are bottom-up and odd ones
                // top-down, so both row orders meet that guard.
                const bool bottomUp = guard == Guard::Before && s.h % 2 == 0;
                GuardedImage src(s.w, s.h, bpp, guard, 0, bottomUp);
                src.fillNoise(seed++);
                for (Size d : destinationsFor(s)) {
                    if (d.w < 1 || d.h < 1) continue;
                    // 0 is point sampling, 1 linear and 2 bilinear.
                    for (int filter : {0, 1, 2}) {
                        SCOPED_TRACE(std::to_string(bpp) + " bytes " + std::to_string(s.w) + "x" +
                                     std::to_string(s.h) + " -> " + std::to_string(d.w) + "x" +
                                     std::to_string(d.h) + " filter " + std::to_string(filter) +
                                     (guard == Guard::After ? " after" : " before"));
                        // A new destination for each combination, so pixels left by an earlier
                        // filter cannot hide a row that was not written.
                        PaddedDestination dst(d.w, d.h, bpp, 3);
                        ASSERT_EQ(0, resizePacked(src.data(), src.stride(), s.w, s.h, dst.image.data(),
                                                  dst.image.stride(), d.w, d.h, bpp, filter));
                        ASSERT_EQ(dst.image.dense(), golden::resizePacked(src.view(), d.w, d.h, filter));
                        // The dense comparison covers pixels only; this check catches a row
                        // routine that writes past the row's end.
                        ASSERT_TRUE(dst.paddingIntact());
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ResizePackedSweep, ::testing::Values(Rows::Ssse3, Rows::Portable),
                         [](const auto& info) { return std::string(scaletest::rowsName(info.param)); });

// ---- Whole-step paths ----

TEST(ResizePackedPaths, HalfSizeBoxFromTheCornerAndPointFromOddPixels) {
    GuardedImage src(448, 448, 4, Guard::After);
    src.fillNoise(21);
    GuardedImage box(224, 224, 4, Guard::After), point(224, 224, 4, Guard::After);
    ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 448, 448, box.data(), box.stride(), 224, 224, 4, 2));
    ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 448, 448, point.data(), point.stride(), 224, 224, 4, 0));
    // Strides of 31 rows and 29 columns sample 8 x 8 outputs spread over the image; all four
    // channels are checked at each.
    for (int r = 0; r < 224; r += 31) {
        for (int c = 0; c < 224; c += 29) {
            for (int ch = 0; ch < 4; ++ch) {
                // One output pixel covers two source pixels, or 8 bytes. For r = 31, c = 29, a and
                // b point into rows 62 and 63 at byte 232 + ch, and index 4 is the same channel
                // one pixel to the right.
                const uint8_t* a = src.row(2 * r) + 8 * c + ch;
                const uint8_t* b = src.row(2 * r + 1) + 8 * c + ch;
                EXPECT_EQ(box.row(r)[4 * c + ch], golden::boxTwice(a[0], a[4], b[0], b[4]));
                // Point sampling starts at dx / 2 = 1.0 and steps by 2.0, so it takes pixel 2c + 1
                // of row 2r + 1.
                EXPECT_EQ(point.row(r)[4 * c + ch], b[4]);
            }
        }
    }
}

TEST(ResizePackedPaths, EqualSizeCopiesWhateverTheFilter) {
    for (int bpp : {3, 4}) {
        GuardedImage src(23, 7, bpp, Guard::After, 5);
        src.fillNoise(22);
        for (int filter : {0, 1, 2}) {
            GuardedImage dst(23, 7, bpp, Guard::After, 1);
            ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 23, 7, dst.data(), dst.stride(), 23, 7, bpp, filter));
            EXPECT_EQ(dst.dense(), src.dense());
        }
    }
}

// Bilinear starts at 3.0 / 2 - 0.5 = 1.0 and steps by 3.0, so the fraction stays zero and each
// output is a plain copy of one pixel. Output column 7 comes from source column 22.
TEST(ResizePackedPaths, ReductionByThreeSamplesBlockCentres) {
    GuardedImage src(300, 300, 3, Guard::After);
    src.fillNoise(23);
    GuardedImage dst(100, 100, 3, Guard::After);
    ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 300, 300, dst.data(), dst.stride(), 100, 100, 3, 2));
    for (int r = 0; r < 100; r += 9)
        for (int c = 0; c < 100; c += 7)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(dst.row(r)[3 * c + ch], src.row(3 * r + 1)[3 * (3 * c + 1) + ch]);
}

// With dy = 4.0 the rows start at 4.0 / 2 - 0.5 = 1.5, between rows 1 and 2. Each output row
// averages that pair and passes over rows 4r and 4r + 3.
TEST(ResizePackedPaths, HalfWidthQuarterHeightUsesRowPairsOneTwoFiveSix) {
    GuardedImage src(448, 896, 4, Guard::After);
    src.fillNoise(24);
    GuardedImage dst(224, 224, 4, Guard::After);
    ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 448, 896, dst.data(), dst.stride(), 224, 224, 4, 2));
    // Row 223 is the last output and uses source rows 893 and 894, still inside the 896.
    for (int r : {0, 1, 100, 223}) {
        const uint8_t* a = src.row(4 * r + 1);
        const uint8_t* b = src.row(4 * r + 2);
        EXPECT_EQ(dst.row(r)[0], golden::boxTwice(a[0], a[4], b[0], b[4])) << r;
    }
}

TEST(ResizePackedPaths, EqualHeightNarrowingKeepsTheCentredStart) {
    // 640 -> 320 at equal heights: no vertical blending; columns start at dx / 2 - 0.5 = 0.5,
    // halfway between pixels 0 and 1 (7-bit weight 64).
    GuardedImage src(640, 224, 4, Guard::After);
    src.fillNoise(25);
    GuardedImage dst(320, 224, 4, Guard::After);
    ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 640, 224, dst.data(), dst.stride(), 320, 224, 4, 2));
    // The two weights add up to 127, not 128, so the result falls slightly below the true mean:
    // two samples of 255 give (255 * 127) >> 7 = 253.
    for (int r : {0, 100, 223})
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(dst.row(r)[ch], (src.row(r)[ch] * 63 + src.row(r)[4 + ch] * 64) >> 7);
    // The loop above checks only column 0; the golden comparison covers the remaining columns and
    // rows.
    EXPECT_EQ(dst.dense(), golden::resizePacked(src.view(), 320, 224, 2));
}

// ---- Rejections and failures ----

TEST(ResizePackedArguments, RejectsAndWritesNothing) {
    GuardedImage src(16, 16, 4, Guard::After);
    src.fillNoise(26);
    GuardedImage dst(8, 8, 4, Guard::After);
    struct Case { const char* what; int sw, sh, dw, dh, bpp, filter; bool nullSrc, nullDst; };
    // Each case spoils one argument of an otherwise valid 16x16 to 8x8 call, so a result of -1 can
    // be put down to that argument.
    const Case cases[] = {
        {"source width 32768", 32768, 16, 8, 8, 4, 2, false, false},
        {"source height 0", 16, 0, 8, 8, 4, 2, false, false},
        {"negative source width", -16, 16, 8, 8, 4, 2, false, false},
        {"negative source height", 16, -16, 8, 8, 4, 2, false, false},
        {"destination height 0", 16, 16, 8, 0, 4, 2, false, false},
        {"negative destination width", 16, 16, -8, 8, 4, 2, false, false},
        {"filter 3", 16, 16, 8, 8, 4, 3, false, false},
        {"negative filter", 16, 16, 8, 8, 4, -2, false, false},
        {"two bytes per pixel", 16, 16, 8, 8, 2, 2, false, false},
        {"null source", 16, 16, 8, 8, 4, 2, true, false},
        {"null destination", 16, 16, 8, 8, 4, 2, false, true},
    };
    for (const Case& c : cases) {
        // Refilled for every case, so the check of the raw bytes speaks for this call alone.
        dst.fill(9);
        EXPECT_EQ(-1, resizePacked(c.nullSrc ? nullptr : src.data(), src.stride(), c.sw, c.sh,
                                   c.nullDst ? nullptr : dst.data(), dst.stride(), c.dw, c.dh, c.bpp, c.filter))
            << c.what;
        for (uint8_t b : dst.raw()) ASSERT_EQ(b, 9) << c.what;
    }
}

// 32767 in 16.16 fixed point is 0x7fff0000, the last whole width that fits in int32; 32768,
// refused above, would be 2^31. The plane scaler's argument check does accept 32768.
TEST(ResizePackedArguments, LargestAcceptedSourceWidth) {
    GuardedImage src(32767, 1, 4, Guard::After);
    src.fillNoise(27);
    for (int filter : {0, 1, 2}) {
        GuardedImage dst(3, 1, 4, Guard::After);
        ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 32767, 1, dst.data(), dst.stride(), 3, 1, 4, filter));
        EXPECT_EQ(dst.dense(), golden::resizePacked(src.view(), 3, 1, filter));
    }
}

TEST(ResizePackedEdges, OneRowSourceIsStretchedNotReduced) {
    // dx = 2.0 and dy = 0 are both whole and even, but a source of one row has no row pairs:
    // the rows are stretched, and nothing reads past the row (it ends at the guard page).
    for (int bpp : {3, 4}) {
        GuardedImage src(8, 1, bpp, Guard::After);
        src.fillNoise(28);
        for (int dh : {2, 3, 10}) {
            GuardedImage dst(4, dh, bpp, Guard::After);
            ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 8, 1, dst.data(), dst.stride(), 4, dh, bpp, 2));
            EXPECT_EQ(dst.dense(), golden::resizePacked(src.view(), 4, dh, 2));
            // There is only one source row to draw on, so every output row must repeat the first
            // one exactly.
            const std::vector<uint8_t> first(dst.row(0), dst.row(0) + 4 * bpp);
            for (int r = 1; r < dh; ++r)
                EXPECT_EQ(std::vector<uint8_t>(dst.row(r), dst.row(r) + 4 * bpp), first) << r;
        }
    }
}

TEST(ResizePackedEdges, TwoRowsStretchedBeyond65536ToOneReduceTheRowPair) {
    // A vertical stretch of more than 65536 rows per source row makes dy = 0, whole and even like
    // dx = 2.0: a source of two rows has its row pair, so every output row is its 2:1 reduction
    // (box for bilinear, pairs of row 0 for linear). The source ends at the guard page.
    GuardedImage src(4, 2, 4, Guard::After);
    // One value fills all four bytes of a pixel, so the expected results can be worked out per
    // pixel rather than per channel.
    const uint8_t top[4] = {10, 50, 90, 130};
    for (int px = 0; px < 4; ++px) {
        std::memset(src.row(0) + 4 * px, top[px], 4);
        std::memset(src.row(1) + 4 * px, 200, 4);
    }
    struct Case { int filter, dstHeight; uint8_t left, right; };
    // Bilinear averages both rows: (10 + 50 + 200 + 200) / 4 = 115 and (90 + 130 + 200 + 200) / 4
    // = 155. Linear averages row 0 alone: 30 and 110. Linear needs the taller output because its
    // step is 2 * 65536 / height, which at 70000 is still 1; the bilinear step, 65535 / 69999, is
    // already 0 there.
    const Case cases[] = {{2, 70000, 115, 155}, {1, 140000, 30, 110}};
    for (const Case& c : cases) {
        int32_t x = 0, y = 0, dx = 0, dy = 0;
        // Confirms the steps first. If the step arithmetic changed, the resize might take another
        // path and the test would no longer cover this one.
        scaleSteps(4, 2, 2, c.dstHeight, c.filter, &x, &y, &dx, &dy);
        ASSERT_EQ(dx, 0x20000);
        ASSERT_EQ(dy, 0);
        GuardedImage dst(2, c.dstHeight, 4, Guard::After);
        dst.fill(0);
        ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 4, 2, dst.data(), dst.stride(), 2, c.dstHeight, 4,
                                  c.filter));
        const std::vector<uint8_t> want = {c.left, c.left, c.left, c.left, c.right, c.right, c.right, c.right};
        // Walks every row because a tiny non-zero step would show only far down the image.
        for (int r = 0; r < c.dstHeight; ++r)
            ASSERT_EQ(std::vector<uint8_t>(dst.row(r), dst.row(r) + 8), want) << "filter " << c.filter << " row " << r;
        EXPECT_EQ(dst.dense(), golden::resizePacked(src.view(), 2, c.dstHeight, c.filter)) << c.filter;
    }
}

TEST(ResizePackedEdges, LinearColumnsStopAtTheLastPixel) {
    // Widening with linear columns: the last outputs sit past the last pixel's centre. The
    // source ends at the guard page; the pixel after the last is the last pixel.
    for (int bpp : {3, 4}) {
        GuardedImage src(10, 3, bpp, Guard::After);
        src.fillNoise(29);
        // Both widths reach past the last centre. At 25 the step is 26214 and the start 13107, so
        // column 24 lies at 642243 / 65536, about 9.8; at 7 the last column lies at about 9.29.
        // Pixel 9 is the last, so its right-hand neighbour would be beyond the row.
        for (Size d : {Size{25, 3}, Size{25, 7}, Size{7, 2}}) {
            GuardedImage dst(d.w, d.h, bpp, Guard::After);
            ASSERT_EQ(0, resizePacked(src.data(), src.stride(), 10, 3, dst.data(), dst.stride(), d.w, d.h, bpp, 1));
            EXPECT_EQ(dst.dense(), golden::resizePacked(src.view(), d.w, d.h, 1)) << d.w << "x" << d.h;
        }
    }
}

TEST(ResizePackedEdges, WorkBufferFailureIsReported) {
    GuardedImage src(40, 30, 4, Guard::After);
    GuardedImage dst(64, 64, 4, Guard::After);
    // Created after the images and in force to the end of the test, so it covers all four calls.
    ScopedScaleBufferFailure fail;
    // A general reduction and the enlargement below need work buffers, so they must return the
    // failure to the caller.
    EXPECT_EQ(-1, resizePacked(src.data(), src.stride(), 40, 30, dst.data(), dst.stride(), 17, 13, 4, 2));
    EXPECT_EQ(-1, resizePacked(src.data(), src.stride(), 40, 30, dst.data(), dst.stride(), 64, 64, 4, 1));
    // The exact 2:1 box reduction and the point sampling below work straight from source to
    // destination, so they succeed even while buffers are refused.
    EXPECT_EQ(0, resizePacked(src.data(), src.stride(), 40, 30, dst.data(), dst.stride(), 20, 15, 4, 2));
    EXPECT_EQ(0, resizePacked(src.data(), src.stride(), 40, 30, dst.data(), dst.stride(), 17, 13, 4, 0));
}

}  // namespace
