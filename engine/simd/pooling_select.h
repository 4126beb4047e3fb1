// Choice of the pooling kernel: a pure function of the pooling kind, the geometry, the output
// channel count and the kernel set, so that the routing can be checked for every processor
// level without running a kernel.
#pragma once

#include <string>

#include "engine/simd/pooling_kernels.h"

namespace VexaMobile {
namespace simd {

enum class PoolKind { Max, Average, GlobalAverage };

// "GlobalAveragePool" and "AveragePool" (exact, case-sensitive); any other type name is max.
PoolKind poolKindOf(const std::string& type);

enum class PoolSet { Sse, Avx };

enum class PoolKernel {
    GlobalAvgSse4, GlobalAvgSse8, GlobalAvgAvx8, GlobalAvgAvx16,
    MaxPool3x3s2Sse4, MaxPool3x3s2Sse8, MaxPool3x3s2Avx8, MaxPool3x3s2Avx16,
    AvgPoolSse4, AvgPoolSse8, AvgPoolAvx8, AvgPoolAvx16,
    MaxPoolSse4, MaxPoolSse8, MaxPoolAvx8, MaxPoolAvx16,
    GenericMax, GenericAverage,
};

const char* poolKernelName(PoolKernel kernel);

// What the choice looks at: the layer's geometry and both tensors' sizes.
struct PoolShape : WindowGeometry {
    int inH = 0, inW = 0;
    int outH = 0, outW = 0, outC = 0;
};

// The 3x3 stride-2 max pooling kernels apply: kernel 3x3, strides 2, padLeft and padTop 1,
// dilation 1, and a shape whose steps of 2 rows x 4 columns stay inside both tensors.
bool poolIs3x3s2Case(const PoolShape& s);

// The interior and border kernels are built for dilation 1; dilated windows go to poolGeneric.
PoolKernel choosePoolKernel(PoolKind kind, PoolSet set, const PoolShape& s);

// Runs one kernel over the given buffers.
void runPoolKernel(PoolKernel kernel, const PoolArgs& a);

}  // namespace simd
}  // namespace VexaMobile
