/*
 * Maps a layer's shape and the processor level to one kernel id, and each id to its name, block
 * size and weight layout. selectDepthwise asks for the x86 kernel first and falls back to the simd
 * choice. Both selectors pass the shape through dwShapeSupported, so a shape it rejects ends as
 * None on either path.
 */
#include "engine/simd/depthwise_select.h"

#include "engine/cpu_info.h"
#include "engine/tensor.h"

namespace VexaMobile {
namespace simd {

const char* dwKernelName(DwKernel k) {
    switch (k) {
        case DwKernel::None: return "none";
        case DwKernel::Dw3x3s1Sse4: return "dwConv3x3s1Sse4";
        case DwKernel::Dw3x3s1Sse8: return "dwConv3x3s1Sse8";
        case DwKernel::Dw3x3s1Avx8: return "dwConv3x3s1Avx8";
        case DwKernel::Dw3x3s1Avx16: return "dwConv3x3s1Avx16";
        case DwKernel::DwSse4: return "dwConvSse4";
        case DwKernel::DwSse8: return "dwConvSse8";
        case DwKernel::DwAvx8: return "dwConvAvx8";
        case DwKernel::DwAvx16: return "dwConvAvx16";
        case DwKernel::DwGeneric: return "dwConvGeneric";
        case DwKernel::GroupSse4: return "groupConvSse4";
        case DwKernel::GroupSse8: return "groupConvSse8";
        case DwKernel::GroupAvx8: return "groupConvAvx8";
        case DwKernel::GroupAvx16: return "groupConvAvx16";
        case DwKernel::X86Dw3x3: return "dwConv3x3x86";
        case DwKernel::X86Dw3x3S1Wide: return "dwConv3x3x86S1Wide";
    }
    return "?";
}

int dwKernelBlock(DwKernel k) {
    switch (k) {
        case DwKernel::None: return 0;
        case DwKernel::DwGeneric: return 1;
        case DwKernel::Dw3x3s1Sse4:
        case DwKernel::DwSse4:
        case DwKernel::GroupSse4: return 4;
        case DwKernel::Dw3x3s1Sse8:
        case DwKernel::Dw3x3s1Avx8:
        case DwKernel::DwSse8:
        case DwKernel::DwAvx8:
        case DwKernel::GroupSse8:
        case DwKernel::GroupAvx8: return 8;
        case DwKernel::Dw3x3s1Avx16:
        case DwKernel::DwAvx16:
        case DwKernel::GroupAvx16:
        case DwKernel::X86Dw3x3:
        case DwKernel::X86Dw3x3S1Wide: return 16;
    }
    return 0;
}

// Derived from the block size so that the two cannot disagree: DwAvx16 has block 16 and reads
// LayoutBlock16. A new kernel needs its entry in dwKernelBlock, or it gets -1 here.
int dwKernelLayout(DwKernel k) {
    switch (dwKernelBlock(k)) {
        case 1: return LayoutOneBlock;
        case 4: return LayoutBlock4;
        case 8: return LayoutBlock8;
        case 16: return LayoutBlock16;
    }
    return -1;
}

bool dwKernelIsGrouped(DwKernel k) {
    return k == DwKernel::GroupSse4 || k == DwKernel::GroupSse8 || k == DwKernel::GroupAvx8 ||
           k == DwKernel::GroupAvx16;
}

bool dwShapeSupported(const DwShape& s) {
    if (s.group < 1 || s.C < 1 || s.inC < 1) return false;
    if (s.kernelW < 1 || s.kernelH < 1 || s.strideW < 1 || s.strideH < 1) return false;
    if (s.dilationW < 1 || s.dilationH < 1) return false;
    if (s.group == s.C) {
        if (s.inC != s.C) return false;
    } else if (s.C % s.group != 0 || s.inC % s.group != 0) {
        // Also a group larger than C, which leaves no channel to a group.
        return false;
    }
    // Comes last, when group is known to be at least 1 and to divide inC.
    return convTensorsFit(s, s, s.group);
}

DwKernel selectSimdDepthwise(const DwShape& s, bool avx2Fma) {
    if (!dwShapeSupported(s)) return DwKernel::None;
    if (s.group == s.C) {
        const int C = s.C;
        // Only the generic kernel steps its taps by the dilations.
        if (s.dilationW > 1 || s.dilationH > 1) return DwKernel::DwGeneric;
        const bool s1x3 = s.kernelW == 3 && s.kernelH == 3 && s.strideW == 1 && s.strideH == 1;
        if (avx2Fma) {
            // The widest block is tested first, because a multiple of 16 is also a multiple of 8.
            // With avx2Fma, C = 32 takes a 16-channel kernel and C = 24 an 8-channel one; C = 20
            // fails both tests and falls through to the 128-bit 4-channel kernels, and C = 6 ends
            // at the generic one.
            if (C % 16 == 0) return s1x3 ? DwKernel::Dw3x3s1Avx16 : DwKernel::DwAvx16;
            if (C % 8 == 0) return s1x3 ? DwKernel::Dw3x3s1Avx8 : DwKernel::DwAvx8;
        } else if (C % 8 == 0) {
            return s1x3 ? DwKernel::Dw3x3s1Sse8 : DwKernel::DwSse8;
        }
        if (C % 4 == 0) return s1x3 ? DwKernel::Dw3x3s1Sse4 : DwKernel::DwSse4;
        return DwKernel::DwGeneric;
    }
    // The block has to divide the channels of one group, not C: C = 16 with group 2 gives gOut = 8
    // and so GroupAvx8, although C itself is a multiple of 16.
    const int gOut = s.C / s.group;
    if (avx2Fma) {
        if (gOut % 16 == 0) return DwKernel::GroupAvx16;
        if (gOut % 8 == 0) return DwKernel::GroupAvx8;
    } else if (gOut % 8 == 0) {
        return DwKernel::GroupSse8;
    }
    if (gOut % 4 == 0) return DwKernel::GroupSse4;
    // Grouped layers have no scalar fallback: C = 6 with group 2 gives gOut = 3 and is declined.
    return DwKernel::None;
}

DwKernel selectX86Depthwise(const DwShape& s, bool avxFma) {
    if (!avxFma || !dwShapeSupported(s) || s.group != s.C) return DwKernel::None;
    if (s.kernelW != 3 || s.kernelH != 3 || s.C % 16 != 0) return DwKernel::None;
    // The fast kernels take adjacent taps; dilated layers go to a kernel that steps them.
    if (s.dilationW > 1 || s.dilationH > 1) return DwKernel::None;
    // Only the horizontal stride and the output width decide here: with strideW 1, outW 56 takes
    // the wide kernel and outW 55 the other.
    return (s.strideW == 1 && s.outW >= 56) ? DwKernel::X86Dw3x3S1Wide : DwKernel::X86Dw3x3;
}

DwLevel currentDwLevel() {
    DwLevel l;
    l.avxFma = hasAvxFma();
    l.avx2Fma = hasAvx2Fma();
    return l;
}

// The two level flags act separately. With avxFma alone, an undilated 3x3 depthwise layer of C =
// 32 still gets an x86 kernel, while C = 24 is declined there and goes to a 128-bit 8-channel
// kernel.
DwKernel selectDepthwise(const DwShape& s, DwLevel level) {
    const DwKernel fast = selectX86Depthwise(s, level.avxFma);
    return fast != DwKernel::None ? fast : selectSimdDepthwise(s, level.avx2Fma);
}

}  // namespace simd
}  // namespace VexaMobile
