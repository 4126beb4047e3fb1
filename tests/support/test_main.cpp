// The main of every test program. On a processor that lacks features of some forced levels
// (older machines, emulated processor models), the tests of those levels are left out by name:
// their kernels would stop the program with an illegal instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/cpu_levels.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string excluded;
    for (testsupport::CpuLevel level : testsupport::allCpuLevels()) {
        if (testsupport::cpuLevelRunsHere(level)) continue;
        // Level names appear in parameterised test names and in the names of kernel tests
        // ("*Avx*" also covers the FMA levels and tests of AVX kernels).
        const std::string name = testsupport::cpuLevelName(level);
        excluded += (excluded.empty() ? "" : ":") + ("*" + name + "*");
    }
    if (!excluded.empty()) {
        std::string filter = ::testing::GTEST_FLAG(filter);
        filter += filter.find('-') == std::string::npos ? "-" + excluded : ":" + excluded;
        ::testing::GTEST_FLAG(filter) = filter;
        std::printf("processor lacks features of some forced levels; leaving out %s\n", excluded.c_str());
    }
    return RUN_ALL_TESTS();
}
