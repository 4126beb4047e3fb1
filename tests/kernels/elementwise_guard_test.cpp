// The element-wise kernels never touch a float past their last element: inputs and outputs end
// at an inaccessible page, for every length up to a few vector steps.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cpu_info.h"
#include "engine/impl_x86/x86_activation_kernels.h"
#include "engine/simd/activation_kernels.h"
#include "engine/simd/binary_op_kernels.h"
#include "tests/support/guarded_buffer.h"

namespace {

using testsupport::GuardedBuffer;

// n floats placed so that the last one ends at the guard page.
struct GuardedFloats {
    // The fill cycles through seven steps, so one buffer mixes signs: with value 0.5 it runs -2.5,
    // -1.5 up to 3.5 and starts again. For n = 0 the buffer still holds one float, but data points
    // just past it, so that even a single read or write for an empty length faults.
    explicit GuardedFloats(int n, float value)
        : buffer(size_t(n > 0 ? n : 1) * sizeof(float)), data(buffer.as<float>() + (n > 0 ? 0 : 1)) {
        for (int i = 0; i < n; ++i) data[i] = value + float(i % 7) - 3.0f;
    }
    // Must stay declared before data: members are initialised in declaration order, and data is
    // computed from buffer.
    GuardedBuffer buffer;
    float* data;
};

// There are no expectations on values. An access past an end faults at the guard page, and that
// fault is the failure.
TEST(ElementwiseGuard, ActivationKernelsStayInsideTheirBuffers) {
    const bool avx2 = VexaMobile::hasAvx2Fma();
    const bool avx = VexaMobile::hasAvx();
    for (int kind = 0; kind <= 10; ++kind) {
        for (int n = 0; n <= 70; ++n) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " n " << n);
            GuardedFloats src(n, 0.5f), dst(n, 0.0f), slopes(n, 0.25f);
            VexaMobile::simd::ActivationArgs a;
            a.kind = kind;
            a.cap = 6.0f;
            a.alpha = 0.1f;
            a.src = src.data;
            a.dst = dst.data;
            a.count = n;
            a.slopes = slopes.data;
            // The per-channel view describes the same n floats as one pixel of n channels, so
            // slopes needs n entries too. With n = 0 both pixels and channels are zero.
            a.pixels = n > 0 ? 1 : 0;
            a.channels = n;
            VexaMobile::simd::activationSse(a);
            if (avx2) VexaMobile::simd::activationAvx2(a);
            // Only these two kinds have separate sigmoidSwish kernels; the last argument is true
            // for kind 7.
            if (kind == 5 || kind == 7) {
                VexaMobile::x86::sigmoidSwishSse(src.data, dst.data, n, kind == 7);
                if (avx) VexaMobile::x86::sigmoidSwishAvx(src.data, dst.data, n, kind == 7);
                if (avx2) VexaMobile::x86::sigmoidSwishAvx2(src.data, dst.data, n, kind == 7);
            }
        }
    }
}

TEST(ElementwiseGuard, BinaryKernelsStayInsideTheirBuffers) {
    const bool avx2 = VexaMobile::hasAvx2Fma();
    for (int c = 1; c <= 40; ++c) {
        for (int pixels : {1, 3}) {
            SCOPED_TRACE(::testing::Message() << "c " << c << " pixels " << pixels);
            const int n = c * pixels;
            // Each operand gets its own guard page at its exact length: n floats for the full
            // ones, one per pixel or one per channel for the broadcast ones. With c = 5 and pixels
            // = 3 that is 15, 3 and 5.
            GuardedFloats in0(n, 1.0f), in1(n, -2.0f), out(n, 0.0f), perPixel(pixels, 3.0f), perChannel(c, 4.0f);
            for (bool add : {true, false}) {
                VexaMobile::simd::BinaryOpArgs a;
                a.add = add;
                a.post = {2, 6.0f, 0.0f};
                a.withRelu = true;
                a.in0 = in0.data;
                a.in1 = in1.data;
                a.out = out.data;
                a.count = n;
                a.full = in0.data;
                a.pixels = pixels;
                a.channels = c;
                VexaMobile::simd::binarySameShapeSse(a);
                if (avx2) VexaMobile::simd::binarySameShapeAvx2(a);
                a.bcast = perPixel.data;
                VexaMobile::simd::binaryPixelScalarSse(a);
                if (avx2) VexaMobile::simd::binaryPixelScalarAvx2(a);
                // Has to be switched before the channel calls, since perPixel holds only 1 or 3
                // floats while these kernels work on c of them. It stays set for binaryGeneric,
                // where it agrees with the 1, 1, c in the middle of the extents.
                a.bcast = perChannel.data;
                VexaMobile::simd::binaryChannelVectorSse(a);
                if (avx2) VexaMobile::simd::binaryChannelVectorAvx2(a);
                VexaMobile::simd::binaryGeneric(a, {1, pixels, c, 1, 1, c, 1, pixels, c});
            }
        }
    }
}

}  // namespace
