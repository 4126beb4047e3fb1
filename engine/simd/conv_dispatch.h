// The convolution selection trees: pure functions from a layer's shape and the kernel set to
// the kernel that computes it. simd::Conv::forward asks selectConvKernel(shape,
// convIsaForProcessor()) and runs the kernel it names; tests check the routing for every
// processor level without running a kernel.
#pragma once

#include <cstdint>

#include "engine/simd/window_geometry.h"

namespace VexaMobile {
namespace simd {

// What the trees read of a layer: its geometry, the output channel count C (that of the
// output tensor, equal to the weight tensor's n), the input channel count and both sizes.
// The kernels' call records (ConvArgs, DwConvArgs, the x86 ConvFastArgs) start with it.
struct ConvShape : WindowGeometry {
    int inW = 0, inH = 0, inC = 0;
    int outW = 0, outH = 0, C = 0;
};

// The sizes of a convolution's weight and bias tensors, which every kernel trusts.
struct ConvTensorSizes {
    bool hasWeights = false;
    int weightN = 0, weightH = 0, weightW = 0, weightC = 0;  // dims of the weight tensor
    int64_t biasCount = -1;  // floats of the bias tensor; -1 when the layer has none
};

// The weight tensor has dims (C, kernelH, kernelW, inC / group) and the bias, when there is one,
// holds at least C floats (a layer without a bias tensor reads none). Kernels outside this read
// past their weights or bias, so the layer is declined.
bool convTensorsFit(const ConvTensorSizes& t, const ConvShape& s, int group = 1);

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
