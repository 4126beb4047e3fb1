// Processor identification and feature bits, read once per process.
#pragma once

#include <cstdint>
#include <string>

namespace VexaMobile {

// Raw CPUID / XGETBV values a CpuInfo is built from. The real processor fills them through
// CpuInfo::CpuInfo(); tests build records of other processors from them.
struct CpuRegisters {
    uint32_t maxLeaf = 0;
    uint32_t vendorEbx = 0, vendorEdx = 0, vendorEcx = 0;
    uint32_t leaf1Ecx = 0, leaf1Edx = 0;
    uint32_t leaf7Ebx = 0, leaf7Ecx = 0;
    uint32_t leafDEax = 0, leafDEdx = 0;
    uint32_t maxExtLeaf = 0;
    uint32_t ext1Ecx = 0, ext1Edx = 0;
    char brand[48] = {};
    uint64_t xcr0 = 0;  // only meaningful when leaf1Ecx bit 27 (OSXSAVE) is set
    bool osVersionOk = true;
};

class CpuInfo {
public:
    // Queries the processor this process runs on.
    CpuInfo();
    // Builds the record from given register values, applying the same rules as the query
    // (leaves above maxLeaf read as 0, xcr0 ignored without OSXSAVE).
    explicit CpuInfo(const CpuRegisters& regs);

    // The one process-wide instance every kernel selector consults.
    static const CpuInfo& instance();

    uint32_t maxLeaf = 0;
    uint32_t maxExtLeaf = 0;
    std::string vendor;
    std::string brand;
    bool isIntel = false;
    bool isAmd = false;
    uint32_t leaf1Ecx = 0;
    uint32_t leaf1Edx = 0;
    uint32_t leaf7Ebx = 0;
    uint32_t leaf7Ecx = 0;
    uint32_t leafDEax = 0;
    uint32_t leafDEdx = 0;
    uint32_t ext1Ecx = 0;
    uint32_t ext1Edx = 0;
    uint64_t xcr0 = 0;
    bool osVersionOk = true;

private:
    void apply(const CpuRegisters& regs);
};

// Processor-level predicates over CpuInfo::instance().
bool hasAvx2Fma();
bool hasAvx();
bool hasAvxFma();
bool hasAvx2();
bool hasSse41();
bool hasF16c();

// The same predicates over a given record.
namespace cpu {
bool avx2Fma(const CpuInfo& info);
bool avx(const CpuInfo& info);
bool avxFma(const CpuInfo& info);
bool avx2(const CpuInfo& info);
bool sse41(const CpuInfo& info);
bool f16c(const CpuInfo& info);
}  // namespace cpu

}  // namespace VexaMobile
