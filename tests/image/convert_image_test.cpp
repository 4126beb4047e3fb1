// Whole-image conversions of every code against the scalar golden model, with and without
// SSSE3 rows, over odd and even sizes, tight and padded strides, every plane ending at an
// inaccessible page; bottom-up planes against the top-down conversion; and the argument checks
// (nothing written on a rejection).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/cpu_features.h"
#include "image/image.h"
#include "tests/support/image_golden_convert.h"

namespace {

using namespace VexaMobile;
using testsupport::GuardedImage;
namespace golden = testsupport::golden;

// The parameterized suites all draw from this list, so a code added here is run through the
// golden, bottom-up and rejection tests alike. Codes 3 to 5 are not in it.
const int kCodes[] = {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

struct Size {
    int width, height;
};

// Widths 16, 17 and 33 sit at or just past a multiple of 16, the bytes in one SSSE3 register, so
// rows end with different leftovers. Odd sizes make the halved chroma planes round up.
const Size kSizes[] = {{1, 1}, {2, 2}, {3, 3}, {5, 4}, {13, 1}, {16, 2}, {17, 3},
                       {33, 7}, {64, 9}, {100, 5}, {224, 224}};

constexpr uint8_t kUntouched = 0xCD;

std::unique_ptr<GuardedImage> source(int code, Size s, int padding, uint32_t seed) {
    auto img = std::make_unique<GuardedImage>(golden::sourcePlanes(code, s.width, s.height),
                                              s.width, s.height, padding, 0);
    img->fillRandom(seed);
    return img;
}

// The marker fill gives two destinations of one shape the same starting bytes. Comparing whole
// buffers then also exposes a write into the padding between rows.
std::unique_ptr<GuardedImage> destination(int code, Size s, int padding) {
    return std::make_unique<GuardedImage>(golden::destinationPlanes(code, s.width, s.height),
                                          s.width, s.height, padding, kUntouched);
}

// Scans whole planes, padding included, so a single changed byte counts as a write.
bool untouched(const GuardedImage& img) {
    for (size_t p = 0; p < img.planeCount(); ++p)
        for (uint8_t b : img.bytes(p))
            if (b != kUntouched) return false;
    return true;
}

// ssse3: whether the selectors may hand out SSSE3 rows.
using CodeParam = std::tuple<int, bool>;

// Tests of one code with the SSSE3 or the portable rows in force.
class ConvertImageByCode : public ::testing::TestWithParam<CodeParam> {
protected:
    // The skip returns from SetUp before an override is made, and the test body does not run.
    void SetUp() override {
        const bool ssse3 = std::get<1>(GetParam());
        if (ssse3 && !imageProcessorHasSsse3()) GTEST_SKIP() << "the processor has no SSSE3";
        // Held in a member so that it outlives SetUp and covers the test body; a local would be
        // destroyed before the conversion starts.
        level_ = std::make_unique<ScopedImageSsse3Override>(ssse3);
    }

private:
    std::unique_ptr<ScopedImageSsse3Override> level_;
};

class ConvertImageGolden : public ConvertImageByCode {};

TEST_P(ConvertImageGolden, EverySizeAndStrideMatches) {
    const int code = std::get<0>(GetParam());
    uint32_t seed = 1;
    for (const Size& s : kSizes) {
        for (int padding : {0, 5}) {
            // A new seed for each size and padding varies the pixels, while the fixed starting
            // value keeps a failure repeatable.
            auto src = source(code, s, padding, seed++);
            auto got = destination(code, s, padding);
            auto want = destination(code, s, padding);
            ASSERT_EQ(convertColor(&src->desc, &got->desc, code), 0);
            // The golden model writes into its own destination, so neither result can hide an
            // error in the other.
            golden::convertColor(code, src->desc, want->desc);
            for (size_t p = 0; p < got->planeCount(); ++p)
                ASSERT_EQ(got->bytes(p), want->bytes(p))
                    << "plane " << p << " size " << s.width << "x" << s.height << " padding "
                    << padding;
        }
    }
}

// GoogleTest needs unique names made of letters, digits and underscores; code 16 with SSSE3
// becomes Code16Ssse3.
std::string codeParamName(const ::testing::TestParamInfo<CodeParam>& info) {
    return "Code" + std::to_string(std::get<0>(info.param)) +
           (std::get<1>(info.param) ? "Ssse3" : "Portable");
}

INSTANTIATE_TEST_SUITE_P(AllCodes, ConvertImageGolden,
                         ::testing::Combine(::testing::ValuesIn(kCodes), ::testing::Bool()),
                         codeParamName);

// ---- Bottom-up planes ----

// Rows of a plane's buffer in the opposite order, the bytes between rows left in place.
std::vector<uint8_t> rowsReversed(const std::vector<uint8_t>& bytes, golden::PlaneShape shape,
                                  int padding) {
    // With 3-byte rows, 2 bytes of padding and 3 rows the pitch is 5: row 0 moves to offset 10,
    // row 1 stays at 5 and row 2 moves to 0. Only the row bytes are copied, so the last row needs
    // no padding behind it, and a second call restores the original order.
    const size_t pitch = size_t(shape.rowBytes) + size_t(padding);
    std::vector<uint8_t> out(bytes);
    for (size_t r = 0; r < size_t(shape.rows); ++r)
        std::memcpy(&out[(size_t(shape.rows) - 1 - r) * pitch], &bytes[r * pitch], size_t(shape.rowBytes));
    return out;
}

// Addresses plane p bottom up: from its last row in memory, with the stride negated.
void addressBottomUp(ImageDesc& d, size_t p, golden::PlaneShape shape) {
    // The pointer has to move while the stride is still positive. With stride 5 and 3 rows it
    // advances by 10 and the stride becomes -5, so the third row lands on the original start;
    // negating first would move it below the buffer.
    d.plane[p] += ptrdiff_t(d.stride[p]) * (shape.rows - 1);
    d.stride[p] = -d.stride[p];
}

class ConvertImageBottomUp : public ConvertImageByCode {};

// Any set of source or destination planes stored bottom up gives the bytes of the top-down
// conversion of the same rows.
TEST_P(ConvertImageBottomUp, NegativeStridesGiveTheTopDownBytes) {
    const int code = std::get<0>(GetParam());
    uint32_t seed = 300;
    for (const Size& s : kSizes) {
        const auto srcShapes = golden::sourcePlanes(code, s.width, s.height);
        const auto dstShapes = golden::destinationPlanes(code, s.width, s.height);
        for (int padding : {0, 3}) {
            const std::string where = std::to_string(s.width) + "x" + std::to_string(s.height) +
                                      " padding " + std::to_string(padding);
            auto src = source(code, s, padding, seed++);
            auto want = destination(code, s, padding);
            // The top-down result is the reference for both loops below; its own correctness is
            // left to the golden suite.
            ASSERT_EQ(convertColor(&src->desc, &want->desc, code), 0) << where;

            // Bit p of the mask puts plane p bottom up. Three planes give masks 1 to 7, which
            // covers each combination; mask 0 would only repeat the top-down call.
            for (unsigned mask = 1; mask < (1u << srcShapes.size()); ++mask) {
                // Only the shape and the guarded memory of this image matter, because its pixels
                // are overwritten plane by plane below.
                auto flipped = source(code, s, padding, 0);
                ImageDesc d = flipped->desc;
                for (size_t p = 0; p < srcShapes.size(); ++p) {
                    const bool up = mask & (1u << p);
                    const std::vector<uint8_t> rows =
                        up ? rowsReversed(src->bytes(p), srcShapes[p], padding) : src->bytes(p);
                    // This copy must come before addressBottomUp, which moves d.plane[p] to the
                    // last row; copying afterwards would run past the end of the buffer.
                    std::memcpy(d.plane[p], rows.data(), rows.size());
                    // Reversed rows read through a negated stride come out in the order of src, so
                    // the expected output does not change.
                    if (up) addressBottomUp(d, p, srcShapes[p]);
                }
                auto got = destination(code, s, padding);
                ASSERT_EQ(convertColor(&d, &got->desc, code), 0) << where << " source planes " << mask;
                for (size_t p = 0; p < dstShapes.size(); ++p)
                    ASSERT_EQ(got->bytes(p), want->bytes(p))
                        << where << " source planes " << mask << " plane " << p;
            }

            for (unsigned mask = 1; mask < (1u << dstShapes.size()); ++mask) {
                auto got = destination(code, s, padding);
                // The descriptor copy is redirected while got still describes the whole buffer,
                // which the comparison needs.
                ImageDesc d = got->desc;
                for (size_t p = 0; p < dstShapes.size(); ++p)
                    if (mask & (1u << p)) addressBottomUp(d, p, dstShapes[p]);
                ASSERT_EQ(convertColor(&src->desc, &d, code), 0) << where << " destination planes " << mask;
                for (size_t p = 0; p < dstShapes.size(); ++p) {
                    const bool up = mask & (1u << p);
                    // A bottom-up destination holds its rows in reverse memory order. Turning them
                    // back makes the buffer comparable with want, and the padding, left in place,
                    // must still hold the marker.
                    ASSERT_EQ(up ? rowsReversed(got->bytes(p), dstShapes[p], padding) : got->bytes(p),
                              want->bytes(p))
                        << where << " destination planes " << mask << " plane " << p;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllCodes, ConvertImageBottomUp,
                         ::testing::Combine(::testing::ValuesIn(kCodes), ::testing::Bool()),
                         codeParamName);

// ---- Rejections ----

// Addresses plane p bottom up with a stride one byte shorter than its rows.
void bottomUpOneShort(ImageDesc& d, size_t p) {
    // Planes after the first have half the rows, rounded up: a height of 5 gives 3.
    const int rows = p == 0 ? d.height[0] : (d.height[0] + 1) / 2;
    // For code 1, whose source pixels take 4 bytes, a tight row of 6 pixels has stride 24. It
    // becomes 23, the pointer moves 23 * 4 = 92 bytes to the fifth row, and the stored stride is
    // -23, so the check has to compare magnitudes.
    const int32_t stride = d.stride[p] - 1;
    d.plane[p] += ptrdiff_t(stride) * (rows - 1);
    d.stride[p] = -stride;
}

// One way to spoil the arguments of a valid 6x5 conversion.
struct Spoil {
    std::string name;
    void (*apply)(ImageDesc& src, ImageDesc& dst, size_t plane);
    // At most one is set, and it selects whose planes are spoiled in turn. With both false the
    // change concerns the whole image and is applied once.
    bool perSourcePlane, perDestinationPlane;
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in apply.
// Taking one byte off a stride is enough to spoil it only because the test builds its images
// without padding.
const Spoil kSpoils[] = {
    {"NullSourcePlane", [](ImageDesc& s, ImageDesc&, size_t p) { s.plane[p] = nullptr; }, true, false},
    {"NullDestinationPlane", [](ImageDesc&, ImageDesc& d, size_t p) { d.plane[p] = nullptr; }, false, true},
    {"ShortSourceStride", [](ImageDesc& s, ImageDesc&, size_t p) { s.stride[p] -= 1; }, true, false},
    {"ShortDestinationStride", [](ImageDesc&, ImageDesc& d, size_t p) { d.stride[p] -= 1; }, false, true},
    {"NegativeShortSourceStride", [](ImageDesc& s, ImageDesc&, size_t p) { bottomUpOneShort(s, p); }, true, false},
    {"NegativeShortDestinationStride", [](ImageDesc&, ImageDesc& d, size_t p) { bottomUpOneShort(d, p); }, false, true},
    {"ZeroWidth", [](ImageDesc& s, ImageDesc&, size_t) { s.width[0] = 0; }, false, false},
    {"NegativeWidth", [](ImageDesc& s, ImageDesc&, size_t) { s.width[0] = -6; }, false, false},
    {"ZeroHeight", [](ImageDesc& s, ImageDesc&, size_t) { s.height[0] = 0; }, false, false},
    {"NegativeHeight", [](ImageDesc& s, ImageDesc&, size_t) { s.height[0] = -5; }, false, false},
};

class ConvertImageRejects : public ::testing::TestWithParam<int> {};

TEST_P(ConvertImageRejects, BadArgumentsWriteNothing) {
    const int code = GetParam();
    // The odd height makes the chroma planes round up to 3 rows, so their checks cannot rely on an
    // exact half.
    const Size size{6, 5};
    auto src = source(code, size, 0, 9);
    for (const Spoil& spoil : kSpoils) {
        const size_t srcPlanes = golden::sourcePlanes(code, size.width, size.height).size();
        const size_t dstPlanes = golden::destinationPlanes(code, size.width, size.height).size();
        const size_t planes = spoil.perSourcePlane ? srcPlanes : spoil.perDestinationPlane ? dstPlanes : 1;
        for (size_t p = 0; p < planes; ++p) {
            auto dst = destination(code, size, 0);
            // Spoiling copies keeps one case from leaking into the next. The copies still point at
            // the real pixels, so a stray write shows up in dst.
            ImageDesc s = src->desc, d = dst->desc;
            spoil.apply(s, d, p);
            EXPECT_EQ(convertColor(&s, &d, code), -1) << spoil.name << " plane " << p;
            EXPECT_TRUE(untouched(*dst)) << spoil.name << " plane " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllCodes, ConvertImageRejects, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Code" + std::to_string(info.param);
                         });

// Row sizes whose byte counts overflow 32 bits (4 x 2^30 wraps to 0, 3 x 0x55555556 to 2,
// INT32_MAX + 1 to a negative value) are measured in 64 bits and fail the stride checks; the
// planes are far too small, so any pixel work would fault.
TEST(ConvertImageRejects, SizesThatWrapIn32BitsAreRejected) {
    uint8_t planes[3][64] = {};
    struct Case {
        int code;
        int32_t width, height, stride;
    };
    // The strides are picked to get past a check done in 32 bits: 4 * 2^30 wraps to 0 and meets
    // stride 0, and 3 * 0x55555556 wraps to 2 and meets stride 2.
    const Case cases[] = {
        {1, 1 << 30, 2, 0},             // 4-byte rows of 2^32 bytes
        {8, 1 << 30, 2, 0},             // the same into a Y plane
        {0, 0x55555556, 2, 2},          // 3-byte rows of 2^32 + 2 bytes
        {17, INT32_MAX, 2, 16},         // chroma rows of 2^30 samples
        {23, INT32_MAX, 2, 16},         // pairs rows of 2^31 bytes
        {24, INT32_MAX, 2, 16},
        {12, INT32_MAX, 2, 16},
    };
    for (const Case& c : cases) {
        ImageDesc src{}, dst{};
        for (int p = 0; p < 3; ++p) {
            src.plane[p] = planes[p];
            dst.plane[p] = planes[p];
            src.stride[p] = dst.stride[p] = c.stride;
        }
        // Only the source gets a size, since a conversion takes its width and height from there.
        src.width[0] = c.width;
        src.height[0] = c.height;
        EXPECT_EQ(convertColor(&src, &dst, c.code), -1) << "code " << c.code;
    }
}

// ---- Cases with known results ----

TEST(ConvertImageCases, I420ToRgbOfTwoByTwo) {
    uint8_t y[4], u = 128, v = 128, out[12];
    // Luma 16 and 235 are the ends of the video range; with neutral chroma (128) they must reach
    // exactly 0 and 255 in all three channels.
    for (int luma : {16, 235}) {
        memset(y, luma, 4);
        ASSERT_EQ(convertI420ToRgb(y, 2, &u, 1, &v, 1, out, 6, 2, 2), 0);
        for (uint8_t b : out) EXPECT_EQ(b, luma == 16 ? 0 : 255);
    }
    // All four pixels take chroma sample 0; the order is R, G, B and code 16 exchanges bytes 0
    // and 2.
    const uint8_t ys[4] = {81, 81, 81, 81};
    // This is pure red in BT.601 video range. Red comes to about 1.164 * 65 + 1.596 * 112 = 254.4
    // and is stored as 254, while green and blue fall slightly below zero and clamp to 0.
    uint8_t cu = 90, cv = 240, bgr[12];
    ASSERT_EQ(convertI420ToRgb(ys, 2, &cu, 1, &cv, 1, out, 6, 2, 2), 0);
    ASSERT_EQ(convertI420ToBgr(ys, 2, &cu, 1, &cv, 1, bgr, 6, 2, 2), 0);
    for (int px = 0; px < 4; ++px) {
        EXPECT_EQ((std::vector<int>{out[3 * px], out[3 * px + 1], out[3 * px + 2]}),
                  (std::vector<int>{254, 0, 0}));
        EXPECT_EQ(out[3 * px], bgr[3 * px + 2]);
        EXPECT_EQ(out[3 * px + 2], bgr[3 * px]);
    }
}

TEST(ConvertImageCases, LumaOfWhiteAndBlack) {
    const uint8_t px[6] = {255, 255, 255, 0, 0, 0};
    uint8_t y6[2], y7[2];
    ASSERT_EQ(convertBgrToY(px, 6, y6, 2, 2, 1), 0);
    ASSERT_EQ(convertRgbToY(px, 6, y7, 2, 2, 1), 0);
    // White has three equal bytes, so channel order cannot explain 237 against 235: the two
    // functions use different arithmetic, and each result is pinned separately.
    EXPECT_EQ(y6[0], 237);
    EXPECT_EQ(y7[0], 235);
    EXPECT_EQ(y6[1], 16);
    EXPECT_EQ(y7[1], 16);
}

TEST(ConvertImageCases, Nv12OfThreeByThreeAndBack) {
    uint8_t y[9], u[4] = {1, 2, 3, 4}, v[4] = {5, 6, 7, 8};
    for (int i = 0; i < 9; ++i) y[i] = uint8_t(10 + i);
    uint8_t outY[9], pairs[8];
    // The marker differs from all the chroma values, so a pair byte left unwritten would show in
    // the comparison.
    memset(pairs, kUntouched, sizeof pairs);
    ASSERT_EQ(convertI420ToNv12(y, 3, u, 2, v, 2, outY, 3, pairs, 4, 3, 3), 0);
    // Each pair holds U before V, and two pairs fill a row of 4 bytes: 1, 5, 2, 6 and then 3, 7,
    // 4, 8.
    EXPECT_EQ(std::vector<uint8_t>(pairs, pairs + 8), (std::vector<uint8_t>{1, 5, 2, 6, 3, 7, 4, 8}));
    EXPECT_EQ(0, memcmp(outY, y, 9));
    uint8_t backY[9], backU[4], backV[4];
    // Going back only separates the pairs again, with no arithmetic on the samples, so all three
    // planes must return exactly.
    ASSERT_EQ(convertNv12ToI420(outY, 3, pairs, 4, backY, 3, backU, 2, backV, 2, 3, 3), 0);
    EXPECT_EQ(0, memcmp(backU, u, 4));
    EXPECT_EQ(0, memcmp(backV, v, 4));
    EXPECT_EQ(0, memcmp(backY, y, 9));
}

}  // namespace
