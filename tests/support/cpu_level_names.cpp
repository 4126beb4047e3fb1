// The forced levels' names, and whether the processor this runs on can execute each level's
// kernels, as the engine's own processor check sees it.
#include "tests/support/cpu_levels.h"

namespace testsupport {

const std::vector<CpuLevel>& allCpuLevels() {
    static const std::vector<CpuLevel> levels = {CpuLevel::Sse2,   CpuLevel::Sse41,   CpuLevel::Avx,
                                                 CpuLevel::AvxFma, CpuLevel::Avx2Fma, CpuLevel::OsOff};
    return levels;
}

const char* cpuLevelName(CpuLevel level) {
    switch (level) {
        case CpuLevel::Sse2: return "Sse2";
        case CpuLevel::Sse41: return "Sse41";
        case CpuLevel::Avx: return "Avx";
        case CpuLevel::AvxFma: return "AvxFma";
        case CpuLevel::Avx2Fma: return "Avx2Fma";
        case CpuLevel::OsOff: return "OsOff";
    }
    return "?";
}

bool cpuLevelRunsHere(CpuLevel level) {
    // The processor's own record, queried afresh: a forced level in force must not answer.
    static const VexaMobile::CpuInfo here;
    namespace cpu = VexaMobile::cpu;
    const bool sse41 = cpu::sse41(here);
    switch (level) {
        case CpuLevel::Sse2: return true;
        case CpuLevel::Sse41: return sse41;
        case CpuLevel::Avx: return sse41 && cpu::avx(here);
        case CpuLevel::AvxFma: return sse41 && cpu::avxFma(here) && cpu::f16c(here);
        case CpuLevel::Avx2Fma:
        case CpuLevel::OsOff: return sse41 && cpu::avx2Fma(here) && cpu::f16c(here);
    }
    return false;
}

}  // namespace testsupport
