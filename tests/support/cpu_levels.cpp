/*
 * Makes up the CPUID and XCR0 values for each test level and constructs a CpuInfo from them, so
 * the result does not depend on the machine running the tests.
 */
#include "tests/support/cpu_levels.h"

namespace testsupport {

using VexaMobile::CpuInfo;
using VexaMobile::CpuRegisters;

CpuInfo cpuInfoFor(CpuLevel level) {
    // Bit positions in leaf 1 ECX, except avx2, which belongs to leaf 7 EBX and must stay out of
    // the first register.
    constexpr uint32_t fma = 1u << 12, sse41 = 1u << 19, osxsave = 1u << 27, avx = 1u << 28,
                       f16c = 1u << 29, avx2 = 1u << 5;
    CpuRegisters r;
    r.maxLeaf = 13;
    r.maxExtLeaf = 0x80000000u;
    r.leaf1Ecx = 0;
    r.xcr0 = 0x7;
    switch (level) {
        case CpuLevel::Sse2: break;
        case CpuLevel::Sse41: r.leaf1Ecx = sse41; break;
        case CpuLevel::Avx: r.leaf1Ecx = sse41 | osxsave | avx; break;
        case CpuLevel::AvxFma: r.leaf1Ecx = sse41 | osxsave | avx | f16c | fma; break;
        case CpuLevel::Avx2Fma:
            r.leaf1Ecx = sse41 | osxsave | avx | f16c | fma;
            r.leaf7Ebx = avx2;
            break;
        case CpuLevel::OsOff:
            r.leaf1Ecx = sse41 | osxsave | avx | f16c | fma;
            r.leaf7Ebx = avx2;
            // The registers equal those of Avx2Fma; this flag alone sets the level apart.
            r.osVersionOk = false;
            break;
    }
    return CpuInfo(r);
}

}  // namespace testsupport
