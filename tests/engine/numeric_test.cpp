/*
 * Checks aligned allocation, conversion between binary16 and float, and byte normalisation against
 * values worked out here by separate arithmetic. bitsOf and floatOf move between a float and its
 * bit pattern, so that NaN payloads and the sign of zero can be compared, which == on floats
 * cannot do. The parameterised half suites run the array converters at forced CPU levels, because
 * the wide path and the one-by-one path give different NaN patterns. Where a test looks for writes
 * past the end, the output has one extra sentinel element, and GuardedBuffer holds source bytes
 * where reads past the end matter.
 */
#include "engine/numeric.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/cpu_info.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/guarded_buffer.h"

using namespace VexaMobile;
using testsupport::CpuLevel;
using testsupport::ForcedCpu;

namespace {

// memcpy copies the four bytes without the undefined behaviour of reading a float through an
// integer pointer.
uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

float floatOf(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

// Independent value of a binary16 pattern, through double arithmetic.
double halfValue(uint16_t h) {
    // Sign, 5-bit exponent and 10-bit fraction. 0x3C00 has e 15 and m 0, so 1024 * 2^-10 = 1;
    // 0x7BFF has e 30 and m 1023, so 2047 * 2^5 = 65504.
    const int s = h >> 15, e = (h >> 10) & 31, m = h & 1023;
    double v;
    if (e == 31) {
        v = m ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    } else if (e == 0) {
        // With a zero exponent there is no implicit leading bit: the value is m * 2^-24, which
        // covers zero as well.
        v = std::ldexp(static_cast<double>(m), -24);
    } else {
        v = std::ldexp(static_cast<double>(1024 + m), e - 25);
    }
    // Negation also turns 0.0 into -0.0, so 0x8000 keeps its sign and the signbit checks below can
    // rely on it.
    return s ? -v : v;
}

// An all-ones exponent with a zero fraction is infinity; the non-zero fraction is what makes it
// NaN.
bool isHalfNan(uint16_t h) { return (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0; }

}  // namespace

// ---------------------------------------------------------------- alignedCalloc

struct CallocCase {
    size_t bytes, align;
    // With zero or more, the block only has to hold `bytes` and be aligned, even if extra is
    // smaller than align.
    int extra;
};

class NumericAlignedCalloc : public ::testing::TestWithParam<CallocCase> {};

TEST_P(NumericAlignedCalloc, AlignedZeroedAndLargeEnough) {
    const CallocCase p = GetParam();
    uint8_t* block = static_cast<uint8_t*>(alignedCalloc(p.bytes, p.align, p.extra));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % p.align, 0u);

    // The eight bytes before the block hold the address of the underlying allocation.
    // malloc_usable_size accepts only an address that the allocator returned, so it is asked about
    // this one and the distance to the block is taken off.
    void* raw;
    std::memcpy(&raw, block - 8, sizeof(raw));
    const uint8_t* rawBytes = static_cast<const uint8_t*>(raw);
    ASSERT_LE(rawBytes, block - 8);
    // Usable bytes from the returned address to the end of the raw allocation.
    const size_t usable = malloc_usable_size(raw) - static_cast<size_t>(block - rawBytes);
    // A negative extra promises `align` bytes of zeroed slack past the size asked for.
    const size_t promised = p.extra < 0 ? p.bytes + p.align : p.bytes;
    // For 10 bytes at alignment 64 with extra -1 this demands 74 bytes; for 100 bytes with extra 8
    // it demands 100.
    EXPECT_GE(usable, promised);
    for (size_t i = 0; i < promised; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
    std::memset(block, 0xA5, promised);  // the sanitizer build catches any overrun here
    alignedFree(block);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumericAlignedCalloc,
                         ::testing::Values(CallocCase{10, 64, -1}, CallocCase{0, 64, -1},
                                           CallocCase{1000, 64, -1}, CallocCase{10, 1, -1},
                                           CallocCase{10, 2, 0}, CallocCase{7, 8, -1},
                                           // extra smaller than the alignment
                                           CallocCase{100, 64, 0}, CallocCase{100, 64, 8},
                                           CallocCase{100, 64, 63}, CallocCase{33, 4096, 1},
                                           CallocCase{100, 64, 1000}));

TEST(NumericAlignedCallocRefuses, AlignmentNotAPowerOfTwo) {
    // Each alignment is tried with a negative and a positive extra, so the refusal must not depend
    // on how the slack is chosen.
    for (size_t align : {size_t(0), size_t(3), size_t(48), size_t(65), size_t(96)}) {
        EXPECT_EQ(alignedCalloc(10, align, -1), nullptr) << "align " << align;
        EXPECT_EQ(alignedCalloc(10, align, 128), nullptr) << "align " << align;
    }
    // Adding 64 bytes of slack to SIZE_MAX - 4 would wrap to 59, so the request has to be refused
    // instead of being met with a tiny block.
    EXPECT_EQ(alignedCalloc(SIZE_MAX - 4, 64, -1), nullptr);
    alignedFree(nullptr);
}

// ---------------------------------------------------------------- binary16 conversions

TEST(NumericHalfToFloat, KnownValuesOneByOne) {
    EXPECT_EQ(bitsOf(halfToFloatOne(0x0001)), bitsOf(std::ldexp(1.0f, -24)));
    EXPECT_EQ(bitsOf(halfToFloatOne(0x8000)), 0x80000000u);
    EXPECT_EQ(bitsOf(halfToFloatOne(0x7C00)), 0x7F800000u);
    EXPECT_EQ(bitsOf(halfToFloatOne(0xFC00)), 0xFF800000u);
    // Sign and payload are dropped: a negative quiet NaN and a positive signalling NaN both end as
    // 0x7FC00000.
    EXPECT_EQ(bitsOf(halfToFloatOne(0xFE01)), 0x7FC00000u);
    EXPECT_EQ(bitsOf(halfToFloatOne(0x7C01)), 0x7FC00000u);
    EXPECT_EQ(halfToFloatOne(0x3C00), 1.0f);
    EXPECT_EQ(halfToFloatOne(0x7BFF), 65504.0f);
    EXPECT_EQ(halfToFloatOne(0x83FF), -std::ldexp(1023.0f, -24));
}

class NumericHalfLevels : public ::testing::TestWithParam<CpuLevel> {};

// Every binary16 pattern, through the array converter at the forced level, against the exact
// value; with F16C the first whole groups of eight take the wide path, the tail one by one.
TEST_P(NumericHalfLevels, HalfToFloatEveryPattern) {
    ForcedCpu forced(GetParam());
    // Pins the path that these levels take. `wide` below is itself derived from hasF16c(), so
    // without these checks a level on the wrong path would still pass.
    if (GetParam() == CpuLevel::AvxFma) {
        ASSERT_TRUE(hasF16c());
    }
    if (GetParam() == CpuLevel::Sse2 || GetParam() == CpuLevel::Avx) {
        ASSERT_FALSE(hasF16c());
    }
    // The cast wraps, so the last five entries repeat patterns 0 to 4. The three lengths give
    // whole groups only, whole groups plus a tail of five, and no whole group at all.
    std::vector<uint16_t> src(65536 + 5);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i);
    for (size_t n : {size_t(65536), size_t(65536 + 5), size_t(7)}) {
        // The sentinel is a NaN with the quiet bit clear. The expected NaN results have that bit
        // set, so an element left unwritten cannot pass for a converted one.
        std::vector<float> dst(n + 1, floatOf(0x7FA00001u));
        halfToFloat(src.data(), dst.data(), n);
        // Index at which the one-by-one tail begins: 65541 / 8 * 8 = 65536, and 0 for a length of
        // 7.
        const size_t wide = hasF16c() ? n / 8 * 8 : 0;
        for (size_t i = 0; i < n; ++i) {
            const double want = halfValue(src[i]);
            if (std::isnan(want)) {
                ASSERT_TRUE(std::isnan(dst[i])) << i;
                // The hardware keeps sign and payload; the one-by-one path a plain quiet NaN.
                const uint32_t kept = (static_cast<uint32_t>(src[i] & 0x8000) << 16) |
                                      0x7FC00000u | (static_cast<uint32_t>(src[i] & 0x3FF) << 13);
                // On the wide path 0x7C01 becomes 0x7FC02000: the payload moves up by 13 bits and
                // the quiet bit is set.
                ASSERT_EQ(bitsOf(dst[i]), i < wide ? kept : 0x7FC00000u) << std::hex << src[i];
            } else {
                ASSERT_EQ(static_cast<double>(dst[i]), want) << std::hex << src[i];
                // 0.0 == -0.0 holds, so the sign needs a check of its own.
                ASSERT_EQ(std::signbit(dst[i]), std::signbit(want)) << std::hex << src[i];
            }
        }
        EXPECT_EQ(bitsOf(dst[n]), 0x7FA00001u) << "written past the end, n " << n;
    }
}

// Every finite half survives float and back unchanged, infinities too, on both paths.
TEST_P(NumericHalfLevels, FloatToHalfRoundTripsEveryHalf) {
    ForcedCpu forced(GetParam());
    std::vector<uint16_t> halves;
    // NaNs are left out because their payloads need not survive. The other 63490 patterns and the
    // two added below make 63492, which leaves a tail of four.
    for (uint32_t h = 0; h < 65536; ++h)
        if (!isHalfNan(static_cast<uint16_t>(h))) halves.push_back(static_cast<uint16_t>(h));
    halves.push_back(0x3C00);  // a tail that is not a whole group of eight
    halves.push_back(0x0001);
    std::vector<float> floats(halves.size());
    for (size_t i = 0; i < halves.size(); ++i) floats[i] = static_cast<float>(halfValue(halves[i]));
    std::vector<uint16_t> back(halves.size() + 1, 0x1234);
    floatToHalf(floats.data(), back.data(), halves.size());
    for (size_t i = 0; i < halves.size(); ++i) ASSERT_EQ(back[i], halves[i]) << i;
    EXPECT_EQ(back[halves.size()], 0x1234);
}

// Finite values beyond 65504 overflow to infinity and NaN stays NaN, whichever path converts.
TEST_P(NumericHalfLevels, FloatToHalfOverflowAndNan) {
    ForcedCpu forced(GetParam());
    // 65520 is the midpoint between 65504 and 65536, so rounding to nearest even also reaches
    // infinity. A value such as 65505 would round down to 65504, so it is tested only on the
    // one-by-one path further down.
    const float values[] = {65520.0f, 70000.0f, 1e10f, FLT_MAX, -65520.0f, -1e10f, -FLT_MAX,
                            std::numeric_limits<float>::quiet_NaN(), -std::nanf("")};
    // The two final zeros are not compared: NaN results are tested with isHalfNan, since their
    // pattern may differ between paths.
    const uint16_t want[] = {0x7C00, 0x7C00, 0x7C00, 0x7C00, 0xFC00, 0xFC00, 0xFC00, 0, 0};
    const size_t count = sizeof(values) / sizeof(values[0]);
    // Each value placed at every position of a 9-element array: lanes 0-7 are wide with F16C.
    for (size_t v = 0; v < count; ++v) {
        for (size_t pos = 0; pos < 9; ++pos) {
            float src[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
            src[pos] = values[v];
            uint16_t dst[9];
            floatToHalf(src, dst, 9);
            if (std::isnan(values[v])) {
                EXPECT_TRUE(isHalfNan(dst[pos])) << v << " at " << pos;
            } else {
                EXPECT_EQ(dst[pos], want[v]) << values[v] << " at " << pos;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, NumericHalfLevels,
                         ::testing::ValuesIn(testsupport::allCpuLevels()),
                         testsupport::CpuLevelName());

TEST(NumericFloatToHalf, OneByOneTruncates) {
    struct Case {
        float value;
        uint16_t half;
    };
    // A normal value traced: -2.5 is -1.25 * 2^1, so the exponent 1 + 15 = 16 gives 0x4000, the
    // fraction 0.25 * 1024 gives 0x100, and the sign bit makes it 0xC100. Values too small for a
    // subnormal half become zero with their sign kept.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {65504.0f, 0x7BFF},
        {std::nextafter(1.0f, 0.0f), 0x3BFF},  // truncated, not rounded up
        {std::ldexp(1.0f, -25), 0x0000},
        {-std::ldexp(1.0f, -25), 0x8000},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.5f, -24), 0x0001},
        {std::ldexp(1023.0f, -24), 0x03FF},
        {-0.0f, 0x8000},
        {-2.5f, 0xC100},
        {65505.0f, 0x7C00},  // beyond the largest half: infinity, not a NaN pattern
        {-65505.0f, 0xFC00},
        {FLT_MAX, 0x7C00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7FFF},
        {-std::numeric_limits<float>::quiet_NaN(), 0x7FFF},
        {FLT_MIN, 0x0000},
    };
    for (const Case& c : cases) EXPECT_EQ(floatToHalfOne(c.value), c.half) << c.value;
    // The array converter without F16C is the one-by-one path throughout.
    ForcedCpu forced(CpuLevel::Sse2);
    // Two rounds of the 19 cases make 38 elements; in the second round each case sits three
    // positions further on within a group of eight.
    std::vector<float> src;
    std::vector<uint16_t> want;
    for (int rep = 0; rep < 2; ++rep)
        for (const Case& c : cases) {
            src.push_back(c.value);
            want.push_back(c.half);
        }
    std::vector<uint16_t> dst(src.size());
    floatToHalf(src.data(), dst.data(), src.size());
    EXPECT_EQ(dst, want);
}

// ---------------------------------------------------------------- normalisers

namespace {

// The bit pattern fixes the exact float. With mean 127.5 it maps byte 0 to about -1 and byte 255
// to about 1.
const float kScale = floatOf(0x3C008081u);

float normalized(uint8_t b, float mean, float scale) {
    // volatile forces the difference to be stored as a float before the multiplication. Extra
    // precision or a rearranged formula would break the exact comparisons below.
    volatile float d = static_cast<float>(b) - mean;
    return d * scale;
}

}  // namespace

TEST(NumericNormalizeU8, SameValuesAtEveryWidth) {
    const uint8_t three[3] = {0, 127, 255};
    for (size_t n : {size_t(3), size_t(16), size_t(19)}) {
        std::vector<uint8_t> src(n);
        for (size_t i = 0; i < n; ++i) src[i] = three[i % 3];
        std::vector<float> dst(n);
        normalizeU8(src.data(), dst.data(), n, 127.5f, kScale);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(dst[i], normalized(src[i], 127.5f, kScale)) << n;
        // The loop above only shows agreement with normalized(); these three pin the values
        // themselves, such as (127 - 127.5) * kScale = -0.0039.
        EXPECT_NEAR(dst[0], -1.0f, 1e-6f);
        EXPECT_NEAR(dst[1], -0.0039f, 1e-4f);
        EXPECT_NEAR(dst[2], 1.0f, 1e-6f);
    }

    // Every byte value at every length, source against a guard page, output NaN-prefilled.
    for (size_t n : {0, 1, 3, 4, 5, 15, 16, 17, 20, 35, 256, 263}) {
        testsupport::GuardedBuffer src(n);
        // 37 is odd, so 256 consecutive indexes produce each byte value exactly once.
        for (size_t i = 0; i < n; ++i) src.data()[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<float> dst(n + 1, std::nanf(""));
        normalizeU8(src.data(), dst.data(), n, 3.25f, -0.75f);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(dst[i], normalized(src.data()[i], 3.25f, -0.75f)) << n << " " << i;
        EXPECT_TRUE(std::isnan(dst[n]));
    }
}

TEST(NumericStageRgbRowPlanar, PlanesWithZeroBorders) {
    for (int width : {1, 2, 3, 4, 5, 8, 9, 13}) {
        for (int offset : {0, 1}) {
            // Each plane has room for the row and a border cell on both sides. With offset 1 the
            // pixels start at cell 1 and cells 0 and width + 1 are zeroed; with offset 0 they
            // start at cell 0, cell width is zeroed and cell width + 1 stays untouched.
            const size_t stride = static_cast<size_t>(width) + 2;
            testsupport::GuardedBuffer row(3 * static_cast<size_t>(width));
            for (int i = 0; i < 3 * width; ++i) row.data()[i] = static_cast<uint8_t>(i * 29 + 5);
            std::vector<float> planes(3 * stride, std::nanf(""));
            stageRgbRowPlanar(row.data(), planes.data(), width, 127.5f, kScale, offset);
            for (int k = 0; k < 3; ++k) {
                const float* plane = planes.data() + k * stride;
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(plane[offset + x], normalized(row.data()[3 * x + k], 127.5f, kScale))
                        << width << " " << offset << " " << k << " " << x;
                // Comparing bits demands +0.0; a -0.0 would fail here.
                EXPECT_EQ(bitsOf(plane[offset + width]), 0u);
                if (offset == 1) {
                    EXPECT_EQ(bitsOf(plane[0]), 0u);
                } else {
                    EXPECT_TRUE(std::isnan(plane[width + 1])) << "cell outside the row written";
                }
            }
        }
    }
}
