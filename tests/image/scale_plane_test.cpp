// Plane and I420 scaling against the golden model, the arguments it rejects, and the cases at
// the edges of its arithmetic.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <climits>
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

// Destination sizes tried for a source: tiny, the classifier's, same size, equal width or
// height, exact halves and doubles, and near misses of them.
std::vector<Size> destinationsFor(Size s) {
    std::vector<Size> d = {{1, 1}, {2, 1}, {1, 3}, {7, 5}, {16, 9}, {s.w, s.h}, {s.w, s.h * 2 + 1},
                           {s.w, (s.h + 1) / 2}, {(s.w + 1) / 2, s.h}, {s.w * 2, s.h}, {s.w + 1, s.h + 1}};
    if (s.w % 2 == 0 && s.h % 2 == 0) d.push_back({s.w / 2, s.h / 2});
    if (s.w * s.h <= 64 * 64) d.push_back({s.w * 2, s.h * 2});
    if (s.w >= 3 && s.h >= 3) d.push_back({s.w - 1, s.h - 2});
    if (s.w * s.h >= 100 * 100) {
        d.push_back({224, 224});
        d.push_back({112, 112});
    }
    return d;
}

const std::vector<Size>& sourceSizes() {
    static const std::vector<Size> sizes = {{1, 1},   {1, 5},   {5, 1},   {2, 2},   {3, 7},
                                            {7, 3},   {16, 16}, {17, 9},  {33, 31}, {64, 48},
                                            {100, 75}, {160, 112}, {320, 180}, {448, 448}, {640, 480}};
    return sizes;
}

std::string describe(Size s, Size d, int filter, Rows rows, Guard guard, bool bottomUp) {
    return std::to_string(s.w) + "x" + std::to_string(s.h) + " -> " + std::to_string(d.w) + "x" +
           std::to_string(d.h) + " filter " + std::to_string(filter) + " " + scaletest::rowsName(rows) +
           (guard == Guard::After ? " guard after" : " guard before") + (bottomUp ? " bottom-up" : "");
}

class ResizePlaneSweep : public ::testing::TestWithParam<Rows> {};

TEST_P(ResizePlaneSweep, MatchesGoldenForEverySizeAndFilter) {
    if (!scaletest::rowsAvailable(GetParam())) GTEST_SKIP() << "no SSSE3";
    RowsScope rows(GetParam());
    uint32_t seed = 100;
    for (Size s : sourceSizes()) {
        for (Guard guard : {Guard::After, Guard::Before}) {
            const bool bottomUp = guard == Guard::Before && s.h % 2 == 1;
            GuardedImage src(s.w, s.h, 1, guard, 0, bottomUp);
            src.fillNoise(seed++);
            for (Size d : destinationsFor(s)) {
                // Filters 3 (box) and -1 reach resizePlane through the single-plane resize,
                // which passes the filter on unchecked.
                for (int filter : {0, 1, 2, 3, -1}) {
                    SCOPED_TRACE(describe(s, d, filter, GetParam(), guard, bottomUp));
                    const auto expected = golden::resizePlane(src.view(), d.w, d.h, filter);
                    PaddedDestination dst(d.w, d.h, 1, 5);
                    ASSERT_EQ(0, resizePlane(src.data(), src.stride(), s.w, s.h, dst.image.data(),
                                             dst.image.stride(), d.w, d.h, filter));
                    ASSERT_EQ(dst.image.dense(), expected);
                    ASSERT_TRUE(dst.paddingIntact());
                }
            }
        }
    }
}

TEST_P(ResizePlaneSweep, I420FramesOfTheClassifier) {
    if (!scaletest::rowsAvailable(GetParam())) GTEST_SKIP() << "no SSSE3";
    RowsScope rows(GetParam());
    // Frames the classifier meets (and odd ones), scaled to its 224x224 work planes.
    const std::vector<Size> frames = {{640, 480}, {1280, 720}, {320, 180}, {320, 224}, {224, 224},
                                      {448, 448}, {641, 479}, {225, 97}, {1, 1}, {3, 2}};
    uint32_t seed = 500;
    for (Size f : frames) {
        const Size c = {(f.w + 1) / 2, (f.h + 1) / 2};
        GuardedImage y(f.w, f.h, 1, Guard::After), u(c.w, c.h, 1, Guard::After), v(c.w, c.h, 1, Guard::After);
        y.fillNoise(seed++);
        u.fillNoise(seed++);
        v.fillNoise(seed++);
        for (int filter : {0, 1, 2}) {
            SCOPED_TRACE(describe(f, {224, 224}, filter, GetParam(), Guard::After, false));
            GuardedImage dy(224, 224, 1, Guard::After), du(112, 112, 1, Guard::After), dv(112, 112, 1, Guard::After);
            ASSERT_EQ(0, resizeI420(y.data(), y.stride(), u.data(), u.stride(), v.data(), v.stride(), f.w, f.h,
                                    dy.data(), dy.stride(), du.data(), du.stride(), dv.data(), dv.stride(),
                                    224, 224, filter));
            EXPECT_EQ(dy.dense(), golden::resizePlane(y.view(), 224, 224, filter));
            EXPECT_EQ(du.dense(), golden::resizePlane(u.view(), 112, 112, filter));
            EXPECT_EQ(dv.dense(), golden::resizePlane(v.view(), 112, 112, filter));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ResizePlaneSweep, ::testing::Values(Rows::Ssse3, Rows::Portable),
                         [](const auto& info) { return std::string(scaletest::rowsName(info.param)); });

TEST(ResizePlaneRows, ResultsDoNotDependOnTheProcessor) {
    if (!imageProcessorHasSsse3()) GTEST_SKIP() << "no SSSE3";
    GuardedImage src(640, 480, 1, Guard::After);
    src.fillNoise(3);
    std::vector<uint8_t> results[2];
    for (int k = 0; k < 2; ++k) {
        ScopedImageSsse3Override o(k == 0);
        GuardedImage dst(224, 224, 1, Guard::After);
        ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 640, 480, dst.data(), dst.stride(), 224, 224, 2));
        results[k] = dst.dense();
    }
    EXPECT_EQ(results[0], results[1]);
}

// ---- Steps ----

TEST(ScaleSteps, ClassifierFrameAndChroma) {
    for (Size s : {Size{640, 480}, Size{320, 240}}) {
        const int d = s.w == 640 ? 224 : 112;
        int32_t x = 0, y = 0, dx = 0, dy = 0;
        scaleSteps(s.w, s.h, d, d, 2, &x, &y, &dx, &dy);
        EXPECT_EQ(dx, 187245);
        EXPECT_EQ(x, 60854);
        EXPECT_EQ(dy, 140434);
        EXPECT_EQ(y, 37449);
    }
}

TEST(ScaleSteps, FiltersAndDirections) {
    struct Case { int src, dst, filter; int32_t start, step; };
    const Case cases[] = {
        {100, 300, 2, 0, (100 * 65536 - 0x10001) / 299},  // upscale: from sample 0
        {300, 100, 2, 0x18000 - 0x8000, 0x30000},          // reduction by three: centre sample
        {7, 7, 2, 0, 0x10000},
        {100, 300, 1, 21845 / 2, 21845},
        {300, 100, 0, 0x18000, 0x30000},
        {1, 1, 2, 0, 0x10000},
        {32768, 1, 0, 1 << 30, INT32_MAX},           // the step 2^31 does not fit: held
        {32768, 1, 2, (1 << 30) - 0x8000, INT32_MAX},
        {1, 2, 2, 0, 0},                             // a one-sample source stays on its sample
        {1, 3, 2, 0, 0},
        {2, 1000, 2, 0, 65},
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0, dx = 0, dy = 0;
        scaleSteps(c.src, c.src, c.dst, c.dst, c.filter, &x, &y, &dx, &dy);
        EXPECT_EQ(x, c.start) << c.src << "->" << c.dst << " filter " << c.filter;
        EXPECT_EQ(dx, c.step) << c.src << "->" << c.dst << " filter " << c.filter;
        EXPECT_EQ(y, x);
        EXPECT_EQ(dy, dx);
    }
    EXPECT_EQ(fixedDiv(32768, 1), INT32_MAX);
    EXPECT_EQ(fixedDiv(3, 2), 0x18000);
}

// ---- Paths the Parts name ----

TEST(ResizePlanePaths, EqualSizesCopyWhateverTheFilter) {
    GuardedImage src(37, 11, 1, Guard::After, 3);
    src.fillNoise(5);
    for (int filter : {0, 1, 2, 3}) {
        GuardedImage dst(37, 11, 1, Guard::After, 9);
        ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 37, 11, dst.data(), dst.stride(), 37, 11, filter));
        EXPECT_EQ(dst.dense(), src.dense());
    }
}

TEST(ResizePlanePaths, ExactHalfUsesBoxOrOddSamples) {
    GuardedImage src(448, 448, 1, Guard::After);
    src.fillNoise(6);
    GuardedImage box(224, 224, 1, Guard::After), point(224, 224, 1, Guard::After);
    ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 448, 448, box.data(), box.stride(), 224, 224, 2));
    ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 448, 448, point.data(), point.stride(), 224, 224, 0));
    for (int r = 0; r < 224; r += 37) {
        for (int c = 0; c < 224; c += 23) {
            const uint8_t* a = src.row(2 * r) + 2 * c;
            const uint8_t* b = src.row(2 * r + 1) + 2 * c;
            EXPECT_EQ(box.row(r)[c], (a[0] + a[1] + b[0] + b[1] + 2) >> 2);
            EXPECT_EQ(point.row(r)[c], b[1]);
        }
    }
}

TEST(ResizePlanePaths, EqualHeightBilinearIsLinear) {
    GuardedImage src(640, 224, 1, Guard::After);
    src.fillNoise(8);
    GuardedImage a(320, 224, 1, Guard::After), b(320, 224, 1, Guard::After);
    ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 640, 224, a.data(), a.stride(), 320, 224, 2));
    ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 640, 224, b.data(), b.stride(), 320, 224, 1));
    EXPECT_EQ(a.dense(), b.dense());
    // Row r is source row r alone, sampled from x = dx / 2 = 1.0: output 0 is sample 1 exactly.
    EXPECT_EQ(a.row(100)[0], (src.row(100)[1] * 127) >> 7);
}

TEST(ResizePlanePaths, EqualWidthSamplesRowsFromTheTop) {
    GuardedImage src(16, 10, 1, Guard::After);
    src.fillNoise(9);
    for (int filter : {0, 1, 2}) {
        GuardedImage dst(16, 4, 1, Guard::After);
        ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 16, 10, dst.data(), dst.stride(), 16, 4, filter));
        EXPECT_EQ(std::vector<uint8_t>(dst.row(0), dst.row(0) + 16), std::vector<uint8_t>(src.row(0), src.row(0) + 16));
    }
    // Stretching rows blends the last pair with fraction 255 at most.
    GuardedImage two(16, 2, 1, Guard::After);
    std::memset(two.row(0), 0, 16);
    std::memset(two.row(1), 255, 16);
    GuardedImage tall(16, 300, 1, Guard::After);
    ASSERT_EQ(0, resizePlane(two.data(), two.stride(), 16, 2, tall.data(), tall.stride(), 16, 300, 2));
    EXPECT_EQ(tall.row(299)[0], 254);
}

TEST(ResizePlanePaths, HeightOnlyScalingStartsAtTheColumnOfX) {
    // A block of `width` pixels from source column x >> 16: (x >> 16) x bytesPerPixel bytes into
    // every row, x's fraction ignored. Each block ends at the last pixel of the last source row,
    // against the guard page.
    struct Block { int bpp; int32_t x; int srcWidth, width; };
    const Block blocks[] = {
        {4, 3 << 16, 11, 8},             // 32-byte rows: the SSSE3 blend alone
        {3, (5 << 16) | 0xbeef, 12, 7},  // 21 bytes: any-width blend
        {1, (2 << 16) | 0x8000, 9, 7},
        {4, 0, 6, 6},
    };
    struct Heights { int srcHeight, dstHeight; int32_t y; };
    const Heights heights[] = {{9, 4, 0}, {5, 13, 0x6000}};
    uint32_t seed = 40;
    for (scaletest::Rows rows : {scaletest::Rows::Ssse3, scaletest::Rows::Portable}) {
        if (!scaletest::rowsAvailable(rows)) continue;
        RowsScope scope(rows);
        for (const Block& b : blocks) {
            for (const Heights& h : heights) {
                GuardedImage src(b.srcWidth, h.srcHeight, b.bpp, Guard::After);
                src.fillNoise(seed++);
                const int32_t dy = fixedDiv(h.srcHeight, h.dstHeight);
                for (int filter : {0, 1, 2}) {
                    SCOPED_TRACE(std::string(scaletest::rowsName(rows)) + " " + std::to_string(b.bpp) +
                                 " bytes x " + std::to_string(b.x) + " rows " + std::to_string(h.srcHeight) +
                                 " -> " + std::to_string(h.dstHeight) + " filter " + std::to_string(filter));
                    PaddedDestination dst(b.width, h.dstHeight, b.bpp, 3);
                    resizePlaneVertical(h.srcHeight, b.width, h.dstHeight, src.stride(), dst.image.stride(),
                                        src.data(), dst.image.data(), b.x, h.y, dy, b.bpp, filter);
                    EXPECT_EQ(dst.image.dense(),
                              golden::resizeVertical(src.view(), b.width, h.dstHeight, b.x, h.y, dy, filter));
                    EXPECT_TRUE(dst.paddingIntact());
                    if (h.y == 0) {  // the first output row is the block of source row 0
                        const uint8_t* block = src.row(0) + (b.x >> 16) * b.bpp;
                        EXPECT_EQ(std::vector<uint8_t>(dst.image.row(0), dst.image.row(0) + b.width * b.bpp),
                                  std::vector<uint8_t>(block, block + b.width * b.bpp));
                    }
                }
            }
        }
    }
}

TEST(ResizePlanePaths, TwoRowsStretchedToAThousand) {
    // The ring never loads a row past row 1 (the source ends at the guard page), the first row is
    // row 0 column-scaled and the last output blends with fraction 253.
    GuardedImage src(50, 2, 1, Guard::After);
    std::memset(src.row(0), 0, 50);
    std::memset(src.row(1), 255, 50);
    GuardedImage dst(70, 1000, 1, Guard::After);
    ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 50, 2, dst.data(), dst.stride(), 70, 1000, 2));
    EXPECT_EQ(dst.row(0)[3], 0);
    // Row 1 column-scaled: 255 with the 16-bit tail weights (70 is not a multiple of 8).
    EXPECT_EQ(dst.row(999)[69], (0 * 3 + 255 * 253 + 128) >> 8);
    EXPECT_EQ(dst.dense(), golden::resizePlane(src.view(), 70, 1000, 2));
}

// ---- Rejected arguments ----

TEST(ResizeI420Arguments, RejectsAndWritesNothing) {
    GuardedImage y(64, 64, 1, Guard::After), u(32, 32, 1, Guard::After), v(32, 32, 1, Guard::After);
    y.fillNoise(1);
    u.fillNoise(2);
    v.fillNoise(3);
    GuardedImage dy(16, 16, 1, Guard::After), du(8, 8, 1, Guard::After), dv(8, 8, 1, Guard::After);
    struct Case { const char* what; int sw, sh, dw, dh, filter; bool nullSrc, nullDst; };
    const Case cases[] = {
        {"source width 0", 0, 64, 16, 16, 2, false, false},
        {"source height 0", 64, 0, 16, 16, 2, false, false},
        {"negative source width", -64, 64, 16, 16, 2, false, false},
        {"negative source height", 64, -64, 16, 16, 2, false, false},
        {"source width above 32768", 32769, 64, 16, 16, 2, false, false},
        {"destination width 0", 64, 64, 0, 16, 2, false, false},
        {"negative destination height", 64, 64, 16, -16, 2, false, false},
        {"filter 3", 64, 64, 16, 16, 3, false, false},
        {"negative filter", 64, 64, 16, 16, -1, false, false},
        {"null source plane", 64, 64, 16, 16, 2, true, false},
        {"null destination plane", 64, 64, 16, 16, 2, false, true},
    };
    for (const Case& c : cases) {
        dy.fill(7);
        du.fill(7);
        dv.fill(7);
        EXPECT_EQ(-1, resizeI420(y.data(), y.stride(), c.nullSrc ? nullptr : u.data(), u.stride(), v.data(),
                                 v.stride(), c.sw, c.sh, dy.data(), dy.stride(), du.data(), du.stride(),
                                 c.nullDst ? nullptr : dv.data(), dv.stride(), c.dw, c.dh, c.filter))
            << c.what;
        for (auto* img : {&dy, &du, &dv})
            for (uint8_t b : img->raw()) ASSERT_EQ(b, 7) << c.what;
        // The filter is no plane check: the single-plane resize passes any filter on, so the
        // two filter cases (whose planes are sound) pass the plane checks and the others fail.
        const bool onlyTheFilterIsBad = c.filter != ScaleFilterBilinear;
        EXPECT_EQ(resizePlaneArgsValid(c.nullSrc ? nullptr : y.data(), c.sw, c.sh,
                                       c.nullDst ? nullptr : dy.data(), c.dw, c.dh),
                  onlyTheFilterIsBad)
            << c.what;
    }
    EXPECT_TRUE(resizePlaneArgsValid(y.data(), 32768, 1, dy.data(), 1, 1));
    EXPECT_TRUE(resizePlaneArgsValid(y.data(), 1, 1, dy.data(), INT32_MAX, INT32_MAX));

    // Strides shorter than a row (in either direction) would make the last row reach past the
    // plane: a 63-sample source has chroma rows of 32 samples, so a chroma stride of 31 is refused.
    struct StrideCase { const char* what; int sw, srcStrideY, srcStrideUV, dstStrideUV; };
    const StrideCase strides[] = {
        {"luma stride one short", 64, 63, 32, 8},
        {"odd width, chroma stride of the truncated half", 63, 64, 31, 8},
        {"negative chroma stride one short", 64, 64, -31, 8},
        {"destination chroma stride short", 64, 64, 32, 7},
    };
    for (const StrideCase& c : strides) {
        dy.fill(7);
        du.fill(7);
        dv.fill(7);
        const uint8_t* srcU = c.srcStrideUV < 0 ? u.data() + 31 * u.stride() : u.data();
        EXPECT_EQ(-1, resizeI420(y.data(), c.srcStrideY, srcU, c.srcStrideUV, v.data(), v.stride(), c.sw, 64,
                                 dy.data(), dy.stride(), du.data(), c.dstStrideUV, dv.data(), dv.stride(), 16, 16, 2))
            << c.what;
        for (auto* img : {&dy, &du, &dv})
            for (uint8_t b : img->raw()) ASSERT_EQ(b, 7) << c.what;
    }
}

// ---- Edges of the arithmetic ----

TEST(ResizePlaneEdges, LargestSourceReducedToOneSample) {
    // A step of 2^31 does not fit in int32: the single output still comes from the middle.
    GuardedImage wide(32768, 1, 1, Guard::After), tall(2, 32768, 1, Guard::After);
    for (int i = 0; i < 32768; ++i) wide.row(0)[i] = tall.row(i)[0] = tall.row(i)[1] = uint8_t(i >> 7);
    for (int filter : {0, 1, 2}) {
        GuardedImage a(1, 1, 1, Guard::After), b(1, 1, 1, Guard::After);
        ASSERT_EQ(0, resizePlane(wide.data(), wide.stride(), 32768, 1, a.data(), 1, 1, 1, filter));
        ASSERT_EQ(0, resizePlane(tall.data(), tall.stride(), 2, 32768, b.data(), 1, 1, 1, filter));
        // Sample 16384 (value 128); bilinear at equal heights is linear.
        EXPECT_EQ(a.row(0)[0], 128) << filter;
        EXPECT_EQ(b.row(0)[0], 128) << filter;
        EXPECT_EQ(a.dense(), golden::resizePlane(wide.view(), 1, 1, filter));
        EXPECT_EQ(b.dense(), golden::resizePlane(tall.view(), 1, 1, filter));
    }
    // resizeI420 accepts the size.
    GuardedImage c(16384, 1, 1, Guard::After);
    c.fillNoise(1);
    uint8_t y = 0, u = 0, v = 0;
    EXPECT_EQ(0, resizeI420(wide.data(), wide.stride(), c.data(), c.stride(), c.data(), c.stride(), 32768, 1,
                            &y, 1, &u, 1, &v, 1, 1, 1, 2));
    EXPECT_EQ(y, 128);
}

TEST(ResizePlaneEdges, LinearColumnsStopAtTheLastSample) {
    // 320 -> 224 samples from x = dx / 2: the last output falls between the last sample and the
    // one after it; it must read the last sample for both (the plane ends at the guard page).
    GuardedImage src(320, 224, 1, Guard::After);
    src.fillNoise(12);
    for (int filter : {1, 2}) {  // filter 2 at equal heights is linear
        GuardedImage dst(224, 224, 1, Guard::After);
        ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 320, 224, dst.data(), dst.stride(), 224, 224, filter));
        const int last = src.row(223)[319];
        EXPECT_EQ(dst.row(223)[223], (last * 127) >> 7);
        EXPECT_EQ(dst.dense(), golden::resizePlane(src.view(), 224, 224, filter));
    }
    // The same through the height upscaler (linear columns read source rows in place) and with
    // the 16-bit tail columns.
    GuardedImage small(10, 3, 1, Guard::After);
    small.fillNoise(13);
    GuardedImage up(25, 7, 1, Guard::After);
    ASSERT_EQ(0, resizePlane(small.data(), small.stride(), 10, 3, up.data(), up.stride(), 25, 7, 1));
    EXPECT_EQ(up.row(6)[24], small.row(2)[9]);
    EXPECT_EQ(up.dense(), golden::resizePlane(small.view(), 25, 7, 1));
}

TEST(ResizePlaneEdges, OneSampleWideSourceStretched) {
    GuardedImage src(1, 4, 1, Guard::Before);
    src.fillNoise(14);
    for (int filter : {1, 2}) {
        GuardedImage dst(2, 9, 1, Guard::After);
        ASSERT_EQ(0, resizePlane(src.data(), src.stride(), 1, 4, dst.data(), dst.stride(), 2, 9, filter));
        EXPECT_EQ(dst.dense(), golden::resizePlane(src.view(), 2, 9, filter));
    }
}

TEST(ResizePlaneEdges, WorkBufferFailureIsReported) {
    GuardedImage y(64, 48, 1, Guard::After), u(32, 24, 1, Guard::After), v(32, 24, 1, Guard::After);
    GuardedImage dy(40, 30, 1, Guard::After), du(20, 15, 1, Guard::After), dv(20, 15, 1, Guard::After);
    ScopedScaleBufferFailure fail;
    // Downscale (row buffer) and upscale (ring) need buffers; copies, 2:1 and point paths do not.
    EXPECT_EQ(-1, resizeI420(y.data(), 64, u.data(), 32, v.data(), 32, 64, 48, dy.data(), 40, du.data(), 20,
                             dv.data(), 20, 40, 30, 2));
    EXPECT_EQ(-1, resizePlane(u.data(), 32, 20, 15, dy.data(), 40, 40, 30, 2));
    EXPECT_EQ(-1, resizePlane(y.data(), 64, 64, 48, dy.data(), 40, 40, 30, 1));
    EXPECT_EQ(0, resizePlane(y.data(), 64, 64, 48, dy.data(), 40, 40, 30, 0));
    EXPECT_EQ(0, resizePlane(y.data(), 64, 64, 48, dy.data(), 32, 32, 24, 2));
}

TEST(ResizePlaneEdges, RowOffsetsBeyondTwoGigabytes) {
    // Rows 2^31 bytes apart: row 2 starts 2^32 bytes into the plane. Only touched pages are real.
    const ptrdiff_t stride = INT32_MAX - 63;
    const int rows = 3, width = 16;
    const size_t bytes = size_t(stride) * (rows - 1) + width;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) GTEST_SKIP() << "cannot reserve address space";
    uint8_t* plane = static_cast<uint8_t*>(p);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) plane[stride * r + c] = uint8_t(40 * r + c);
    golden::Image view{plane, stride, width, rows, 1};
    for (int filter : {0, 2}) {
        std::vector<uint8_t> out(size_t(width) * 5);
        ASSERT_EQ(0, resizePlane(plane, int32_t(stride), width, rows, out.data(), width, width, 5, filter));
        EXPECT_EQ(out, golden::resizePlane(view, width, 5, filter)) << filter;
        // Output row 4 is held on the last pair: row 1 for point sampling, rows 1 and 2 blended
        // with fraction 255 for bilinear.
        EXPECT_EQ(out[4 * width], filter == 0 ? 40 : (40 * 1 + 80 * 255 + 128) >> 8) << filter;
    }
    munmap(p, bytes);
}

}  // namespace
