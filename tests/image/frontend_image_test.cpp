// The descriptor front-ends: convertColor and resizeImage pick one whole-image function from the
// code or the source's format, pass it the descriptor fields it needs and return its result;
// codes and formats without an operation are rejected without writing anything.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "image/image.h"
#include "image/scale.h"
#include "tests/support/image_golden_convert.h"

namespace {

using namespace VexaMobile;
namespace golden = testsupport::golden;

// Destinations are filled with this byte before a call, so a rejected call can be shown to have
// left them alone.
constexpr uint8_t kUntouched = 0xCD;

// The same seed gives the same bytes, which tests use to build two identical sources. The shift
// keeps the top 8 of the generator's 32 bits.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng() >> 24);
    return v;
}

bool allUntouched(const std::vector<uint8_t>& v) {
    for (uint8_t b : v)
        if (b != kUntouched) return false;
    return true;
}

// An I420 image of its own planes, described as the classifier describes its work planes.
struct I420 {
    int width, height;
    // Declared in the order y, u, v because members are initialised in that order and v takes its
    // size from u.size().
    std::vector<uint8_t> y, u, v;
    // Points into the vectors above. A copy of the struct would still describe the original's
    // planes, so tests use each image in place.
    ImageDesc desc{};

    // The planes get seeds seed, seed + 1 and seed + 2, so mixing up two planes changes the
    // result. With random false the image is a destination filled with kUntouched. Chroma sizes
    // round up: 21x9 luma has 11x5 chroma.
    I420(int w, int h, uint32_t seed, bool random = true)
        : width(w), height(h),
          y(random ? randomBytes(size_t(w) * h, seed) : std::vector<uint8_t>(size_t(w) * h, kUntouched)),
          u(random ? randomBytes(size_t((w + 1) / 2) * ((h + 1) / 2), seed + 1)
                   : std::vector<uint8_t>(size_t((w + 1) / 2) * ((h + 1) / 2), kUntouched)),
          v(random ? randomBytes(u.size(), seed + 2) : std::vector<uint8_t>(u.size(), kUntouched)) {
        desc.plane[0] = y.data();
        desc.plane[1] = u.data();
        desc.plane[2] = v.data();
        desc.width[0] = w;
        desc.width[1] = desc.width[2] = (w + 1) / 2;
        desc.height[0] = h;
        desc.height[1] = desc.height[2] = (h + 1) / 2;
        desc.stride[0] = w;
        desc.stride[1] = desc.stride[2] = (w + 1) / 2;
        desc.format = ImageFormatI420;
    }
    bool untouched() const { return allUntouched(y) && allUntouched(u) && allUntouched(v); }
};

// One plane (packed pixels or samples) with its descriptor.
struct Plane {
    std::vector<uint8_t> bytes;
    ImageDesc desc{};

    // The plane pointer is taken from bytes and not from data, which has been moved from by the
    // time the body runs. Rows are packed without padding, so the stride is width times pixel
    // size.
    Plane(int w, int h, int bytesPerPixel, int format, std::vector<uint8_t> data) : bytes(std::move(data)) {
        desc.plane[0] = bytes.data();
        desc.width[0] = w;
        desc.height[0] = h;
        desc.stride[0] = w * bytesPerPixel;
        desc.format = format;
    }
    static Plane random(int w, int h, int bpp, int format, uint32_t seed) {
        return Plane(w, h, bpp, format, randomBytes(size_t(w) * h * bpp, seed));
    }
    // Makes a destination whose contents reveal any write; random is its counterpart for sources.
    static Plane blank(int w, int h, int bpp, int format) {
        return Plane(w, h, bpp, format, std::vector<uint8_t>(size_t(w) * h * bpp, kUntouched));
    }
};

// ---- convertColor ----

TEST(FrontEndConvert, ClassifierFrameThroughCode17) {
    I420 src(224, 224, 5);
    Plane dst = Plane::blank(224, 224, 3, ImageFormatThreeBytes4);
    // 224 pixels of 3 bytes make 672, confirming that the rows have no padding before the two
    // outputs are compared as whole buffers.
    ASSERT_EQ(dst.desc.stride[0], 672);
    ASSERT_EQ(convertColor(&src.desc, &dst.desc, ColorI420ToRgb), 0);
    std::vector<uint8_t> want(dst.bytes.size(), kUntouched);
    // Copies the destination's size and stride and changes only the plane pointer, so the golden
    // model writes the same layout into its own buffer.
    ImageDesc wantDesc = dst.desc;
    wantDesc.plane[0] = want.data();
    golden::convertColor(17, src.desc, wantDesc);
    EXPECT_EQ(dst.bytes, want);

    // The same call with a null destination plane writes nothing.
    Plane none = Plane::blank(224, 224, 3, ImageFormatThreeBytes4);
    // Only the pointer inside the descriptor is null here; the descriptor itself is valid. Null
    // descriptors are covered by the next test.
    ImageDesc nullDst = none.desc;
    nullDst.plane[0] = nullptr;
    EXPECT_EQ(convertColor(&src.desc, &nullDst, ColorI420ToRgb), -1);
    EXPECT_TRUE(allUntouched(none.bytes));
}

TEST(FrontEndConvert, CodesWithoutConversionAreRejected) {
    I420 src(16, 8, 1);
    // Includes values inside a gap, just past the codes in use and at both ends of the int range,
    // so a lookup that checks only one bound would be caught.
    for (int32_t code : {3, 4, 5, 26, 27, 1000, -1, INT_MIN, INT_MAX}) {
        // A new destination for each code keeps a stray write under one code from being reported
        // under the next.
        Plane dst = Plane::blank(16, 8, 4, ImageFormatFourBytes0);
        EXPECT_EQ(convertColor(&src.desc, &dst.desc, code), -1) << "code " << code;
        EXPECT_TRUE(allUntouched(dst.bytes)) << "code " << code;
    }
    Plane dst = Plane::blank(16, 8, 3, ImageFormatThreeBytes4);
    EXPECT_EQ(convertColor(nullptr, &dst.desc, ColorI420ToRgb), -1);
    EXPECT_EQ(convertColor(&src.desc, nullptr, ColorI420ToRgb), -1);
    EXPECT_TRUE(allUntouched(dst.bytes));
}

// Only the source's plane-0 width and height give the size; no format is read.
TEST(FrontEndConvert, ReadsOnlyTheSourceSize) {
    I420 src(21, 9, 3);
    Plane plain = Plane::blank(21, 9, 4, ImageFormatFourBytes0);
    ASSERT_EQ(convertColor(&src.desc, &plain.desc, ColorI420ToArgb), 0);

    // Seed 3 again, so the source pixels equal those of src and any difference in output must come
    // from the descriptor fields changed below.
    I420 odd(21, 9, 3);
    odd.desc.width[1] = odd.desc.width[2] = 1000;
    odd.desc.height[1] = odd.desc.height[2] = -7;
    odd.desc.format = 77;
    Plane other = Plane::blank(21, 9, 4, 8);
    // The destination claims 3x0, yet the output must still cover 21x9. The caller therefore has
    // to provide a buffer large enough for the source's size.
    other.desc.width[0] = 3;
    other.desc.height[0] = 0;
    ASSERT_EQ(convertColor(&odd.desc, &other.desc, ColorI420ToArgb), 0);
    EXPECT_EQ(plain.bytes, other.bytes);
}

// ---- resizeImage ----

TEST(FrontEndResize, FormatsWithoutResizeAreRejected) {
    Plane src = Plane::random(20, 10, 4, 0, 2);
    for (int32_t format : {7, 8, 10, 11, 1000, -1, INT_MIN, INT_MAX}) {
        // Only the format changes; size, stride and pointers remain usable, so the format is what
        // causes the rejection.
        src.desc.format = format;
        Plane dst = Plane::blank(10, 5, 4, ImageFormatFourBytes0);
        EXPECT_EQ(resizeImage(&src.desc, &dst.desc, ScaleFilterBilinear), -1) << "format " << format;
        EXPECT_TRUE(allUntouched(dst.bytes)) << "format " << format;
    }
    Plane dst = Plane::blank(10, 5, 4, ImageFormatFourBytes0);
    EXPECT_EQ(resizeImage(nullptr, &dst.desc, ScaleFilterBilinear), -1);
    EXPECT_EQ(resizeImage(&src.desc, nullptr, ScaleFilterBilinear), -1);
}

// Ids 0-3 are four-byte pixels and 4-5 three-byte pixels, resized alike and as resizePacked
// resizes them; the destination's format is not read.
TEST(FrontEndResize, PackedFormatsGoToThePackedScaler) {
    struct Group {
        std::vector<int> formats;
        int bytesPerPixel;
    };
    // Each group lists the format ids that must give identical output, together with the pixel
    // size they share.
    for (const Group& g : {Group{{0, 1, 2, 3}, 4}, Group{{4, 5}, 3}}) {
        for (int filter : {0, 1, 2}) {
            Plane src = Plane::random(37, 29, g.bytesPerPixel, 0, 7);
            Plane want = Plane::blank(20, 15, g.bytesPerPixel, 0);
            // The direct call to the packed scaler gives the reference, so this test checks the
            // routing and argument passing and not the scaling itself.
            ASSERT_EQ(resizePacked(src.bytes.data(), src.desc.stride[0], 37, 29, want.bytes.data(),
                                   want.desc.stride[0], 20, 15, g.bytesPerPixel, filter),
                      0);
            for (int format : g.formats) {
                src.desc.format = format;
                // The destination is labelled I420 on purpose: if its format were read, the call
                // would take another path.
                Plane dst = Plane::blank(20, 15, g.bytesPerPixel, ImageFormatI420);
                ASSERT_EQ(resizeImage(&src.desc, &dst.desc, filter), 0) << "format " << format;
                EXPECT_EQ(dst.bytes, want.bytes) << "format " << format << " filter " << filter;
            }
        }
    }
}

TEST(FrontEndResize, I420IsResizedAsI420WhateverTheDestinationSays) {
    I420 src(64, 48, 11);
    I420 want(30, 22, 0, false);
    // Chroma strides are half the luma strides, 32 for 64 and 15 for 30, matching what the I420
    // constructor puts in the descriptors used below.
    ASSERT_EQ(resizeI420(src.y.data(), 64, src.u.data(), 32, src.v.data(), 32, 64, 48,
                         want.y.data(), 30, want.u.data(), 15, want.v.data(), 15, 30, 22,
                         ScaleFilterBilinear),
              0);
    I420 dst(30, 22, 0, false);
    dst.desc.format = ImageFormatThreeBytes4;
    ASSERT_EQ(resizeImage(&src.desc, &dst.desc, ScaleFilterBilinear), 0);
    EXPECT_EQ(dst.y, want.y);
    EXPECT_EQ(dst.u, want.u);
    EXPECT_EQ(dst.v, want.v);

    // A source wider than 32768 is rejected before anything is read or written.
    I420 wide(64, 48, 11);
    // Only the descriptor is changed, to one past the limit; the plane behind it still has rows of
    // 64 bytes.
    wide.desc.width[0] = 32769;
    I420 untouched(30, 22, 0, false);
    EXPECT_EQ(resizeImage(&wide.desc, &untouched.desc, ScaleFilterBilinear), -1);
    EXPECT_TRUE(untouched.untouched());
}

// Format 9: the plane checks of the I420 scaler, then resizePlane with the filter as given.
TEST(FrontEndResize, SinglePlane) {
    Plane src = Plane::random(40, 30, 1, ImageFormatPlane8, 13);
    struct Size { int width, height; };
    // An exact 2:1 reduction, an uneven reduction, a change of height only and a change of width
    // only.
    for (Size d : {Size{20, 15}, Size{17, 11}, Size{40, 45}, Size{53, 30}}) {
        // Filter values beyond the named ones are passed too. They must succeed and match
        // resizePlane, which shows that the front-end neither rejects nor alters them on this
        // path.
        for (int filter : {0, 1, 2, 3, 4, -1, INT_MIN}) {
            Plane want = Plane::blank(d.width, d.height, 1, 0);
            ASSERT_EQ(resizePlane(src.bytes.data(), 40, 40, 30, want.bytes.data(), d.width, d.width,
                                  d.height, filter),
                      0);
            Plane dst = Plane::blank(d.width, d.height, 1, 0);
            ASSERT_EQ(resizeImage(&src.desc, &dst.desc, filter), 0) << "filter " << filter;
            EXPECT_EQ(dst.bytes, want.bytes) << d.width << "x" << d.height << " filter " << filter;
        }
    }

    // The box filter reduces by exactly 2:1 through 2x2 averages.
    Plane box = Plane::blank(20, 15, 1, 0);
    ASSERT_EQ(resizeImage(&src.desc, &box.desc, ScaleFilterBox), 0);
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 20; ++c) {
            // The offsets 0, 1, 40 and 41 form a 2x2 block because the stride is 40. For r = 1 and
            // c = 3 it starts at 80 + 6 = 86. Adding 2 before the shift rounds to nearest: 1, 2,
            // 2, 2 sum to 7, and (7 + 2) >> 2 = 2.
            const uint8_t* a = &src.bytes[size_t(2 * r) * 40 + 2 * c];
            EXPECT_EQ(box.bytes[size_t(r) * 20 + c], (a[0] + a[1] + a[40] + a[41] + 2) >> 2) << r << "," << c;
        }

    struct Bad {
        const char* name;
        int srcWidth, srcHeight, dstWidth, dstHeight;
        bool nullSrc, nullDst;
        // Entries that leave out the last fields get the bilinear filter and a stride of 40, which
        // is exactly one row of the real source.
        int filter = ScaleFilterBilinear;
        int srcStride = 40;
    };
    const Bad bad[] = {
        {"SourceStrideShorterThanARow", 40, 30, 20, 15, false, false, ScaleFilterBilinear, 39},
        {"NegativeSourceStrideShorterThanARow", 40, 30, 20, 15, false, false, ScaleFilterBox, -39},
        {"BoxFilterWithNullSource", 40, 30, 20, 15, true, false, ScaleFilterBox},
        {"DestinationHeight0", 40, 30, 20, 0, false, false},
        {"DestinationWidthNegative", 40, 30, -20, 15, false, false},
        {"SourceWidth0", 0, 30, 20, 15, false, false},
        {"SourceWidthNegative", -40, 30, 20, 15, false, false},
        {"SourceHeightNegative", 40, -30, 20, 15, false, false},
        {"SourceWidth32769", 32769, 30, 20, 15, false, false},
        {"SourceHeight32769", 40, 32769, 20, 15, false, false},
        {"NullSource", 40, 30, 20, 15, true, false},
        {"NullDestination", 40, 30, 20, 15, false, true},
    };
    for (const Bad& b : bad) {
        // Works on copies of the descriptors, so the shared source stays valid for the next entry.
        ImageDesc s = src.desc;
        s.width[0] = b.srcWidth;
        s.height[0] = b.srcHeight;
        s.stride[0] = b.srcStride;
        if (b.nullSrc) s.plane[0] = nullptr;
        // The buffer is 20x15 whatever size the entry claims; the false sizes go only into the
        // descriptor copy.
        Plane dst = Plane::blank(20, 15, 1, 0);
        ImageDesc d = dst.desc;
        d.width[0] = b.dstWidth;
        d.height[0] = b.dstHeight;
        if (b.nullDst) d.plane[0] = nullptr;
        EXPECT_EQ(resizeImage(&s, &d, b.filter), -1) << b.name;
        EXPECT_TRUE(allUntouched(dst.bytes)) << b.name;
    }
}

// The packed and I420 scalers take filters 0..2 only; the box filter is the single plane's.
TEST(FrontEndResize, OtherFormatsRejectTheBoxFilter) {
    // The sizes are the same exact 2:1 reduction that the box filter accepts for a single plane,
    // so the rejection here comes from the format and not from the dimensions.
    for (int format : {ImageFormatFourBytes0, ImageFormatThreeBytes4}) {
        const int bpp = format == ImageFormatFourBytes0 ? 4 : 3;
        Plane src = Plane::random(40, 30, bpp, format, 17);
        Plane dst = Plane::blank(20, 15, bpp, format);
        EXPECT_EQ(resizeImage(&src.desc, &dst.desc, ScaleFilterBox), -1) << "format " << format;
        EXPECT_TRUE(allUntouched(dst.bytes)) << "format " << format;
    }
    I420 src(40, 30, 19);
    I420 dst(20, 15, 0, false);
    EXPECT_EQ(resizeImage(&src.desc, &dst.desc, ScaleFilterBox), -1);
    EXPECT_TRUE(dst.untouched());
}

}  // namespace
