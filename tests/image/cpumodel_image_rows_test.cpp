// Says which row kernels the image module hands out on this processor (visible in CI logs, e.g.
// under emulated processor models), and holds the module's own SSSE3 test to the compiler's.
#include <gtest/gtest.h>

#include <cstdio>

#include "image/cpu_features.h"

namespace {

using VexaMobile::imageCpuHasSsse3;
using VexaMobile::imageProcessorHasSsse3;

TEST(ImageRowSet, ReportsTheRowSetInUse) {
    std::printf("image rows: %s\n", imageCpuHasSsse3() ? "SSSE3" : "portable (no SSSE3)");
    EXPECT_EQ(imageProcessorHasSsse3(), __builtin_cpu_supports("ssse3") != 0);
    // No override is alive here: the selectors follow the processor.
    EXPECT_EQ(imageCpuHasSsse3(), imageProcessorHasSsse3());
}

}  // namespace
