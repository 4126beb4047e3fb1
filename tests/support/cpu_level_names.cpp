// The forced levels' names, and whether the processor this runs on can execute each level's
// kernels. Independent of the engine (the image tests use it too), and of CpuInfo, whose test
// this is not.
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
    const bool sse41 = __builtin_cpu_supports("sse4.1");
    const bool avx = __builtin_cpu_supports("avx");
    const bool fmaF16c = avx && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
    switch (level) {
        case CpuLevel::Sse2: return true;
        case CpuLevel::Sse41: return sse41;
        case CpuLevel::Avx: return sse41 && avx;
        case CpuLevel::AvxFma: return sse41 && fmaF16c;
        case CpuLevel::Avx2Fma:
        case CpuLevel::OsOff: return sse41 && fmaF16c && __builtin_cpu_supports("avx2");
    }
    return false;
}

}  // namespace testsupport
