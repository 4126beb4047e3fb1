/*
 * Feeds hand-made CPUID and XCR0 register values into CpuInfo and compares the feature predicates
 * it answers with an expected row. The feature cases start from a register set with everything on
 * and take away one thing, so a changed answer points at that one input. Vendor and brand strings
 * are rebuilt from raw register bytes in the same way. The last two tests leave the made-up
 * registers and ask the process-wide predicates, once under forced levels and once on the real
 * processor.
 */
#include "engine/cpu_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/support/cpu_levels.h"

using namespace VexaMobile;

namespace {

// The first five are bits of leaf 1 ECX, while kAvx2 is a bit of leaf 7 EBX. They share one type,
// so the compiler will not notice a bit put into the wrong register.
constexpr uint32_t kFma = 1u << 12, kSse41 = 1u << 19, kOsxsave = 1u << 27, kAvx = 1u << 28,
                   kF16c = 1u << 29, kAvx2 = 1u << 5;

CpuRegisters everything() {
    CpuRegisters r;
    r.maxLeaf = 13;
    r.leaf1Ecx = kFma | kSse41 | kOsxsave | kAvx | kF16c;
    r.leaf7Ebx = kAvx2;
    // Bits 0, 1 and 2: x87, SSE and AVX state all enabled by the system.
    r.xcr0 = 0x7;
    return r;
}

// The tests fill this by position with bare booleans, so reordering the fields silently changes
// the meaning of every row.
struct Expect {
    bool avx2Fma, avx, avxFma, avx2, sse41, f16c;
};

void check(const CpuInfo& c, const Expect& e) {
    EXPECT_EQ(cpu::avx2Fma(c), e.avx2Fma);
    EXPECT_EQ(cpu::avx(c), e.avx);
    EXPECT_EQ(cpu::avxFma(c), e.avxFma);
    EXPECT_EQ(cpu::avx2(c), e.avx2);
    EXPECT_EQ(cpu::sse41(c), e.sse41);
    EXPECT_EQ(cpu::f16c(c), e.f16c);
}

}  // namespace

TEST(CpuInfo, EveryFeature) { check(CpuInfo(everything()), {true, true, true, true, true, true}); }

TEST(CpuInfo, LeafLimitSixHidesLeafSeven) {
    CpuRegisters r = everything();
    r.maxLeaf = 6;
    CpuInfo c(r);
    // The register still holds kAvx2 in r; CpuInfo zeroes its copy because leaf 7 lies above the
    // limit of 6. Only the two predicates that need AVX2 fall.
    EXPECT_EQ(c.leaf7Ebx, 0u);
    check(c, {false, true, true, false, true, true});
}

TEST(CpuInfo, OsxsaveClearDisablesEveryAvxPredicate) {
    CpuRegisters r = everything();
    r.leaf1Ecx &= ~kOsxsave;
    CpuInfo c(r);
    // XCR0 can only be read when OSXSAVE is set, so the 0x7 passed in must not survive.
    EXPECT_EQ(c.xcr0, 0u);
    // F16C is VEX-encoded and faults without the AVX state, so it goes too.
    check(c, {false, false, false, false, true, false});
}

TEST(CpuInfo, Xcr0WithoutAvxStateDisablesEveryAvxPredicate) {
    CpuRegisters r = everything();
    // x87 and SSE state without bit 2, the AVX state. SSE4.1 needs no more than that and stays on.
    r.xcr0 = 0x3;
    check(CpuInfo(r), {false, false, false, false, true, false});
}

TEST(CpuInfo, OsVersionOffLeavesSse41AndF16c) {
    CpuRegisters r = everything();
    // Unlike a missing AVX state, this flag leaves F16C on, so the two conditions cannot be merged
    // into one.
    r.osVersionOk = false;
    check(CpuInfo(r), {false, false, false, false, true, true});
}

TEST(CpuInfo, AvxPredicateIgnoresFmaAndAvx2BitsOnly) {
    CpuRegisters r = everything();
    r.leaf1Ecx &= ~kAvx;  // AVX2+FMA does not consult bit 28
    check(CpuInfo(r), {true, false, false, true, true, true});
}

TEST(CpuInfo, Vendors) {
    CpuRegisters r;
    // CPUID spreads the vendor name over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel". Each
    // copy takes four characters and no terminator.
    auto setVendor = [&](const char* v) {
        std::memcpy(&r.vendorEbx, v, 4);
        std::memcpy(&r.vendorEdx, v + 4, 4);
        std::memcpy(&r.vendorEcx, v + 8, 4);
    };
    setVendor("GenuineIntel");
    EXPECT_TRUE(CpuInfo(r).isIntel);
    EXPECT_EQ(CpuInfo(r).vendor, "GenuineIntel");
    setVendor("AuthenticAMD");
    EXPECT_TRUE(CpuInfo(r).isAmd);
    // Shares the word "Genuine" with another vendor, so a match on part of the name would fail
    // here.
    setVendor("HygonGenuine");
    EXPECT_FALSE(CpuInfo(r).isIntel);
    EXPECT_FALSE(CpuInfo(r).isAmd);
}

// Leaf 0x80000001 is kept above a maximum extended leaf of 0x80000000, the brand string (leaves
// 0x80000002 to 0x80000004, up to its first NUL) only from 0x80000004 on.
TEST(CpuInfo, ExtendedLeavesUpToTheMaximum) {
    struct Case {
        uint32_t maxExtLeaf;
        bool ext1, brand;
    };
    const Case cases[] = {{0, false, false},
                          {0x80000000u, false, false},
                          {0x80000001u, true, false},
                          {0x80000003u, true, false},
                          {0x80000004u, true, true},
                          {0x80000008u, true, true}};
    CpuRegisters r;
    r.ext1Ecx = 0x21;
    r.ext1Edx = 0x2c100800;
    // The text goes on after an embedded NUL, and sizeof copies that tail too, so the brand has to
    // be cut at the first NUL.
    const char brand[] = "Test Processor @ 2.00GHz\0 after the end";
    std::memcpy(r.brand, brand, sizeof brand);
    // Only the limit changes between rounds. The registers stay filled, so a zero or empty result
    // can come from nothing but the limit.
    for (const Case& k : cases) {
        r.maxExtLeaf = k.maxExtLeaf;
        const CpuInfo c(r);
        EXPECT_EQ(c.maxExtLeaf, k.maxExtLeaf);
        EXPECT_EQ(c.ext1Ecx, k.ext1 ? 0x21u : 0u) << std::hex << k.maxExtLeaf;
        EXPECT_EQ(c.ext1Edx, k.ext1 ? 0x2c100800u : 0u) << std::hex << k.maxExtLeaf;
        EXPECT_EQ(c.brand, k.brand ? "Test Processor @ 2.00GHz" : "") << std::hex << k.maxExtLeaf;
    }
}

TEST(CpuInfo, ForcedLevelsReachThePredicates) {
    using testsupport::CpuLevel;
    // Taken before any level is forced, to prove at the end that the scopes put the real answer
    // back.
    const bool native = hasAvx2Fma();
    {
        testsupport::ForcedCpu forced(CpuLevel::Sse2);
        EXPECT_FALSE(hasAvx());
        EXPECT_FALSE(hasSse41());
        {
            testsupport::ForcedCpu inner(CpuLevel::AvxFma);
            EXPECT_TRUE(hasAvxFma());
            EXPECT_FALSE(hasAvx2Fma());
        }
        // Leaving the inner scope returns to the Sse2 level of the outer one, not to the native
        // processor.
        EXPECT_FALSE(hasAvx());
    }
    {
        testsupport::ForcedCpu forced(CpuLevel::OsOff);
        EXPECT_FALSE(hasAvx());
        EXPECT_TRUE(hasSse41());
    }
    EXPECT_EQ(hasAvx2Fma(), native);
}

// Says which kernel sets this processor gets (visible in CI logs, e.g. under emulated models).
TEST(CpuInfo, ReportsTheKernelSetsInUse) {
    const CpuInfo& c = CpuInfo::instance();
    std::printf("processor \"%s\" (%s): %s kernels, x86 fast paths %s, int8 %s, binary16 %s\n", c.brand.c_str(),
                c.vendor.c_str(), hasAvx2Fma() ? "AVX2+FMA" : hasAvx() ? "AVX / SSE" : "SSE",
                hasAvxFma() ? "on" : "off", hasAvx2() ? "AVX2" : hasSse41() ? "SSE4.1" : "none",
                hasF16c() ? "F16C" : "scalar");
    // Holds on any machine because it relates answers to each other instead of expecting fixed
    // ones. Bit 12 is the FMA bit.
    EXPECT_EQ(hasAvxFma(), hasAvx() && (c.leaf1Ecx & (1u << 12)) != 0);
}
