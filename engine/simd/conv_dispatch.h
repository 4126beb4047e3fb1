// The convolution selection trees: pure functions from a layer's shape and the kernel set to
// the kernel that computes it. simd::Conv::forward asks selectConvKernel(shape,
// convIsaForProcessor()) and runs the kernel it names; tests check the routing for every
// processor level without running a kernel.
#pragma once

#include <cstdint>

namespace VexaMobile {
namespace simd {

// What the trees read of a layer: its geometry, the output channel count C (that of the
// output tensor, equal to the weight tensor's n), the input channel count and both sizes.
struct ConvShape {
    int kernelW = 1, kernelH = 1;
    int strideW = 1, strideH = 1;
    int padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int dilationW = 1, dilationH = 1;
    int inW = 0, inH = 0, inC = 0;
    int outW = 0, outH = 0, C = 0;
};

enum class ConvKernel : int32_t {
    convReference,
    convSingleOutSse,
    convSingleOutAvx,
    conv1x1Sse4,
    conv1x1Sse8,
    conv1x1Avx8,
    conv1x1Avx16,
    conv3x3s2C1Sse,
    conv3x3s2C3Sse,
    conv3x3s2C1Avx,
    conv3x3s2C3Avx,
    convSse4,
    convSse8,
    convAvx8,
    convAvx16,
    convDilatedSse4,
    convDilatedSse8,
    convDilatedAvx8,
    convDilatedAvx16,
};

// The kernel set a forward uses: the 256-bit set with FMA, or the 128-bit one.
enum class ConvIsa : int32_t { Sse, Avx2Fma };

// Avx2Fma when hasAvx2Fma() holds now, else Sse (asked anew on every call).
ConvIsa convIsaForProcessor();

// The 128-bit tree (runSse) and the 256-bit tree (runAvx2). The first rule that matches
// decides; every kernel named is chosen only inside the limits it relies on.
ConvKernel selectConvSse(const ConvShape& s);
ConvKernel selectConvAvx2(const ConvShape& s);
ConvKernel selectConvKernel(const ConvShape& s, ConvIsa isa);

// The kernel's name, e.g. "conv1x1Avx16".
const char* convKernelName(ConvKernel k);

}  // namespace simd
}  // namespace VexaMobile
