// Forced processor levels for tests: every kernel family is run at each of them.
#pragma once

#include <string>
#include <vector>

#include "engine/cpu_info.h"
#include "engine/cpu_info_override.h"

namespace testsupport {

enum class CpuLevel {
    Sse2,     // no SSE4.1, no AVX
    Sse41,    // SSE4.1, no AVX
    Avx,      // AVX, no F16C, no FMA, no AVX2 (a first-generation AVX processor)
    AvxFma,   // AVX with FMA and F16C, no AVX2
    Avx2Fma,  // AVX2 with FMA and F16C
    OsOff,    // every feature bit, but the operating system flag off
};

// True when the processor this runs on has every feature the level turns on, so that kernels
// chosen at that level can execute (tests that run kernels skip the other levels).
bool cpuLevelRunsHere(CpuLevel level);

// All levels, in the order above.
const std::vector<CpuLevel>& allCpuLevels();
const char* cpuLevelName(CpuLevel level);
VexaMobile::CpuInfo cpuInfoFor(CpuLevel level);

// Makes every kernel selector see the given level until destroyed.
class ForcedCpu {
public:
    explicit ForcedCpu(CpuLevel level) : override_(cpuInfoFor(level)) {}

private:
    VexaMobile::ScopedCpuOverride override_;
};

// For INSTANTIATE_TEST_SUITE_P name generators.
struct CpuLevelName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return cpuLevelName(info.param);
    }
};

}  // namespace testsupport
