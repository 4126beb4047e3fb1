/*
 * Turns a layer type and a shape into one pooling kernel and runs it. The type string gives a
 * kind, choosePoolKernel maps kind, kernel set and shape to an enum value, and runPoolKernel
 * passes the buffers to the matching function. No state is kept between these steps, and
 * runPoolKernel does not repeat the checks. The PoolArgs it gets must therefore carry the same
 * geometry and sizes as the PoolShape the choice was made from.
 */
#include "engine/simd/pooling_select.h"

namespace VexaMobile {
namespace simd {

PoolKind poolKindOf(const std::string& type) {
    if (type == "GlobalAveragePool") return PoolKind::GlobalAverage;
    if (type == "AveragePool") return PoolKind::Average;
    return PoolKind::Max;
}

const char* poolKernelName(PoolKernel kernel) {
    switch (kernel) {
        case PoolKernel::GlobalAvgSse4: return "globalAvgPoolSse4";
        case PoolKernel::GlobalAvgSse8: return "globalAvgPoolSse8";
        case PoolKernel::GlobalAvgAvx8: return "globalAvgPoolAvx8";
        case PoolKernel::GlobalAvgAvx16: return "globalAvgPoolAvx16";
        case PoolKernel::MaxPool3x3s2Sse4: return "maxPool3x3s2Sse4";
        case PoolKernel::MaxPool3x3s2Sse8: return "maxPool3x3s2Sse8";
        case PoolKernel::MaxPool3x3s2Avx8: return "maxPool3x3s2Avx8";
        case PoolKernel::MaxPool3x3s2Avx16: return "maxPool3x3s2Avx16";
        case PoolKernel::AvgPoolSse4: return "avgPoolSse4";
        case PoolKernel::AvgPoolSse8: return "avgPoolSse8";
        case PoolKernel::AvgPoolAvx8: return "avgPoolAvx8";
        case PoolKernel::AvgPoolAvx16: return "avgPoolAvx16";
        case PoolKernel::MaxPoolSse4: return "maxPoolSse4";
        case PoolKernel::MaxPoolSse8: return "maxPoolSse8";
        case PoolKernel::MaxPoolAvx8: return "maxPoolAvx8";
        case PoolKernel::MaxPoolAvx16: return "maxPoolAvx16";
        case PoolKernel::GenericMax: return "poolGeneric(max)";
        case PoolKernel::GenericAverage: return "poolGeneric(average)";
    }
    // Reached only by a value outside the enumerators listed above.
    return "?";
}

bool poolIs3x3s2Case(const PoolShape& s) {
    const bool geometry = s.kernelH == 3 && s.kernelW == 3 && s.strideW == 2 && s.strideH == 2 &&
                          s.padLeft == 1 && s.padTop == 1 && s.dilationW == 1 && s.dilationH == 1;
    // Each step covers 2 output rows x 4 output columns and reads input rows up to 2*i + 3 and
    // columns up to 2*j + 7 of its last step: without these limits odd inputs (bottom or right
    // pad) are read past their end and small outputs are written past theirs.
    const bool inside = s.outH >= 2 && s.outW >= 4 && s.inH >= 2 * s.outH && s.inW >= 2 * s.outW;
    // With outW 4 the single step reads columns up to 7, so inW must be at least 8. A 7-wide input
    // with one pad column on each side also gives 4 outputs, but fails 7 >= 8 and goes to the
    // general max kernels.
    return geometry && inside;
}

PoolKernel choosePoolKernel(PoolKind kind, PoolSet set, const PoolShape& s) {
    const int C = s.outC;
    const bool avx = set == PoolSet::Avx;
    // Global kernels shift their last block back, so outC only has to reach one block, not be a
    // multiple of it. With AVX, 24 channels take the 8-wide kernel, 6 take the 4-wide SSE one with
    // blocks at 0 and 2, and 3 go to the scalar code.
    if (kind == PoolKind::GlobalAverage) {
        if (avx) {
            if (C % 16 == 0) return PoolKernel::GlobalAvgAvx16;
            if (C >= 8) return PoolKernel::GlobalAvgAvx8;
        } else if (C % 8 == 0) {
            return PoolKernel::GlobalAvgSse8;
        }
        if (C >= 4) return PoolKernel::GlobalAvgSse4;
        // poolGeneric takes its window from the arguments, so the kernel must span the input for a
        // global average; the vector kernels ignore the window and average all inH * inW cells.
        return PoolKernel::GenericAverage;
    }
    const bool undilated = s.dilationW == 1 && s.dilationH == 1;
    if (kind == PoolKind::Average) {
        // These kernels step through channels without shifting back, hence the exact multiples.
        // Under AVX, 20 channels fail both 16 and 8 and use the SSE kernel of width 4; 6 channels
        // go to the scalar code.
        if (undilated) {
            if (avx && C % 16 == 0) return PoolKernel::AvgPoolAvx16;
            if (C % 8 == 0) return avx ? PoolKernel::AvgPoolAvx8 : PoolKernel::AvgPoolSse8;
            if (C % 4 == 0) return PoolKernel::AvgPoolSse4;
        }
        return PoolKernel::GenericAverage;
    }
    // A miss here, by shape or by channel count, falls through to the general max kernels.
    if (poolIs3x3s2Case(s)) {
        if (avx && C % 16 == 0) return PoolKernel::MaxPool3x3s2Avx16;
        if (C % 8 == 0) return avx ? PoolKernel::MaxPool3x3s2Avx8 : PoolKernel::MaxPool3x3s2Sse8;
        if (C % 4 == 0) return PoolKernel::MaxPool3x3s2Sse4;
    }
    if (undilated) {
        if (avx && C % 16 == 0) return PoolKernel::MaxPoolAvx16;
        if (C % 8 == 0) return avx ? PoolKernel::MaxPoolAvx8 : PoolKernel::MaxPoolSse8;
        if (C % 4 == 0) return PoolKernel::MaxPoolSse4;
    }
    return PoolKernel::GenericMax;
}

void runPoolKernel(PoolKernel kernel, const PoolArgs& a) {
    switch (kernel) {
        case PoolKernel::GlobalAvgSse4: pool::globalAvgPoolSse4(a); return;
        case PoolKernel::GlobalAvgSse8: pool::globalAvgPoolSse8(a); return;
        case PoolKernel::GlobalAvgAvx8: pool::globalAvgPoolAvx8(a); return;
        case PoolKernel::GlobalAvgAvx16: pool::globalAvgPoolAvx16(a); return;
        case PoolKernel::MaxPool3x3s2Sse4: pool::maxPool3x3s2Sse4(a); return;
        case PoolKernel::MaxPool3x3s2Sse8: pool::maxPool3x3s2Sse8(a); return;
        case PoolKernel::MaxPool3x3s2Avx8: pool::maxPool3x3s2Avx8(a); return;
        case PoolKernel::MaxPool3x3s2Avx16: pool::maxPool3x3s2Avx16(a); return;
        case PoolKernel::AvgPoolSse4: pool::avgPoolSse4(a); return;
        case PoolKernel::AvgPoolSse8: pool::avgPoolSse8(a); return;
        case PoolKernel::AvgPoolAvx8: pool::avgPoolAvx8(a); return;
        case PoolKernel::AvgPoolAvx16: pool::avgPoolAvx16(a); return;
        case PoolKernel::MaxPoolSse4: pool::maxPoolSse4(a); return;
        case PoolKernel::MaxPoolSse8: pool::maxPoolSse8(a); return;
        case PoolKernel::MaxPoolAvx8: pool::maxPoolAvx8(a); return;
        case PoolKernel::MaxPoolAvx16: pool::maxPoolAvx16(a); return;
        case PoolKernel::GenericMax: pool::poolGeneric(a, 0); return;
        case PoolKernel::GenericAverage: pool::poolGeneric(a, 1); return;
    }
}

}  // namespace simd
}  // namespace VexaMobile
