/*
 * Gathers CPUID leaves and XCR0 into a raw register record, then filters that record into the
 * CpuInfo fields the feature predicates test. Both constructors finish in apply, so a hand-built
 * record is masked exactly like a queried one. The has... functions hand the current instance to
 * the matching cpu:: predicate. That instance is the record of a ScopedCpuOverride while one is
 * installed, otherwise a static built on first use.
 */
#include "engine/cpu_info.h"

#include <cpuid.h>
#include <cstring>

#include "engine/cpu_info_override.h"

namespace VexaMobile {

namespace {

// Null means no override. Otherwise it points into a live ScopedCpuOverride, which owns the
// record.
const CpuInfo* g_override = nullptr;

constexpr uint32_t kFma = 1u << 12;
constexpr uint32_t kSse41 = 1u << 19;
constexpr uint32_t kOsxsave = 1u << 27;
constexpr uint32_t kAvx = 1u << 28;
constexpr uint32_t kF16c = 1u << 29;
constexpr uint32_t kAvx2 = 1u << 5;
constexpr uint64_t kXcr0SseAvx = 0x6;

void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t r[4]) {
    __cpuid_count(leaf, subleaf, r[0], r[1], r[2], r[3]);
}

// XGETBV written as its bytes so that this baseline file needs no XSAVE flag.
uint64_t xgetbv0() {
    uint32_t eax = 0, edx = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
    return (uint64_t(edx) << 32) | eax;
}

// Both the SSE and AVX state bits must be enabled: an xcr0 of 0x7 masks to 0x6 and passes, while
// 0x3 masks to 0x2 and fails.
bool osAvxState(const CpuInfo& c) {
    return c.osVersionOk && (c.leaf1Ecx & kOsxsave) && (c.xcr0 & kXcr0SseAvx) == kXcr0SseAvx;
}

}  // namespace

CpuInfo::CpuInfo() {
    CpuRegisters regs;
    uint32_t r[4];
    cpuid(0, 0, r);
    regs.maxLeaf = r[0];
    regs.vendorEbx = r[1];
    regs.vendorEdx = r[3];
    regs.vendorEcx = r[2];
    if (regs.maxLeaf > 0) {
        cpuid(1, 0, r);
        regs.leaf1Ecx = r[2];
        regs.leaf1Edx = r[3];
    }
    if (regs.maxLeaf > 6) {
        cpuid(7, 0, r);
        regs.leaf7Ebx = r[1];
        regs.leaf7Ecx = r[2];
    }
    if (regs.maxLeaf > 12) {
        cpuid(0xD, 0, r);
        regs.leafDEax = r[0];
        regs.leafDEdx = r[3];
    }
    cpuid(0x80000000u, 0, r);
    regs.maxExtLeaf = r[0];
    if (regs.maxExtLeaf > 0x80000000u) {
        cpuid(0x80000001u, 0, r);
        regs.ext1Ecx = r[2];
        regs.ext1Edx = r[3];
    }
    if (regs.maxExtLeaf > 0x80000003u) {
        // Each of the three leaves yields 16 bytes of text, filling the 48-byte brand completely.
        for (uint32_t i = 0; i < 3; ++i) {
            cpuid(0x80000002u + i, 0, r);
            std::memcpy(regs.brand + 16 * i, r, 16);
        }
    }
    // Linux saves the AVX state exactly when XCR0 says so, which the predicates test; the
    // operating-system version check that stands beside it is therefore always satisfied.
    regs.osVersionOk = true;
    // XGETBV raises an invalid-opcode fault unless OSXSAVE is set, so this test must come first.
    if (regs.leaf1Ecx & kOsxsave) regs.xcr0 = xgetbv0();
    apply(regs);
}

CpuInfo::CpuInfo(const CpuRegisters& regs) { apply(regs); }

void CpuInfo::apply(const CpuRegisters& regs) {
    maxLeaf = regs.maxLeaf;
    char v[13] = {};
    // CPUID spells the vendor text in EBX, EDX, ECX order, hence the copy order here.
    std::memcpy(v, &regs.vendorEbx, 4);
    std::memcpy(v + 4, &regs.vendorEdx, 4);
    std::memcpy(v + 8, &regs.vendorEcx, 4);
    vendor.assign(v, strnlen(v, 12));
    isIntel = std::memcmp(v, "GenuineIntel", 12) == 0;
    isAmd = std::memcmp(v, "AuthenticAMD", 12) == 0;
    leaf1Ecx = maxLeaf > 0 ? regs.leaf1Ecx : 0;
    leaf1Edx = maxLeaf > 0 ? regs.leaf1Edx : 0;
    // A leaf beyond maxLeaf counts as absent whatever the record holds: with maxLeaf 6, a set AVX2
    // bit is dropped and avx2 returns false.
    leaf7Ebx = maxLeaf > 6 ? regs.leaf7Ebx : 0;
    leaf7Ecx = maxLeaf > 6 ? regs.leaf7Ecx : 0;
    leafDEax = maxLeaf > 12 ? regs.leafDEax : 0;
    leafDEdx = maxLeaf > 12 ? regs.leafDEdx : 0;
    maxExtLeaf = regs.maxExtLeaf;
    ext1Ecx = maxExtLeaf > 0x80000000u ? regs.ext1Ecx : 0;
    ext1Edx = maxExtLeaf > 0x80000000u ? regs.ext1Edx : 0;
    // The text may fill all 48 bytes without a terminator, so the length is bounded.
    brand = maxExtLeaf > 0x80000003u ? std::string(regs.brand, strnlen(regs.brand, 48)) : std::string();
    osVersionOk = regs.osVersionOk;
    xcr0 = (leaf1Ecx & kOsxsave) ? regs.xcr0 : 0;
}

const CpuInfo& CpuInfo::instance() {
    // Checked on every call, so an override also takes effect after the static has been built.
    if (g_override) return *g_override;
    static const CpuInfo info;
    return info;
}

// Points at the object's own copy, so the caller's record need not outlive this object.
ScopedCpuOverride::ScopedCpuOverride(const CpuInfo& info) : info_(info), previous_(g_override) {
    g_override = &info_;
}

// Restoring the saved pointer lets overrides nest, provided they are destroyed in reverse order of
// creation.
ScopedCpuOverride::~ScopedCpuOverride() { g_override = previous_; }

namespace cpu {
bool avx2Fma(const CpuInfo& c) { return osAvxState(c) && (c.leaf7Ebx & kAvx2) && (c.leaf1Ecx & kFma); }
bool avx(const CpuInfo& c) { return osAvxState(c) && (c.leaf1Ecx & kAvx); }
bool avxFma(const CpuInfo& c) { return avx(c) && (c.leaf1Ecx & kFma); }
bool avx2(const CpuInfo& c) { return osAvxState(c) && (c.leaf7Ebx & kAvx2); }
bool sse41(const CpuInfo& c) { return (c.leaf1Ecx & kSse41) != 0; }
// F16C instructions are VEX-encoded: they need the operating system's AVX register state too
// (the version check does not apply to them).
bool f16c(const CpuInfo& c) {
    return (c.leaf1Ecx & kF16c) && (c.leaf1Ecx & kOsxsave) && (c.xcr0 & kXcr0SseAvx) == kXcr0SseAvx;
}
}  // namespace cpu

bool hasAvx2Fma() { return cpu::avx2Fma(CpuInfo::instance()); }
bool hasAvx() { return cpu::avx(CpuInfo::instance()); }
bool hasAvxFma() { return cpu::avxFma(CpuInfo::instance()); }
bool hasAvx2() { return cpu::avx2(CpuInfo::instance()); }
bool hasSse41() { return cpu::sse41(CpuInfo::instance()); }
bool hasF16c() { return cpu::f16c(CpuInfo::instance()); }

}  // namespace VexaMobile
