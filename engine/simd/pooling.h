// The simd forward of "MaxPool", "AveragePool" and "GlobalAveragePool": works out the pooling
// kind from the type name, picks the kernel set of the processor level and one kernel by the
// output channel count and the window geometry (choosePoolKernel), and runs it. Pooling never
// applies a fused activation.
#pragma once

#include "engine/core_layers.h"
#include "engine/simd/pooling_kernels.h"
#include "engine/simd/pooling_select.h"

namespace VexaMobile {
namespace simd {

class Pooling : public core::Pooling {
public:
    Pooling(const LayerRecord* record, TensorMap* blobs, TensorMap* weights)
        : core::Pooling(record, blobs, weights) {}

    // True after running the chosen kernel; false only for a layer without an input or output
    // tensor, or whose tensors cannot give their float data.
    bool forward(core::RunEnv* env) override;

    // The set a forward uses at the current processor level.
    static PoolSet kernelSet(const core::RunEnv* env);
    // What the choice looks at: the geometry fields and both tensors' sizes.
    PoolShape shape() const;

    // One choice function per kind and set.
    bool runGlobalAvgSse();
    bool runGlobalAvgAvx();
    bool runAvgSse();
    bool runAvgAvx();
    bool runMaxSse();
    bool runMaxAvx();

    // The kernels, over the input and output tensors in LayoutNhwc.
    bool globalAvgPoolSse4();
    bool globalAvgPoolSse8();
    bool globalAvgPoolAvx8();
    bool globalAvgPoolAvx16();
    bool maxPool3x3s2Sse4();
    bool maxPool3x3s2Sse8();
    bool maxPool3x3s2Avx8();
    bool maxPool3x3s2Avx16();
    bool poolGeneric(int mode);  // 0 max, 1 average
    bool avgPoolSse4();
    bool maxPoolSse4();
    bool avgPoolSse8();
    bool maxPoolSse8();
    bool avgPoolAvx8();
    bool maxPoolAvx8();
    bool avgPoolAvx16();
    bool maxPoolAvx16();

    // Border routines: output columns cursor .. stop-1 of output row outRow, read from the
    // tensors' float buffers as their interior kernel left them; cursor ends at stop.
    void avgPoolBorderSse4(int& cursor, int stop, int outRow);
    void maxPoolBorderSse4(int& cursor, int stop, int outRow);
    void avgPoolBorderSse8(int& cursor, int stop, int outRow);
    void maxPoolBorderSse8(int& cursor, int stop, int outRow);
    void avgPoolBorderAvx8(int& cursor, int stop, int outRow);
    void maxPoolBorderAvx8(int& cursor, int stop, int outRow);
    void avgPoolBorderAvx16(int& cursor, int stop, int outRow);
    void maxPoolBorderAvx16(int& cursor, int stop, int outRow);

private:
    // The kernel arguments over the given buffers.
    PoolArgs argsOver(const float* in, float* out) const;
    // Fetches both tensors' data in LayoutNhwc; false when a tensor is missing or refuses.
    bool fetch(PoolArgs& a);
    bool run(PoolKernel kernel);
    bool runChoice(PoolKind kind, PoolSet set);
    void border(void (*routine)(const PoolArgs&, int&, int, int), int& cursor, int stop, int outRow);
};

}  // namespace simd
}  // namespace VexaMobile
