// Conversion rows against the scalar golden model: every row (SSSE3, any-width wrapper and
// portable) bit for bit, the YUV-to-packed and packed-to-Y rows over every possible input,
// inputs and outputs against inaccessible pages, and the selectors' routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/convert_rows.h"
#include "image/cpu_features.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/image_golden_convert.h"

namespace {

using namespace VexaMobile;
using testsupport::GuardedBuffer;
namespace golden = testsupport::golden;

// The enumerator values 0, 1 and 2 serve as indexes into the three-element function arrays below,
// so this order and the order in those arrays (SSSE3, any width, portable) must change together.
enum class Variant { Ssse3, AnyWidth, Portable };

// The result becomes part of generated test names, where googletest accepts only letters, digits
// and underscores and requires each name in a suite to be unique.
const char* variantName(Variant v) {
    return v == Variant::Ssse3 ? "Ssse3" : v == Variant::AnyWidth ? "AnyWidth" : "Portable";
}

// SSSE3 rows may only run where the processor has SSSE3.
bool runnable(Variant v) { return v == Variant::Portable || imageProcessorHasSsse3(); }

// A macro rather than a function because GTEST_SKIP returns from the function it is written in;
// inside a helper it would leave only the helper, and the test would go on to run the row.
#define SKIP_WITHOUT_SSSE3(v)                                                    \
    if (!runnable(v)) GTEST_SKIP() << "the processor has no SSSE3"

// Writes one golden pixel in a byte order ("BGR", "RGBA", "ABGR", ...), A as 255.
void putPixel(uint8_t* p, const std::string& order, golden::Rgb c) {
    // The length of the order string is also the pixel size: "BGR" writes three bytes and "BGRA"
    // four. A letter other than R, G or B gives 255.
    for (size_t k = 0; k < order.size(); ++k)
        p[k] = order[k] == 'R' ? c.r : order[k] == 'G' ? c.g : order[k] == 'B' ? c.b : 255;
}

// ---- Golden model anchors ----

TEST(ConvertGolden, MatchesKnownValues) {
    // In BT.601 video range, luma 16 is black, 235 is white and chroma 128 is neutral, so these
    // two inputs must land exactly on the ends of the RGB range.
    const golden::Rgb black = golden::yuvToRgb(16, 128, 128);
    const golden::Rgb white = golden::yuvToRgb(235, 128, 128);
    EXPECT_EQ((std::vector<int>{black.r, black.g, black.b}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ((std::vector<int>{white.r, white.g, white.b}), (std::vector<int>{255, 255, 255}));
    // Full red encodes to about (81, 90, 240). Decoding gives 1.164 * (81 - 16) + 1.596 * (240 -
    // 128) = 254.4, so 254 and not 255 is the expected red; green and blue clamp to 0.
    const golden::Rgb red = golden::yuvToRgb(81, 90, 240);
    EXPECT_EQ((std::vector<int>{red.r, red.g, red.b}), (std::vector<int>{254, 0, 0}));
    // There are two luma formulas, and they differ on white: 237 here against 235 for lumaRounded.
    // The packed-to-Y rows are held to luma, and rowRgbToYScalar to lumaRounded, so the two must
    // not be exchanged.
    EXPECT_EQ(golden::luma(255, 255, 255), 237);
    EXPECT_EQ(golden::luma(0, 0, 0), 16);
    EXPECT_EQ(golden::lumaRounded(255, 255, 255), 235);
    EXPECT_EQ(golden::lumaRounded(0, 0, 0), 16);
    EXPECT_EQ(golden::chromaU(0, 0, 255), 239);
    EXPECT_EQ(golden::chromaV(0, 0, 255), 110);
}

// ---- YUV to packed: all 2^24 (Y, U, V) triples ----

struct YuvRowCase {
    const char* name;
    YuvToPackedRow ssse3, anyWidth, portable;
    // Bytes per output pixel; it must equal the length of both order strings, because putPixel
    // writes one byte per letter into buffers sized from this field.
    int bytes;
    const char* orderUv;  // byte order with bt601Coefficients and chroma (U, V)
    // Exchanging the chroma planes together with the coefficient record makes red and blue trade
    // places in the output while alpha stays put: BGRA becomes RGBA, and ABGR becomes ARGB.
    const char* orderVu;  // byte order with bt601CoefficientsSwapped and chroma (V, U)
};

// Test parameters refer to these entries by position, so the Range(0, 3) in both YUV
// instantiations has to grow with the table.
const YuvRowCase kYuvRows[] = {
    {"Bgr", rowYuvToBgr, rowYuvToBgrAnyWidth, rowYuvToBgrPortable, 3, "BGR", "RGB"},
    {"Bgra", rowYuvToBgra, rowYuvToBgraAnyWidth, rowYuvToBgraPortable, 4, "BGRA", "RGBA"},
    {"Abgr", rowYuvToAbgr, rowYuvToAbgrAnyWidth, rowYuvToAbgrPortable, 4, "ABGR", "ARGB"},
};

YuvToPackedRow pickRow(const YuvRowCase& c, Variant v) {
    return v == Variant::Ssse3 ? c.ssse3 : v == Variant::AnyWidth ? c.anyWidth : c.portable;
}

using YuvParam = std::tuple<int, Variant, bool>;  // row case, variant, swapped record

class ConvertRowsYuvExhaustive : public ::testing::TestWithParam<YuvParam> {};

// The two loops visit 65,536 chroma pairs and each row covers 256 luma values, which makes 2^24
// triples for each combination of row case, variant and record.
TEST_P(ConvertRowsYuvExhaustive, EveryTripleMatchesGolden) {
    const YuvRowCase& c = kYuvRows[std::get<0>(GetParam())];
    const Variant variant = std::get<1>(GetParam());
    const bool swapped = std::get<2>(GetParam());
    SKIP_WITHOUT_SSSE3(variant);
    const YuvToPackedRow row = pickRow(c, variant);
    // With the swapped record the first chroma argument carries V and the second U. The colour
    // expected for a triple stays the same; only the byte order it is written in changes.
    const YuvToRgbCoefficients* coefficients =
        swapped ? &bt601CoefficientsSwapped : &bt601Coefficients;
    const std::string order = swapped ? c.orderVu : c.orderUv;

    // One row holds the 256 luma values; the chroma rows hold one (U, V) pair each. The
    // any-width wrapper runs on segments of 14 pixels (8 in the block, 6 through its scratch).
    constexpr int kWidth = 256;
    // One chroma sample serves two neighbouring pixels, hence half-width chroma rows.
    GuardedBuffer y(kWidth), first(kWidth / 2), second(kWidth / 2), dst(kWidth * c.bytes);
    // Luma equals the pixel index, so the index of a wrong pixel can be reported directly as its Y
    // value.
    for (int i = 0; i < kWidth; ++i) y.data()[i] = uint8_t(i);
    std::vector<uint8_t> expected(kWidth * c.bytes);
    // Counts rows, that is (U, V) pairs, and not pixels. Checking once after the loops keeps a
    // broken row from printing up to 65,536 separate failures.
    long mismatches = 0;
    std::string firstMismatch;
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            memset(first.data(), swapped ? v : u, kWidth / 2);
            memset(second.data(), swapped ? u : v, kWidth / 2);
            // Wiping the output stops a pixel the row fails to write from passing with the value
            // left by the previous chroma pair.
            memset(dst.data(), 0xAB, dst.size());
            if (variant == Variant::AnyWidth) {
                // The step must be even so that s / 2 is the chroma sample of the segment's first
                // pixel: s = 14 starts at sample 7. Since 18 * 14 = 252, the last segment has only
                // 4 pixels and runs the wrapper on less than one block.
                for (int s = 0; s < kWidth; s += 14) {
                    const int n = std::min(14, kWidth - s);
                    row(y.data() + s, first.data() + s / 2, second.data() + s / 2,
                        dst.data() + s * c.bytes, coefficients, n);
                }
            } else {
                // 256 is a multiple of the 8-pixel block, so the SSSE3 row may be called directly
                // on the full width.
                row(y.data(), first.data(), second.data(), dst.data(), coefficients, kWidth);
            }
            for (int i = 0; i < kWidth; ++i)
                putPixel(&expected[i * c.bytes], order, golden::yuvToRgb(i, u, v));
            // The whole row is compared first; the pixel-by-pixel search runs only after a
            // difference is known, which keeps the exhaustive loop quick. The empty() condition
            // ends that search at the first bad pixel and skips it for later bad rows.
            if (memcmp(expected.data(), dst.data(), expected.size()) != 0) {
                for (int i = 0; i < kWidth && firstMismatch.empty(); ++i)
                    if (memcmp(&expected[i * c.bytes], dst.data() + i * c.bytes, c.bytes) != 0)
                        firstMismatch = "Y " + std::to_string(i) + " U " + std::to_string(u) +
                                        " V " + std::to_string(v);
                ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first mismatch at " << firstMismatch;
}

// Row case, variant and record are joined into names such as BgraAnyWidthSwapped; all three parts
// are needed to keep the 18 names distinct.
std::string yuvParamName(const ::testing::TestParamInfo<YuvParam>& info) {
    return std::string(kYuvRows[std::get<0>(info.param)].name) + variantName(std::get<1>(info.param)) +
           (std::get<2>(info.param) ? "Swapped" : "");
}

INSTANTIATE_TEST_SUITE_P(AllRows, ConvertRowsYuvExhaustive,
                         ::testing::Combine(::testing::Range(0, 3),
                                            ::testing::Values(Variant::Ssse3, Variant::AnyWidth,
                                                              Variant::Portable),
                                            ::testing::Bool()),
                         yuvParamName);

// Odd widths and partial blocks: pixel j uses chroma sample j / 2; nothing is read or written
// beyond the row (each buffer ends at an inaccessible page).
class ConvertRowsYuvWidths : public ::testing::TestWithParam<std::tuple<int, Variant>> {};

TEST_P(ConvertRowsYuvWidths, MatchGoldenAtEveryWidth) {
    const YuvRowCase& c = kYuvRows[std::get<0>(GetParam())];
    const Variant variant = std::get<1>(GetParam());
    SKIP_WITHOUT_SSSE3(variant);
    const YuvToPackedRow row = pickRow(c, variant);
    // The fixed seed makes a failing width reproducible. Skipped widths draw no numbers, so the
    // SSSE3 variant sees other pixels at a given width than the other two variants.
    std::mt19937 rng(7);
    for (int width = 1; width <= 70; ++width) {
        // The bare SSSE3 row works in whole blocks only; the remaining widths belong to the
        // wrapper and the portable row.
        if (variant == Variant::Ssse3 && width % kYuvToPackedBlock != 0) continue;
        // Rounds up so that an odd last pixel has a sample of its own: width 5 needs 3 samples,
        // and pixel 4 uses sample 4 / 2 = 2.
        const int chroma = (width + 1) / 2;
        // The buffers are allocated anew for each width because their exact size is what places
        // the row's end against the inaccessible page. One large shared buffer would hide an
        // overrun.
        GuardedBuffer y(width), u(chroma), v(chroma), dst(size_t(width) * c.bytes);
        for (int i = 0; i < width; ++i) y.data()[i] = uint8_t(rng());
        for (int i = 0; i < chroma; ++i) {
            u.data()[i] = uint8_t(rng());
            v.data()[i] = uint8_t(rng());
        }
        row(y.data(), u.data(), v.data(), dst.data(), &bt601Coefficients, width);
        std::vector<uint8_t> expected(dst.size());
        for (int j = 0; j < width; ++j)
            putPixel(&expected[j * c.bytes], c.orderUv,
                     golden::yuvToRgb(y.data()[j], u.data()[j / 2], v.data()[j / 2]));
        // ASSERT rather than EXPECT: after the first wrong width, the wider ones would mostly
        // repeat the same failure.
        ASSERT_EQ(expected, std::vector<uint8_t>(dst.data(), dst.data() + dst.size()))
            << "width " << width;
    }
}

INSTANTIATE_TEST_SUITE_P(AllRows, ConvertRowsYuvWidths,
                         ::testing::Combine(::testing::Range(0, 3),
                                            ::testing::Values(Variant::Ssse3, Variant::AnyWidth,
                                                              Variant::Portable)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Variant>>& info) {
                             return std::string(kYuvRows[std::get<0>(info.param)].name) +
                                    variantName(std::get<1>(info.param));
                         });

// ---- Packed to Y and to U, V ----

struct PackedRowCase {
    // Byte order of a source pixel; its length, 3 or 4, is used as the pixel size, and the golden
    // conversion is looked up by this string.
    const char* order;
    PackedToYRow y[3];    // SSSE3, any width, portable
    PackedToUvRow uv[3];
};

// Addressed by position from the test parameters, so the table length and Range(0, 6) in the
// instantiation belong together.
const PackedRowCase kPackedRows[] = {
    {"RGBA", {rowRgbaToY, rowRgbaToYAnyWidth, rowRgbaToYPortable},
     {rowRgbaToUv, rowRgbaToUvAnyWidth, rowRgbaToUvPortable}},
    {"BGRA", {rowBgraToY, rowBgraToYAnyWidth, rowBgraToYPortable},
     {rowBgraToUv, rowBgraToUvAnyWidth, rowBgraToUvPortable}},
    {"ARGB", {rowArgbToY, rowArgbToYAnyWidth, rowArgbToYPortable},
     {rowArgbToUv, rowArgbToUvAnyWidth, rowArgbToUvPortable}},
    {"ABGR", {rowAbgrToY, rowAbgrToYAnyWidth, rowAbgrToYPortable},
     {rowAbgrToUv, rowAbgrToUvAnyWidth, rowAbgrToUvPortable}},
    {"RGB", {rowRgbToY, rowRgbToYAnyWidth, rowRgbToYPortable},
     {rowRgbToUv, rowRgbToUvAnyWidth, rowRgbToUvPortable}},
    {"BGR", {rowBgrToY, rowBgrToYAnyWidth, rowBgrToYPortable},
     {rowBgrToUv, rowBgrToUvAnyWidth, rowBgrToUvPortable}},
};

// When the letter is absent, find returns npos, which becomes -1 as an int. Callers test for that:
// 'A' in "RGB" gives -1, and no fourth byte is written.
int channelAt(const std::string& order, char ch) { return int(order.find(ch)); }

using PackedParam = std::tuple<int, Variant>;

std::string packedParamName(const ::testing::TestParamInfo<PackedParam>& info) {
    return std::string(kPackedRows[std::get<0>(info.param)].order) +
           variantName(std::get<1>(info.param));
}

class ConvertRowsPacked : public ::testing::TestWithParam<PackedParam> {
protected:
    const PackedRowCase& rows() const { return kPackedRows[std::get<0>(GetParam())]; }
    Variant variant() const { return std::get<1>(GetParam()); }
    // Turns the variant into the column of the y and uv arrays, relying on the enumerators being
    // 0, 1 and 2 in the arrays' order.
    int index() const { return int(variant()); }
};

// Every (R, G, B) with a varying fourth byte, through rows of 256 pixels (the any-width
// wrapper in segments of 21: one block and 5 pixels through its scratch).
TEST_P(ConvertRowsPacked, LumaOfEveryColourMatchesGolden) {
    SKIP_WITHOUT_SSSE3(variant());
    const std::string order = rows().order;
    const int bytes = int(order.size());
    const PackedToYRow row = rows().y[index()];
    constexpr int kWidth = 256;
    GuardedBuffer src(kWidth * bytes), dst(kWidth);
    const int rAt = channelAt(order, 'R'), gAt = channelAt(order, 'G'),
              bAt = channelAt(order, 'B'), aAt = channelAt(order, 'A');
    long mismatches = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) {
            // Blue runs along the row, so the column index b is both the pixel position and its
            // blue value, and 65,536 rows cover all 2^24 colours.
            for (int b = 0; b < kWidth; ++b) {
                uint8_t* p = src.data() + b * bytes;
                p[rAt] = uint8_t(r);
                p[gAt] = uint8_t(g);
                p[bAt] = uint8_t(b);
                // The fourth byte changes with red and blue so that a row letting it leak into
                // luma cannot match by luck. For example r = 40 and b = 10 give 290, stored as 34.
                if (aAt >= 0) p[aAt] = uint8_t(r * 7 + b);
            }
            if (variant() == Variant::AnyWidth) {
                // Twelve segments of 21 cover 252 pixels, and the last one has 4, so the wrapper
                // also runs with no full block at all.
                for (int s = 0; s < kWidth; s += 21)
                    row(src.data() + s * bytes, dst.data() + s, std::min(21, kWidth - s));
            } else {
                row(src.data(), dst.data(), kWidth);
            }
            // Each comparison adds 0 or 1, so this total counts single pixels, unlike the YUV
            // test, which counts rows.
            for (int b = 0; b < kWidth; ++b)
                mismatches += dst.data()[b] != golden::luma(r, g, b);
        }
    EXPECT_EQ(mismatches, 0);
}

// Two rows (or one row with stride 0) of random pixels at every width up to 70: (width + 1) / 2
// samples of U and V, exactly, against the golden two-row conversion.
TEST_P(ConvertRowsPacked, ChromaMatchesGoldenAtEveryWidth) {
    SKIP_WITHOUT_SSSE3(variant());
    const std::string order = rows().order;
    const int bytes = int(order.size());
    const PackedToUvRow row = rows().uv[index()];
    // The luma row is checked along with chroma here because the exhaustive luma test uses a fixed
    // set of segment lengths and never visits the other widths.
    const PackedToYRow yRow = rows().y[index()];
    int code = 10;
    // The golden model is addressed by conversion code, so the code whose packed source order
    // equals this case's is searched for among 10 to 15.
    for (int c = 10; c <= 15; ++c)
        if (golden::packedOrder(c) == order) code = c;
    std::mt19937 rng(11);
    for (int width = 1; width <= 70; ++width) {
        if (variant() == Variant::Ssse3 && width % kPackedRowBlock != 0) continue;
        for (int rowsUsed : {1, 2}) {
            const int rowBytes = width * bytes;
            // Holds exactly the rows in use. In the one-row case, a read from a second row at
            // offset rowBytes would therefore hit the inaccessible page.
            GuardedBuffer src(size_t(rowBytes) * rowsUsed);
            for (size_t i = 0; i < src.size(); ++i) src.data()[i] = uint8_t(rng());
            const int chroma = (width + 1) / 2;
            GuardedBuffer u(chroma), v(chroma), y(width);
            // Stride 0 makes the second row the first one again. The result has to equal the
            // golden conversion of an image of height 1, which is how an image's unpaired last row
            // is handled.
            row(src.data(), rowsUsed == 2 ? rowBytes : 0, u.data(), v.data(), width);
            yRow(src.data(), y.data(), width);

            std::vector<uint8_t> gy(width), gu(chroma), gv(chroma);
            ImageDesc in{}, out{};
            in.plane[0] = src.data();
            in.stride[0] = rowBytes;
            in.width[0] = width;
            in.height[0] = rowsUsed;
            // The golden conversion writes luma for every source row, so its Y plane needs room
            // for both, although yRow converts just the first and only that part is compared.
            std::vector<uint8_t> gy2(size_t(width) * rowsUsed);
            out.plane[0] = gy2.data();
            out.plane[1] = gu.data();
            out.plane[2] = gv.data();
            out.stride[0] = width;
            out.stride[1] = out.stride[2] = chroma;
            golden::convertColor(code, in, out);
            ASSERT_EQ(gu, std::vector<uint8_t>(u.data(), u.data() + chroma))
                << "width " << width << " rows " << rowsUsed;
            ASSERT_EQ(gv, std::vector<uint8_t>(v.data(), v.data() + chroma))
                << "width " << width << " rows " << rowsUsed;
            ASSERT_EQ(std::vector<uint8_t>(gy2.begin(), gy2.begin() + width),
                      std::vector<uint8_t>(y.data(), y.data() + width))
                << "width " << width;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllOrders, ConvertRowsPacked,
                         ::testing::Combine(::testing::Range(0, 6),
                                            ::testing::Values(Variant::Ssse3, Variant::AnyWidth,
                                                              Variant::Portable)),
                         packedParamName);

TEST(ConvertRowsPackedCases, BlueBlockAndOddWidthTail) {
    // The bare SSSE3 row is left out because widths 2 and 5 are not whole blocks.
    const PackedToUvRow rows[] = {rowRgbaToUvAnyWidth, rowRgbaToUvPortable};
    for (PackedToUvRow row : rows) {
        // Uses continue instead of a skip so that the portable row is still tested on a processor
        // without SSSE3.
        if (row == rowRgbaToUvAnyWidth && !imageProcessorHasSsse3()) continue;
        // A 2x2 block of pure blue.
        const uint8_t blue[16] = {0, 0, 255, 9, 0, 0, 255, 9, 0, 0, 255, 9, 0, 0, 255, 9};
        uint8_t u = 0, v = 0;
        // The stride of 8 is two pixels of four bytes. All four pixels are equal, so averaging
        // changes nothing and the golden anchors for blue, 239 and 110, must come out.
        row(blue, 8, &u, &v, 2);
        EXPECT_EQ(u, 239);
        EXPECT_EQ(v, 110);
        // Width 5: three samples, the third from pixel 4 of both rows alone.
        uint8_t twoRows[40] = {};
        // Multiplying by the odd number 37 modulo 256 gives 40 different byte values, so taking a
        // wrong pixel or channel changes the inputs of the average.
        for (int i = 0; i < 40; ++i) twoRows[i] = uint8_t(i * 37);
        GuardedBuffer gu(3), gv(3);
        row(twoRows, 20, gu.data(), gv.data(), 5);
        // Pixel 4 starts at byte 4 * 4 = 16 of the first row and at 20 + 16 = 36 of the second.
        // Its red values are 592 mod 256 = 80 and 1332 mod 256 = 52. With no pixel 5, the sample
        // is the vertical average alone.
        const uint8_t* p = twoRows + 16;
        const uint8_t* q = twoRows + 36;
        const int r = golden::mean(p[0], q[0]), g = golden::mean(p[1], q[1]),
                  b = golden::mean(p[2], q[2]);
        EXPECT_EQ(gu.data()[2], golden::chromaU(r, g, b));
        EXPECT_EQ(gv.data()[2], golden::chromaV(r, g, b));
    }
}

// ---- Reordering, merging, splitting ----

struct ReorderCase {
    const char* name;
    int code;  // the golden conversion of the same byte move
    // In Variant order, since the test picks the function with int(GetParam()).
    ReorderRow rows[3];
    int inBytes, outBytes;
};

const ReorderCase kReorders[] = {
    {"AddAlpha", 0, {rowAddAlpha, rowAddAlphaAnyWidth, rowAddAlphaPortable}, 3, 4},
    {"DropAlpha", 1, {rowDropAlpha, rowDropAlphaAnyWidth, rowDropAlphaPortable}, 4, 3},
    {"RgbToBgra", 2, {rowRgbToBgra, rowRgbToBgraAnyWidth, rowRgbToBgraPortable}, 3, 4},
};

class ConvertRowsMoves : public ::testing::TestWithParam<Variant> {};

TEST_P(ConvertRowsMoves, ReordersMatchGoldenAtEveryWidth) {
    SKIP_WITHOUT_SSSE3(GetParam());
    std::mt19937 rng(3);
    for (const ReorderCase& c : kReorders) {
        const ReorderRow row = c.rows[int(GetParam())];
        for (int width = 1; width <= 70; ++width) {
            if (GetParam() == Variant::Ssse3 && width % kPackedRowBlock != 0) continue;
            // Source and destination have different pixel sizes, so each gets its own exact
            // length: 16 pixels through AddAlpha read 48 bytes and write 64.
            GuardedBuffer src(size_t(width) * c.inBytes), dst(size_t(width) * c.outBytes);
            for (size_t i = 0; i < src.size(); ++i) src.data()[i] = uint8_t(rng());
            row(src.data(), dst.data(), width);
            std::vector<uint8_t> expected(dst.size());
            // The row is described to the golden model as an image of height 1, which lets the
            // whole-image conversion act as the reference for a single row.
            ImageDesc in{}, out{};
            in.plane[0] = src.data();
            in.stride[0] = width * c.inBytes;
            in.width[0] = width;
            in.height[0] = 1;
            out.plane[0] = expected.data();
            out.stride[0] = width * c.outBytes;
            golden::convertColor(c.code, in, out);
            ASSERT_EQ(expected, std::vector<uint8_t>(dst.data(), dst.data() + dst.size()))
                << c.name << " width " << width;
        }
    }
}

TEST_P(ConvertRowsMoves, MergeAndSplitAreInverse) {
    SKIP_WITHOUT_SSSE3(GetParam());
    const MergeUvRow merges[] = {rowMergeUv, rowMergeUvAnyWidth, rowMergeUvPortable};
    const SplitUvRow splits[] = {rowSplitUv, rowSplitUvAnyWidth, rowSplitUvPortable};
    const MergeUvRow merge = merges[int(GetParam())];
    const SplitUvRow split = splits[int(GetParam())];
    std::mt19937 rng(5);
    for (int pairs = 1; pairs <= 70; ++pairs) {
        // The block is counted in U, V pairs, so one block covers twice as many interleaved bytes.
        if (GetParam() == Variant::Ssse3 && pairs % kUvPairsBlock != 0) continue;
        GuardedBuffer a(pairs), b(pairs), merged(2 * size_t(pairs)), a2(pairs), b2(pairs);
        for (int i = 0; i < pairs; ++i) {
            a.data()[i] = uint8_t(rng());
            b.data()[i] = uint8_t(rng());
        }
        merge(a.data(), b.data(), merged.data(), pairs);
        // The merged bytes are checked against the inputs before splitting. A round trip alone
        // would also pass if merge and split both exchanged U and V.
        for (int i = 0; i < pairs; ++i) {
            ASSERT_EQ(merged.data()[2 * i], a.data()[i]) << "pairs " << pairs;
            ASSERT_EQ(merged.data()[2 * i + 1], b.data()[i]) << "pairs " << pairs;
        }
        split(merged.data(), a2.data(), b2.data(), pairs);
        ASSERT_EQ(0, memcmp(a.data(), a2.data(), pairs)) << "pairs " << pairs;
        ASSERT_EQ(0, memcmp(b.data(), b2.data(), pairs)) << "pairs " << pairs;
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ConvertRowsMoves,
                         ::testing::Values(Variant::Ssse3, Variant::AnyWidth, Variant::Portable),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             return std::string(variantName(info.param));
                         });

TEST(ConvertRowsScalarLuma, RoundedFormula) {
    // White tells the two luma formulas apart: the rounded one gives 235 where the block rows'
    // formula gives 237. The count passed to the row is in pixels, 3 here for 9 bytes.
    const uint8_t px[] = {255, 255, 255, 0, 0, 0, 10, 200, 30};
    uint8_t y[3];
    rowRgbToYScalar(px, y, 3);
    EXPECT_EQ(y[0], 235);
    EXPECT_EQ(y[1], 16);
    EXPECT_EQ(y[2], golden::lumaRounded(10, 200, 30));
}

// ---- Selectors ----

// Every selector with SSSE3 available (whole blocks: the SSSE3 row; otherwise the wrapper) and
// without it (the portable row).
TEST(ConvertRowSelectors, RouteByWidthAndProcessor) {
    struct Route {
        const char* name;
        // Function pointers are held as void* so that selectors returning different row types fit
        // in one table. They are only compared, never called through this type.
        void* (*select)(int);
        int block;
        void *ssse3, *anyWidth, *portable;
    };
// Pastes AnyWidth and Portable onto the base name, so it works only for rows that follow that
// naming. The lambda captures nothing and can therefore become a plain function pointer.
#define ROUTE(sel, block, base)                                                         \
    Route {                                                                             \
        #sel, [](int w) { return reinterpret_cast<void*>(sel(w)); }, block,             \
            reinterpret_cast<void*>(base), reinterpret_cast<void*>(base##AnyWidth),     \
            reinterpret_cast<void*>(base##Portable)                                     \
    }
    const Route routes[] = {
        ROUTE(selectRgbaToYRow, 16, rowRgbaToY),   ROUTE(selectBgraToYRow, 16, rowBgraToY),
        ROUTE(selectArgbToYRow, 16, rowArgbToY),   ROUTE(selectAbgrToYRow, 16, rowAbgrToY),
        ROUTE(selectRgbToYRow, 16, rowRgbToY),     ROUTE(selectBgrToYRow, 16, rowBgrToY),
        ROUTE(selectRgbaToUvRow, 16, rowRgbaToUv), ROUTE(selectBgraToUvRow, 16, rowBgraToUv),
        ROUTE(selectArgbToUvRow, 16, rowArgbToUv), ROUTE(selectAbgrToUvRow, 16, rowAbgrToUv),
        ROUTE(selectRgbToUvRow, 16, rowRgbToUv),   ROUTE(selectBgrToUvRow, 16, rowBgrToUv),
        ROUTE(selectDropAlphaRow, 16, rowDropAlpha), ROUTE(selectAddAlphaRow, 16, rowAddAlpha),
        ROUTE(selectRgbToBgraRow, 16, rowRgbToBgra), ROUTE(selectMergeUvRow, 16, rowMergeUv),
        ROUTE(selectSplitUvRow, 16, rowSplitUv),
    };
#undef ROUTE
    // Values on and beside both block sizes: 8 is a whole block for the YUV rows but not for the
    // 16-pixel rows, 224 is a multiple of both, and 225 is one past it.
    const int widths[] = {1, 7, 8, 15, 16, 17, 224, 225};
    for (const Route& r : routes) {
        for (int w : widths) {
            {
                // The inner braces end this override before the next one is created, so the two
                // settings never overlap.
                ScopedImageSsse3Override off(false);
                EXPECT_EQ(r.select(w), r.portable) << r.name << " width " << w;
            }
            if (imageProcessorHasSsse3()) {
                ScopedImageSsse3Override on(true);
                // Width 8 leaves a remainder with a block of 16 and must give the wrapper, while
                // 224 = 14 * 16 must give the bare SSSE3 row.
                EXPECT_EQ(r.select(w), w % r.block == 0 ? r.ssse3 : r.anyWidth)
                    << r.name << " width " << w;
            }
        }
    }

    // A separate table, because this selector also takes a row type and so does not fit the
    // one-argument select pointer above.
    struct YuvRoute {
        int rowType;
        YuvToPackedRow ssse3, anyWidth, portable;
    };
    // Row types 0 and 3 both lead to the three-byte BGR rows.
    const YuvRoute yuvRoutes[] = {
        {1, rowYuvToBgra, rowYuvToBgraAnyWidth, rowYuvToBgraPortable},
        {2, rowYuvToAbgr, rowYuvToAbgrAnyWidth, rowYuvToAbgrPortable},
        {3, rowYuvToBgr, rowYuvToBgrAnyWidth, rowYuvToBgrPortable},
        {0, rowYuvToBgr, rowYuvToBgrAnyWidth, rowYuvToBgrPortable},
    };
    for (const YuvRoute& r : yuvRoutes) {
        for (int w : widths) {
            {
                ScopedImageSsse3Override off(false);
                EXPECT_EQ(selectYuvToPackedRow(w, r.rowType), r.portable) << r.rowType;
            }
            if (imageProcessorHasSsse3()) {
                ScopedImageSsse3Override on(true);
                // The block here is 8 pixels, so width 8 already selects the bare SSSE3 row,
                // unlike in the table above.
                EXPECT_EQ(selectYuvToPackedRow(w, r.rowType), w % 8 == 0 ? r.ssse3 : r.anyWidth)
                    << "rowType " << r.rowType << " width " << w;
            }
        }
    }
}

}  // namespace
