// The convolution selection trees as a routing table: for each shape the kernel of the 128-bit
// tree and of the 256-bit tree, checked at every forced processor level through the level the
// forward would use, without running a kernel. Includes the shapes whose kernels would read or
// write out of bounds and are routed elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "engine/simd/conv_dispatch.h"
#include "tests/support/conv_kernel_support.h"
#include "tests/support/conv_reference.h"
#include "tests/support/cpu_levels.h"

using namespace VexaMobile::simd;
using testsupport::ConvGeometry;
using testsupport::convGeometry;
using testsupport::CpuLevel;

namespace {

// Each row pairs a layer geometry with the kernel that the 128-bit and the 256-bit selector must
// return for it, and the table becomes one test per row. The test turns the geometry into a
// ConvShape, asks both selectors directly, then forces each processor level in turn and repeats
// the choice through the instruction set reported for that level. Only selections are compared and
// no buffers exist, so a row costs little even for a large layer.
struct Route {
    // Becomes the suffix of the test name, so it must be unique in the table and made of letters,
    // digits and underscores; gtest rejects duplicates and other characters.
    const char* name;
    ConvGeometry g;
    // Expected from the 128-bit tree, and also from the processor-driven choice at the levels
    // other than Avx2Fma.
    ConvKernel sse;
    // Expected from the 256-bit tree. It may still name a 128-bit or scalar kernel: 12 channels do
    // not fill whole blocks of 8, so fl_224_cin3_c12 stays on conv3x3s2C3Sse.
    ConvKernel avx2;
};

// gtest finds this by argument-dependent lookup, so it has to stay in Route's namespace; without
// it a failing row would be printed as raw bytes.
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

using K = ConvKernel;

// The geometry arguments run input height, width, channels, output channels, kernel height and
// width, stride height and width, pads left, right, top, bottom, then dilation height and width,
// which undilated rows leave out. In the undilated blocked rows convAvx16 is expected for
// multiples of 16, zero included, and convAvx8 for other counts from 8 up: 16 gives convAvx16,
// while 40 and 12 give convAvx8. The 128-bit side expects convSse8 for multiples of 8 and convSse4
// for other counts from 4 up.
const Route kRoutes[] = {
    // First-layer geometry inside its limits.
    {"fl_224_cin3_c16", convGeometry(224, 224, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1), K::conv3x3s2C3Sse, K::conv3x3s2C3Avx},
    {"fl_224_cin3_c12", convGeometry(224, 224, 3, 12, 3, 3, 2, 2, 1, 1, 1, 1), K::conv3x3s2C3Sse, K::conv3x3s2C3Sse},
    {"fl_8_cin1_c8", convGeometry(8, 8, 1, 8, 3, 3, 2, 2, 1, 1, 1, 1), K::conv3x3s2C1Sse, K::conv3x3s2C1Avx},
    {"fl_8_cin1_c12", convGeometry(8, 8, 1, 12, 3, 3, 2, 2, 1, 1, 1, 1), K::conv3x3s2C1Sse, K::conv3x3s2C1Sse},
    {"fl_8_cin1_c4", convGeometry(8, 8, 1, 4, 3, 3, 2, 2, 1, 1, 1, 1), K::conv3x3s2C1Sse, K::conv3x3s2C1Sse},
    {"fl_padTop0_goes_blocked", convGeometry(224, 224, 3, 16, 3, 3, 2, 2, 1, 1, 0, 1), K::convSse8, K::convAvx16},
    {"fl_cin4_goes_blocked", convGeometry(16, 16, 4, 16, 3, 3, 2, 2, 1, 1, 1, 1), K::convSse8, K::convAvx16},
    // First-layer geometry outside the first-layer kernels' limits.
    {"fl_odd_width", convGeometry(16, 15, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1), K::convSse8, K::convAvx16},
    {"fl_odd_height", convGeometry(15, 16, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1), K::convSse8, K::convAvx16},
    {"fl_outW3", convGeometry(16, 6, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1), K::convSse8, K::convAvx16},
    {"fl_c6", convGeometry(16, 16, 3, 6, 3, 3, 2, 2, 1, 1, 1, 1), K::convSse4, K::convSse4},
    {"fl_c10", convGeometry(16, 16, 1, 10, 3, 3, 2, 2, 1, 1, 1, 1), K::convSse4, K::convAvx8},
    {"fl_c1", convGeometry(16, 16, 3, 1, 3, 3, 2, 2, 1, 1, 1, 1), K::convSingleOutSse, K::convSingleOutSse},
    {"fl_c3", convGeometry(16, 16, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1), K::convReference, K::convReference},
    // Dilated layers.
    {"dil2_c12", convGeometry(9, 9, 4, 12, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), K::convDilatedSse4, K::convDilatedSse4},
    {"dil2_c6", convGeometry(9, 9, 4, 6, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), K::convReference, K::convReference},
    {"dil2_c8", convGeometry(9, 9, 4, 8, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), K::convDilatedSse8, K::convDilatedAvx8},
    {"dil2_c16", convGeometry(9, 9, 4, 16, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), K::convDilatedSse8, K::convDilatedAvx16},
    {"dil2_c24", convGeometry(9, 9, 4, 24, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), K::convDilatedSse8, K::convDilatedAvx8},
    {"dilH2_only_c16", convGeometry(9, 9, 4, 16, 3, 3, 1, 1, 1, 1, 2, 2, 2, 1), K::convDilatedSse8, K::convDilatedAvx16},
    {"dil2_fl_geometry", convGeometry(16, 16, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1, 2, 2), K::convDilatedSse8, K::convDilatedAvx16},
    {"dil2_c1", convGeometry(9, 9, 8, 1, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), K::convReference, K::convReference},
    // One output channel.
    {"c1_cin2", convGeometry(9, 9, 2, 1, 3, 3, 1, 1, 1, 1, 1, 1), K::convSingleOutSse, K::convSingleOutSse},
    {"c1_cin8", convGeometry(9, 9, 8, 1, 3, 3, 1, 1, 1, 1, 1, 1), K::convSingleOutSse, K::convSingleOutAvx},
    {"c1_pointwise", convGeometry(9, 9, 16, 1, 1, 1, 1, 1, 0, 0, 0, 0), K::convSingleOutSse, K::convSingleOutAvx},
    // Pointwise.
    {"pw_c20", convGeometry(14, 14, 16, 20, 1, 1, 1, 1, 0, 0, 0, 0), K::conv1x1Sse8, K::conv1x1Avx16},
    {"pw_c8", convGeometry(14, 14, 16, 8, 1, 1, 1, 1, 0, 0, 0, 0), K::conv1x1Sse8, K::conv1x1Avx8},
    {"pw_c12", convGeometry(14, 14, 16, 12, 1, 1, 1, 1, 0, 0, 0, 0), K::conv1x1Sse8, K::conv1x1Avx8},
    {"pw_c5", convGeometry(14, 14, 16, 5, 1, 1, 1, 1, 0, 0, 0, 0), K::conv1x1Sse4, K::conv1x1Sse4},
    {"pw_c3", convGeometry(14, 14, 16, 3, 1, 1, 1, 1, 0, 0, 0, 0), K::convReference, K::convReference},
    {"pw_s2_c20", convGeometry(14, 14, 16, 20, 1, 1, 2, 2, 0, 0, 0, 0), K::convSse4, K::convAvx8},
    // Pointwise with padding: the output is larger than the input, so not the pointwise kernels.
    {"pw_padLeft_c16", convGeometry(14, 14, 16, 16, 1, 1, 1, 1, 1, 0, 0, 0), K::convSse8, K::convAvx16},
    {"pw_padRight_c20", convGeometry(14, 14, 16, 20, 1, 1, 1, 1, 0, 1, 0, 0), K::convSse4, K::convAvx8},
    {"pw_padTop_c8", convGeometry(14, 14, 16, 8, 1, 1, 1, 1, 0, 0, 1, 0), K::convSse8, K::convAvx8},
    {"pw_padBottom_c5", convGeometry(14, 14, 16, 5, 1, 1, 1, 1, 0, 0, 0, 1), K::convSse4, K::convSse4},
    // Blocked members by channel count, and the smallest counts.
    {"k3_c12", convGeometry(9, 9, 4, 12, 3, 3, 1, 1, 1, 1, 1, 1), K::convSse4, K::convAvx8},
    {"k3_c16", convGeometry(9, 9, 4, 16, 3, 3, 1, 1, 1, 1, 1, 1), K::convSse8, K::convAvx16},
    {"k3_c8", convGeometry(9, 9, 4, 8, 3, 3, 1, 1, 1, 1, 1, 1), K::convSse8, K::convAvx8},
    {"k3_c5", convGeometry(9, 9, 4, 5, 3, 3, 1, 1, 1, 1, 1, 1), K::convSse4, K::convSse4},
    {"k3_c4", convGeometry(9, 9, 4, 4, 3, 3, 1, 1, 1, 1, 1, 1), K::convSse4, K::convSse4},
    {"k3_c2", convGeometry(9, 9, 4, 2, 3, 3, 1, 1, 1, 1, 1, 1), K::convReference, K::convReference},
    {"k3_c3", convGeometry(9, 9, 4, 3, 3, 3, 1, 1, 1, 1, 1, 1), K::convReference, K::convReference},
    {"k3_c0", convGeometry(9, 9, 4, 0, 3, 3, 1, 1, 1, 1, 1, 1), K::convSse8, K::convAvx16},
    {"k7_s3_c40", convGeometry(30, 30, 4, 40, 7, 7, 3, 3, 3, 3, 3, 3), K::convSse8, K::convAvx8},
    // The embedded model: its first convolution (left pad 0) and its pointwise convolutions.
    {"model_L0", convGeometry(224, 224, 3, 16, 3, 3, 2, 2, 0, 1, 0, 1), K::convSse8, K::convAvx16},
    {"model_L23_c40", convGeometry(14, 14, 96, 40, 1, 1, 1, 1, 0, 0, 0, 0), K::conv1x1Sse8, K::conv1x1Avx16},
    {"model_L11_c88", convGeometry(28, 28, 24, 88, 1, 1, 1, 1, 0, 0, 0, 0), K::conv1x1Sse8, K::conv1x1Avx16},
    {"model_L10_c24", convGeometry(28, 28, 72, 24, 1, 1, 1, 1, 0, 0, 0, 0), K::conv1x1Sse8, K::conv1x1Avx16},
};

class ConvDispatchTest : public ::testing::TestWithParam<Route> {};

// Checks the two trees by themselves first, so a failure there points at a tree, while a failure
// only inside the loop points at the choice between them.
TEST_P(ConvDispatchTest, BothTreesAndEveryLevel) {
    const Route& r = GetParam();
    const ConvShape s = testsupport::convShapeOf(r.g);
    // Names are compared instead of enumerators so that a failure prints readable kernels. One
    // side is a std::string because two const char pointers would be compared by address.
    EXPECT_EQ(convKernelName(selectConvSse(s)), std::string(convKernelName(r.sse)));
    EXPECT_EQ(convKernelName(selectConvAvx2(s)), std::string(convKernelName(r.avx2)));
    for (CpuLevel level : testsupport::allCpuLevels()) {
        // Must come before the instruction set is queried, and lives inside the loop body so that
        // one level's override ends before the next begins.
        testsupport::ForcedCpu forced(level);
        const ConvIsa isa = convIsaForProcessor();
        // The 256-bit tree needs the Avx2Fma level itself; the other levels have to report
        // something else, which leads to the 128-bit expectation below.
        EXPECT_EQ(isa == ConvIsa::Avx2Fma, level == CpuLevel::Avx2Fma) << testsupport::cpuLevelName(level);
        const ConvKernel want = level == CpuLevel::Avx2Fma ? r.avx2 : r.sse;
        EXPECT_EQ(convKernelName(selectConvKernel(s, isa)), std::string(convKernelName(want)))
            << testsupport::cpuLevelName(level);
    }
}

// ValuesIn copies the rows, and the lambda replaces gtest's numeric suffixes by the row names, so
// a single shape can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(ConvDispatch, ConvDispatchTest, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
