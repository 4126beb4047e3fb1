// Every direct-convolution kernel over a table of shapes (kernel sizes 1 to 7, strides 1 to 3,
// asymmetric pads, dilations, odd widths, channel counts around each block width, the embedded
// model's convolutions), each run where its limits allow, and compared three ways:
//  - bit for bit with a scalar model that adds the products in the kernel's fixed order and
//    rounding (multiply then add for the 128-bit kernels, fused for the 256-bit ones);
//  - with the double-precision reference (tests/support/conv_reference.h), within an error bound;
//  - with the engine's own convReference, within the same bound.
// Inputs end at an inaccessible page, outputs too, and outputs are pre-filled with NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cpu_info.h"
#include "engine/numeric.h"
#include "engine/simd/conv.h"
#include "engine/simd/conv_kernels.h"
#include "engine/tensor.h"
#include "tests/support/conv_kernel_support.h"
#include "tests/support/conv_reference.h"
#include "tests/support/grouped_conv_reference.h"
#include "tests/support/guarded_buffer.h"

using namespace VexaMobile;
using simd::ConvArgs;
using simd::ConvKernel;
using testsupport::ConvGeometry;
using testsupport::convGeometry;
using testsupport::GuardedBuffer;

namespace {

// Runs the direct-convolution kernels on seeded random data and checks each output element. A case
// supplies the geometry; kernelFits and the processor check pick the kernels from kKernels;
// runKernel packs the weights, places the arrays in guarded buffers and returns a copy of the
// output. ExactModel then recomputes each element from the unpacked data in the kernel's own order
// of additions, while the double-precision and engine references bound the error independently of
// that order. Two further tests reuse the same helpers for NaN accumulators and for byte input to
// the first-layer kernels.
struct ConvCase {
    const char* name;
    ConvGeometry g;
    // When false the kernel receives a null bias pointer, and the models start their sums from 0.
    bool bias;
    int post;  // a fused activation kind run besides none: 0, 1, 2 (cap 0.5), 6 (alpha 0.1)
};

// Lets gtest print the case name instead of the bytes of the struct; it is found through
// ConvCase's namespace.
void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.name; }

// A function and not a constant table because the channel-count cases at the end are generated in
// a loop.
std::vector<ConvCase> makeCases() {
    std::vector<ConvCase> v = {
        // Pointwise: 49 pixels (twelve groups of four and one), a single pixel, Cin = 1,
        // channel counts around 4, 8 and 16.
        {"pw7x7_c20", convGeometry(7, 7, 16, 20, 1, 1, 1, 1, 0, 0, 0, 0), true, 2},
        {"pw7x7_c8", convGeometry(7, 7, 5, 8, 1, 1, 1, 1, 0, 0, 0, 0), true, 1},
        {"pw1x1_c17", convGeometry(1, 1, 9, 17, 1, 1, 1, 1, 0, 0, 0, 0), true, 6},
        {"pw5x3_cin1_c12", convGeometry(3, 5, 1, 12, 1, 1, 1, 1, 0, 0, 0, 0), true, 0},
        {"pw3x5_c5", convGeometry(5, 3, 7, 5, 1, 1, 1, 1, 0, 0, 0, 0), false, 1},
        {"pw2x3_c33", convGeometry(2, 3, 4, 33, 1, 1, 1, 1, 0, 0, 0, 0), true, 6},
        {"pw_pads_c12", convGeometry(4, 5, 6, 12, 1, 1, 1, 1, 1, 0, 2, 1), true, 1},
        {"pw_s2_c20", convGeometry(7, 9, 6, 20, 1, 1, 2, 2, 0, 0, 0, 0), true, 0},
        // 3x3, stride 1: borders, interior groups of four, the remainder.
        {"k3_p1_w10_c16", convGeometry(4, 10, 3, 16, 3, 3, 1, 1, 1, 1, 1, 1), true, 2},
        {"k3_p0_w9_c6", convGeometry(5, 9, 4, 6, 3, 3, 1, 1, 0, 0, 0, 0), true, 6},
        {"k3_p1_w7_c12", convGeometry(3, 7, 5, 12, 3, 3, 1, 1, 1, 1, 1, 1), false, 1},
        {"k3_p1_w1_c9", convGeometry(3, 1, 3, 9, 3, 3, 1, 1, 1, 1, 1, 1), true, 0},
        {"k3_p1_w3_c24", convGeometry(4, 3, 2, 24, 3, 3, 1, 1, 1, 1, 1, 1), true, 2},
        {"k3_p1_c31", convGeometry(6, 13, 3, 31, 3, 3, 1, 1, 1, 1, 1, 1), true, 1},
        {"k3_c15_odd", convGeometry(5, 11, 7, 15, 3, 3, 1, 1, 2, 0, 0, 2), true, 6},
        // Other kernel sizes, strides 2 and 3, asymmetric pads, non-square kernels.
        {"k1_s3_c8", convGeometry(7, 10, 3, 8, 1, 1, 3, 3, 0, 0, 0, 0), true, 0},
        {"k2_s2_c7", convGeometry(8, 9, 3, 7, 2, 2, 2, 2, 0, 0, 0, 0), true, 1},
        {"k4_s3_c16", convGeometry(11, 14, 3, 16, 4, 4, 3, 3, 1, 2, 0, 3), true, 2},
        {"k5_s1_p2_c17", convGeometry(6, 12, 3, 17, 5, 5, 1, 1, 2, 2, 2, 2), true, 6},
        {"k5x3_s2x1_c20", convGeometry(9, 14, 5, 20, 5, 3, 2, 1, 1, 1, 2, 2), true, 0},
        {"k6x2_s1_c8", convGeometry(8, 7, 2, 8, 6, 2, 1, 1, 0, 1, 3, 2), false, 2},
        {"k7_s1_p3_c32", convGeometry(9, 11, 2, 32, 7, 7, 1, 1, 3, 3, 3, 3), true, 1},
        {"k7_s3_asym_c12", convGeometry(16, 19, 3, 12, 7, 7, 3, 3, 3, 1, 2, 0), true, 6},
        {"k7_s2_c5", convGeometry(13, 17, 4, 5, 7, 7, 2, 2, 3, 2, 1, 3), true, 0},
        // Dilations (both, width only, height only), a top pad below every kernel row.
        {"d2_p2_c6", convGeometry(8, 10, 3, 6, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), true, 0},
        {"d2_p2_c12", convGeometry(8, 11, 3, 12, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), true, 2},
        {"d2_p2_c16", convGeometry(9, 13, 5, 16, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2), true, 6},
        {"d3_s2_c20", convGeometry(15, 17, 3, 20, 3, 3, 2, 2, 3, 1, 2, 4, 3, 3), true, 1},
        {"dW2_c8", convGeometry(6, 12, 4, 8, 3, 3, 1, 2, 1, 1, 1, 1, 1, 2), true, 0},
        {"dH2_pT2_c9", convGeometry(7, 9, 3, 9, 3, 3, 1, 1, 1, 1, 2, 2, 2, 1), true, 2},
        {"d2x3_k5_c32", convGeometry(12, 16, 2, 32, 5, 3, 1, 2, 2, 3, 4, 4, 2, 3), true, 6},
        {"rowsOutside_c8", convGeometry(3, 9, 4, 8, 3, 3, 1, 1, 1, 1, 4, 0), true, 2},
        // A left pad wider than the row: ceil(padLeft / strideW) exceeds the output width.
        {"padLeftWide_c8", convGeometry(2, 2, 3, 8, 1, 7, 1, 1, 6, 0, 0, 0), true, 1},
        {"padLeftWide_s2_c4", convGeometry(3, 1, 2, 4, 3, 5, 1, 2, 5, 0, 1, 1), true, 0},
        {"padLeftWide_c1", convGeometry(2, 2, 3, 1, 1, 7, 1, 1, 6, 0, 0, 0), true, 0},
        // A negative right pad: the last windows end before the input's last column, and the
        // interior must still end inside the row.
        {"padRightNeg_c8", convGeometry(4, 10, 3, 8, 3, 3, 1, 1, 0, -2, 1, 1), true, 1},
        {"padRightNeg_c1", convGeometry(4, 11, 3, 1, 3, 3, 1, 1, 0, -3, 1, 1), true, 0},
        {"padRightNeg_s2_c16", convGeometry(5, 15, 2, 16, 3, 3, 2, 2, 1, -4, 1, 1), false, 2},
        // One output channel: runs that are and are not whole chunks, strides 1 to 3.
        {"c1_k3_p1_w6_cin2", convGeometry(4, 6, 2, 1, 3, 3, 1, 1, 1, 1, 1, 1), true, 0},
        {"c1_k3_p1_w5_cin2", convGeometry(4, 5, 2, 1, 3, 3, 1, 1, 1, 1, 1, 1), true, 0},
        {"c1_k3_s2_cin8", convGeometry(9, 15, 8, 1, 3, 3, 2, 2, 1, 1, 1, 1), true, 0},
        {"c1_k5_s1_cin3", convGeometry(7, 13, 3, 1, 5, 5, 1, 1, 2, 1, 0, 2), false, 0},
        {"c1_k2_s3_cin11", convGeometry(8, 17, 11, 1, 2, 2, 3, 3, 0, 1, 1, 0), true, 0},
        {"c1_k7_cin16", convGeometry(9, 12, 16, 1, 7, 7, 1, 1, 3, 3, 3, 3), true, 0},
        {"c1_k1_cin9", convGeometry(5, 7, 9, 1, 1, 1, 1, 1, 0, 0, 0, 0), true, 0},
        // Two and three output channels.
        {"c2_k3", convGeometry(5, 7, 3, 2, 3, 3, 1, 1, 1, 1, 1, 1), true, 1},
        {"c3_k3_s2", convGeometry(7, 9, 4, 3, 3, 3, 2, 2, 1, 0, 1, 0), true, 2},
        // First-layer geometry (3x3, strides 2, pads 1 left and top): even inputs, outW = 6
        // (groups at columns 0 and 2), odd inputs, outputs narrower than four columns.
        {"fl_16x16_cin3_c16", convGeometry(16, 16, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1), true, 6},
        {"fl_12x12_cin3_c8", convGeometry(10, 12, 3, 8, 3, 3, 2, 2, 1, 1, 1, 1), true, 2},
        {"fl_10x14_cin1_c12", convGeometry(10, 14, 1, 12, 3, 3, 2, 2, 1, 1, 1, 1), true, 1},
        {"fl_8x8_cin1_c8", convGeometry(8, 8, 1, 8, 3, 3, 2, 2, 1, 1, 1, 1), false, 0},
        {"fl_odd_15x15_cin3_c8", convGeometry(15, 15, 3, 8, 3, 3, 2, 2, 1, 1, 1, 1), true, 1},
        {"fl_narrow_6x6_cin3_c8", convGeometry(6, 6, 3, 8, 3, 3, 2, 2, 1, 1, 1, 1), true, 0},
        {"fl_12x12_cin3_c6", convGeometry(12, 12, 3, 6, 3, 3, 2, 2, 1, 1, 1, 1), true, 2},
        {"fl_padTopOnly_cin3_c4", convGeometry(8, 9, 3, 4, 3, 3, 2, 2, 1, 0, 1, 0), true, 6},
        // The embedded model's convolutions.
        {"model_L0_224_cin3_c16", convGeometry(224, 224, 3, 16, 3, 3, 2, 2, 0, 1, 0, 1), true, 0},
        {"model_L5_56_c16", convGeometry(56, 56, 16, 16, 1, 1, 1, 1, 0, 0, 0, 0), true, 0},
        {"model_L6_56_c72", convGeometry(56, 56, 16, 72, 1, 1, 1, 1, 0, 0, 0, 0), true, 1},
        {"model_L11_28_c88", convGeometry(28, 28, 24, 88, 1, 1, 1, 1, 0, 0, 0, 0), true, 1},
        {"model_L15_28_c24", convGeometry(28, 28, 88, 24, 1, 1, 1, 1, 0, 0, 0, 0), true, 0},
        {"model_L23_14_c40", convGeometry(14, 14, 96, 40, 1, 1, 1, 1, 0, 0, 0, 0), true, 0},
        {"model_L55_14_c288", convGeometry(14, 14, 48, 288, 1, 1, 1, 1, 0, 0, 0, 0), true, 0},
        {"model_L62_7_c576", convGeometry(7, 7, 96, 576, 1, 1, 1, 1, 0, 0, 0, 0), true, 0},
        {"model_L68_7_c96", convGeometry(7, 7, 576, 96, 1, 1, 1, 1, 0, 0, 0, 0), true, 0},
    };
    // Channel counts around every block width, one small 3x3 geometry.
    static const int kChannels[] = {4, 5, 7, 8, 9, 11, 12, 16, 17, 23, 24, 32, 33, 40};
    // Runs parallel to kChannels and is indexed by the same i. The loop bound comes from kChannels
    // alone, so a count added there needs a name at the same position here.
    static const char* const kNames[] = {"c4", "c5", "c7", "c8", "c9", "c11", "c12",
                                         "c16", "c17", "c23", "c24", "c32", "c33", "c40"};
    // The activation kinds rotate with the index so that different block remainders meet different
    // activations: c4 gets kind 1, c5 kind 2, c7 kind 6, and c8 starts again with 1.
    for (size_t i = 0; i < sizeof(kChannels) / sizeof(kChannels[0]); ++i)
        v.push_back({kNames[i], convGeometry(5, 9, 3, kChannels[i], 3, 3, 1, 1, 1, 1, 1, 1), true,
                     (int)(i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 6)});
    return v;
}

// Kernels of one family share their limits in kernelFits and their order of additions in
// ExactModel. A new family needs a branch in kernelFits; in ExactModel it falls into the
// sequential order unless it gets its own.
enum class Family { Reference, SingleOut, Pointwise, Blocked, Dilated, FirstLayer };

// One row per kernel under test. These values steer both the filter and the exact model, so a
// wrong width or fused flag shows up as bit differences and not as a build error.
struct KernelInfo {
    ConvKernel id;
    Family family;
    int width;  // block width B; the chunk width for the single-output kernels
    bool fused;  // fused multiply-add (the 256-bit kernels)
    // Read only for the FirstLayer family; the other rows hold 0.
    int cin;     // the first-layer kernels' input channel count
};

// The convReference row has to stay first, because the main test takes element 0 as the engine's
// own reference.
const KernelInfo kKernels[] = {
    {ConvKernel::convReference, Family::Reference, 1, false, 0},
    {ConvKernel::convSingleOutSse, Family::SingleOut, 4, false, 0},
    {ConvKernel::convSingleOutAvx, Family::SingleOut, 8, true, 0},
    {ConvKernel::conv1x1Sse4, Family::Pointwise, 4, false, 0},
    {ConvKernel::conv1x1Sse8, Family::Pointwise, 8, false, 0},
    {ConvKernel::conv1x1Avx8, Family::Pointwise, 8, true, 0},
    {ConvKernel::conv1x1Avx16, Family::Pointwise, 16, true, 0},
    {ConvKernel::convSse4, Family::Blocked, 4, false, 0},
    {ConvKernel::convSse8, Family::Blocked, 8, false, 0},
    {ConvKernel::convAvx8, Family::Blocked, 8, true, 0},
    {ConvKernel::convAvx16, Family::Blocked, 16, true, 0},
    {ConvKernel::convDilatedSse4, Family::Dilated, 4, false, 0},
    {ConvKernel::convDilatedSse8, Family::Dilated, 8, false, 0},
    {ConvKernel::convDilatedAvx8, Family::Dilated, 8, true, 0},
    {ConvKernel::convDilatedAvx16, Family::Dilated, 16, true, 0},
    {ConvKernel::conv3x3s2C1Sse, Family::FirstLayer, 4, false, 1},
    {ConvKernel::conv3x3s2C3Sse, Family::FirstLayer, 4, false, 3},
    {ConvKernel::conv3x3s2C1Avx, Family::FirstLayer, 8, true, 1},
    {ConvKernel::conv3x3s2C3Avx, Family::FirstLayer, 8, true, 3},
};

// Gates the rows marked fused: running them on a processor without these instructions would end
// the process with an illegal instruction instead of a test failure.
bool machineHasAvx2Fma() { return cpu::avx2Fma(CpuInfo()); }

// The limits each kernel relies on (the selection trees choose it only inside them).
bool kernelFits(const KernelInfo& k, const ConvGeometry& g) {
    const bool undilated = g.dilationH == 1 && g.dilationW == 1;
    switch (k.family) {
    case Family::Reference: return true;
    // A one-output kernel has no loop over output channels to check, so C must be exactly 1.
    case Family::SingleOut: return g.C == 1 && undilated;
    case Family::Pointwise:
        // With a 1x1 kernel, unit strides and no pads, output pixel i depends on input pixel i
        // alone. At least one full block of channels is required; a remainder is allowed, such as
        // 20 channels with width 16.
        return g.kernelH == 1 && g.kernelW == 1 && g.strideH == 1 && g.strideW == 1 &&
               g.padLeft == 0 && g.padRight == 0 && g.padTop == 0 && g.padBottom == 0 && g.C >= k.width;
    // Only the horizontal dilation is restricted, so a case dilated in height alone, such as
    // dH2_pT2_c9, runs through the blocked kernels as well as the dilated ones.
    case Family::Blocked: return g.dilationW == 1 && g.C >= k.width;
    // Dilation 1 is accepted too, so the dilated kernels also run on the ordinary shapes.
    case Family::Dilated: return g.C >= k.width;
    case Family::FirstLayer:
        // The size conditions exclude odd inputs: width 15 with pads of 1 gives 8 output columns,
        // and 15 is less than 16. Width 6 gives 3 columns, fewer than the four required. Channels
        // must be whole blocks here, so 12 channels fit width 4 but not width 8.
        return g.kernelH == 3 && g.kernelW == 3 && g.strideH == 2 && g.strideW == 2 &&
               g.padLeft == 1 && g.padTop == 1 && undilated && g.inC == k.cin &&
               g.inW >= 2 * g.outW() && g.inH >= 2 * g.outH() && g.outW() >= 4 &&
               g.C % k.width == 0;
    }
    // Reached only for a value outside the enumerators, which then fits no geometry.
    return false;
}

// Activation parameters as the test holds them. runKernel copies them into the kernel's arguments
// and postScalar reads them directly, so both sides work from the same cap and alpha.
struct Post {
    int kind = 0;
    float cap = 0.5f;
    float alpha = 0.1f;
};

// std::fma rounds once, after the addition, while the other form rounds the product and then the
// sum. The exact comparison depends on that difference, so the unfused form must not be contracted
// into a fused one by build options.
float madd(float acc, float x, float w, bool fused) { return fused ? std::fma(x, w, acc) : acc + x * w; }

// Splits x into its positive and negative parts. With the default parameters, 0.7 under kind 2
// gives 0.5, and -2 under kind 6 gives 0 + 0.1 * -2 = -0.2. Both comparisons are false for NaN, so
// both parts are then 0 and the kinds 1, 2 and 6 return 0.
float postScalar(const Post& p, float x, bool fused) {
    const float pos = x > 0.0f ? x : 0.0f;
    const float neg = x < 0.0f ? x : 0.0f;
    switch (p.kind) {
    case 1: return pos;
    case 2: return pos < p.cap ? pos : p.cap;
    // The slope step follows the kernel's rounding too; using the unfused form for a fused kernel
    // could differ in the last bit.
    case 6: return fused ? std::fma(p.alpha, neg, pos) : pos + p.alpha * neg;
    // Kind 0 hands the sum through unchanged, NaN included.
    default: return x;
    }
}

// Four products at a time as s = i0*w0 + s + i1*w1 + i2*w2 + i3*w3, then one at a time.
float dotInFours(float s, const float* in, const float* w, int n) {
    // Shared by both loops, so the second continues where the groups stop: n = 11 takes two groups
    // and then elements 8, 9 and 10 singly.
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const float p0 = in[i] * w[i], p1 = in[i + 1] * w[i + 1], p2 = in[i + 2] * w[i + 2],
                    p3 = in[i + 3] * w[i + 3];
        // The grouping matters because float addition is not associative; adding p0 and p1 before
        // s could round differently and break the bit comparison.
        s = ((p0 + s) + p1 + p2) + p3;
    }
    for (; i < n; ++i) s += in[i] * w[i];
    return s;
}

// Half-open range of kernel indices whose input positions lie inside the image; b equal to e means
// none do.
struct TapRange {
    int b, e;
};

// Finds the kernel indices that land inside an axis of the given size, where origin is the input
// position of index 0. For origin -1, kernel 3, dilation 1 and size 5 the positions are -1, 0 and
// 1, so the range is 1 to 3. Positions grow with k, so the valid indices are contiguous and two
// bounds describe them.
TapRange taps(int origin, int kernel, int dilation, int size) {
    // A first index equal to kernel marks that nothing has been found yet, since real indices stop
    // at kernel - 1.
    TapRange r{kernel, 0};
    for (int k = 0; k < kernel; ++k) {
        const int i = origin + k * dilation;
        if (i >= 0 && i < size) {
            if (r.b == kernel) r.b = k;
            r.e = k + 1;
        }
    }
    // Normalises the empty result to 0, 0, so that e - b is 0 and not negative.
    if (r.b == kernel) r.b = r.e = 0;
    return r;
}

// The output of one kernel in its own order and rounding.
class ExactModel {
public:
    // Keeps the three array pointers without copying, so the data must outlive the model. It also
    // works out which output columns a single-output kernel treats as interior.
    ExactModel(const KernelInfo& k, const ConvGeometry& g, const float* in, const float* w,
               const float* bias, Post post)
        : k_(k), g_(g), in_(in), w_(w), bias_(bias), post_(post) {
        const int outW = g.outW();
        // Rounds padLeft / strideW up to get the first column whose window starts inside the row.
        // With pad 3 and stride 2, columns 0 and 1 start at -3 and -1, and column 2 starts at 1,
        // so the border is two columns wide.
        leftEnd_ = (g.padLeft + g.strideW - 1) / g.strideW;
        // A pad wider than the row would put the border past the output: padLeftWide_c1 gives 6
        // for an output of 2 columns.
        if (leftEnd_ > outW) leftEnd_ = outW;
        int right = (g.padRight + g.strideW - 1) / g.strideW;
        if (right < 0) right = 0;  // a negative right pad leaves no right border
        // The interior advances four columns at a time, and the columns left over count as border.
        // With one border column on each side, 6 output columns give (6 - 1 - 1) / 4 = 1 group and
        // an end of 5, while 5 columns give no group and an end of 1.
        interiorEnd_ = leftEnd_ + 4 * ((outW - right - leftEnd_) / 4);
        // Wide borders can make the column count negative enough for a negative number of groups;
        // the interior is then empty.
        if (interiorEnd_ < leftEnd_) interiorEnd_ = leftEnd_;
    }

    // Value expected at output row oy, column ox and channel co. The reference and single-output
    // families return straight from their sums because they are run without an activation; the
    // others share one order and pass through postScalar.
    float at(int oy, int ox, int co) const {
        float s;
        switch (k_.family) {
        case Family::Reference: return reference(oy, ox, co);
        case Family::SingleOut:
            // The two column kinds add the same products in different orders, so choosing the
            // wrong one would give small rounding mismatches near the edges.
            return ox >= leftEnd_ && ox < interiorEnd_ ? singleOutInterior(oy, ox) : singleOutBorder(oy, ox);
        default: s = sequential(oy, ox, co); break;
        }
        return postScalar(post_, s, k_.fused);
    }

private:
    // Address of a pixel's first channel. There is no range check: callers pass coordinates
    // limited by taps or lying in the interior. The cast widens the arithmetic before the
    // multiplications.
    const float* pixel(int iy, int ix) const { return in_ + ((size_t)iy * g_.inW + ix) * g_.inC; }
    // Indexes the plain weight order of output channel, kernel row, kernel column and input
    // channel, not the packed layout given to the kernel.
    const float* weight(int co, int ky, int kx) const {
        return w_ + (((size_t)co * g_.kernelH + ky) * g_.kernelW + kx) * g_.inC;
    }
    float start(int co) const { return bias_ ? bias_[co] : 0.0f; }
    // Kernel rows that overlap the image for this output row. The range is empty when the window
    // lies wholly in the padding, and the sum then stays at the bias.
    TapRange rows(int oy) const { return taps(oy * g_.strideH - g_.padTop, g_.kernelH, g_.dilationH, g_.inH); }
    TapRange cols(int ox) const { return taps(ox * g_.strideW - g_.padLeft, g_.kernelW, g_.dilationW, g_.inW); }

    // One accumulator per output channel, fed by kernel row, then kernel column, then input
    // channel. Padded positions are skipped, not added as zeros.
    float sequential(int oy, int ox, int co) const {
        float s = start(co);
        const TapRange r = rows(oy), c = cols(ox);
        for (int ky = r.b; ky < r.e; ++ky)
            for (int kx = c.b; kx < c.e; ++kx) {
                const float* x = pixel(oy * g_.strideH - g_.padTop + ky * g_.dilationH,
                                       ox * g_.strideW - g_.padLeft + kx * g_.dilationW);
                const float* w = weight(co, ky, kx);
                for (int ci = 0; ci < g_.inC; ++ci) s = madd(s, x[ci], w[ci], k_.fused);
            }
        return s;
    }

    // Visits the same positions as sequential, but the groups of four restart at each kernel
    // position. With 3 input channels no group ever fills, and all products go in singly.
    float reference(int oy, int ox, int co) const {
        float s = start(co);
        const TapRange r = rows(oy), c = cols(ox);
        for (int ky = r.b; ky < r.e; ++ky)
            for (int kx = c.b; kx < c.e; ++kx)
                s = dotInFours(s, pixel(oy * g_.strideH - g_.padTop + ky * g_.dilationH,
                                        ox * g_.strideW - g_.padLeft + kx * g_.dilationW),
                               weight(co, ky, kx), g_.inC);
        return s;
    }

    // One run of the valid kernel columns per kernel row.
    float singleOutBorder(int oy, int ox) const {
        float s = start(0);
        const TapRange r = rows(oy), c = cols(ox);
        // No kernel column touches the image, so the result is the bias alone.
        if (c.e <= c.b) return s;
        // The valid columns of a row form one contiguous run, so groups may cross pixel
        // boundaries: 3 columns of 2 channels are 6 products, one group of four and two singles.
        // This needs undilated kernels, which kernelFits ensures.
        for (int ky = r.b; ky < r.e; ++ky)
            s = dotInFours(s, pixel(oy * g_.strideH - g_.padTop + ky, ox * g_.strideW - g_.padLeft + c.b),
                           weight(0, ky, c.b), (c.e - c.b) * g_.inC);
        return s;
    }

    // Lanes over whole chunks, the tail into a scalar started at the bias; lane 0 + scalar +
    // the other lanes in order.
    float singleOutInterior(int oy, int ox) const {
        const int W = k_.width;
        // The full kernel width can be used because an interior window lies wholly inside the row.
        // With 3 columns, 2 channels and width 4 the run of 6 holds one chunk and a tail of 2;
        // with width 8 it is all tail.
        const int run = g_.kernelW * g_.inC, chunks = run / W;
        // The lanes start at zero and the bias enters through the scalar only, so it is counted
        // once. Both carry over from one kernel row to the next and are combined after the last.
        std::vector<float> lanes(W, 0.0f);
        float s = start(0);
        const TapRange r = rows(oy);
        for (int ky = r.b; ky < r.e; ++ky) {
            const float* x = pixel(oy * g_.strideH - g_.padTop + ky, ox * g_.strideW - g_.padLeft);
            const float* w = weight(0, ky, 0);
            for (int c = 0; c < chunks; ++c)
                for (int l = 0; l < W; ++l) lanes[l] = madd(lanes[l], x[c * W + l], w[c * W + l], k_.fused);
            // The tail is multiplied and added with separate roundings, even for the fused kernel.
            s = dotInFours(s, x + chunks * W, w + chunks * W, run - chunks * W);
        }
        // The scalar joins right after lane 0. Summing the lanes first would be equal in exact
        // arithmetic but could round differently.
        float out = lanes[0] + s;
        for (int l = 1; l < W; ++l) out += lanes[l];
        return out;
    }

    KernelInfo k_;
    ConvGeometry g_;
    const float* in_;
    const float* w_;
    const float* bias_;
    Post post_;
    // Interior columns are leftEnd_ up to but not including interiorEnd_; only the single-output
    // family reads them.
    int leftEnd_ = 0, interiorEnd_ = 0;
};

// A float buffer that ends at an inaccessible page.
class GuardedFloats {
public:
    // An empty array still gets a one-byte buffer, so the guarded buffer is not created with size
    // zero.
    explicit GuardedFloats(size_t n) : buf_(n ? n * sizeof(float) : 1) {}
    GuardedFloats(const std::vector<float>& v) : GuardedFloats(v.size()) {
        // The check avoids handing memcpy the pointer of an empty vector, which may be null.
        if (!v.empty()) std::memcpy(buf_.data(), v.data(), v.size() * sizeof(float));
    }
    float* data() { return buf_.as<float>(); }

private:
    GuardedBuffer buf_;
};

// Weights in a kernel's layout, packed by the engine's tensor (from the plain order).
std::vector<float> packedWeights(const std::vector<float>& plain, const ConvGeometry& g, int layout) {
    // The tensor serves as the converter: output channels go into n and input channels into c,
    // matching the plain order of the weights.
    Tensor t;
    t.n = g.C, t.h = g.kernelH, t.w = g.kernelW, t.c = g.inC;
    t.layoutId = LayoutNhwc;
    // The dimensions and layout have to be set before this call, since the storage depends on
    // them.
    float* src = t.data(LayoutNhwc);
    std::memcpy(src, plain.data(), plain.size() * sizeof(float));
    // Asks the same tensor for the kernel's layout, which must come after the plain weights are
    // written. The pointer belongs to the local tensor, so the values are copied out before
    // returning.
    const float* packed = t.data(layout);
    return std::vector<float>(packed, packed + t.elementCount());
}

// Arrays in plain order, shared by the kernel runs and the models of one case; packing works on a
// copy.
struct Data {
    std::vector<float> input, weights, bias;
};

// Consecutive seeds give the three arrays different values, and the same geometry and seed
// reproduce them in a later run.
Data makeData(const ConvGeometry& g, unsigned seed) {
    Data d;
    d.input = testsupport::randomFloats(g.inputCount(), seed);
    d.weights = testsupport::randomFloats(g.weightCount(), seed + 1);
    d.bias = testsupport::randomFloats(g.C, seed + 2);
    return d;
}

// Runs one kernel on guarded buffers; the output pre-filled with NaN.
std::vector<float> runKernel(const KernelInfo& k, const ConvGeometry& g, const Data& d, bool withBias,
                             Post post, bool* result = nullptr) {
    // Fresh buffers for each run, so nothing one kernel writes can reach the next.
    GuardedFloats in(d.input);
    // The layout depends on the kernel, so the weights are packed again for each one.
    GuardedFloats w(packedWeights(d.weights, g, simd::convKernelLayout(k.id)));
    GuardedFloats b(d.bias);
    GuardedFloats out(g.outputCount());
    // An element the kernel leaves unwritten stays NaN and then fails the comparison, because NaN
    // equals nothing.
    std::fill(out.data(), out.data() + g.outputCount(), std::numeric_limits<float>::quiet_NaN());
    ConvArgs a;
    // Assigns only the shape base of the arguments; the pointers and the activation are filled in
    // below.
    static_cast<simd::ConvShape&>(a) = testsupport::convShapeOf(g);
    a.input = in.data();
    a.output = out.data();
    a.weights = w.data();
    a.bias = withBias ? b.data() : nullptr;
    a.post.kind = post.kind, a.post.cap = post.cap, a.post.alpha = post.alpha;
    const bool ok = simd::runConvKernel(k.id, a);
    // The success flag is optional: callers that pass no pointer judge the run by its output
    // alone.
    if (result) *result = ok;
    return std::vector<float>(out.data(), out.data() + g.outputCount());
}

// Must agree with ExactModel::at, which applies no activation for these two families; the test
// runs them with kind 0 only.
bool fusesActivation(const KernelInfo& k) { return k.family != Family::Reference && k.family != Family::SingleOut; }

class ConvKernelsTest : public ::testing::TestWithParam<ConvCase> {};

TEST_P(ConvKernelsTest, EveryFittingKernelMatchesItsOrderTheReferenceAndConvReference) {
    const ConvCase& c = GetParam();
    const ConvGeometry& g = c.g;
    // An empty output would leave the comparison loops without work, and the case would pass
    // having checked nothing.
    ASSERT_GT(g.outH(), 0);
    ASSERT_GT(g.outW(), 0);
    // The seed varies with output channels and input width, so different shapes get different data
    // while a failing case stays repeatable.
    const Data d = makeData(g, 17u + (unsigned)g.C * 31u + (unsigned)g.inW);
    const float* bias = c.bias ? d.bias.data() : nullptr;
    // Computed once per case and without activation; each kind is applied to these values later.
    const testsupport::ConvReferenceResult ref = testsupport::convReferenceDouble(g, d.input.data(), d.weights.data(), bias);
    const KernelInfo& refKernel = kKernels[0];
    const std::vector<float> engineRef = runKernel(refKernel, g, d, c.bias, Post());

    int kernelsRun = 0;
    for (const KernelInfo& k : kKernels) {
        if (!kernelFits(k, g)) continue;
        if (k.fused && !machineHasAvx2Fma()) continue;
        ++kernelsRun;
        // Kind 0 shows the bare sum, and the second run adds the case's activation. When the case
        // asks for 0 the same run is simply done twice.
        const int kinds[2] = {0, c.post};
        for (int kind : kinds) {
            if (kind != 0 && !fusesActivation(k)) continue;
            Post post;
            post.kind = kind;
            SCOPED_TRACE(std::string(simd::convKernelName(k.id)) + " kind " + std::to_string(kind));
            bool ok = false;
            const std::vector<float> got = runKernel(k, g, d, c.bias, post, &ok);
            ASSERT_TRUE(ok);
            // Built from the plain data that was packed for the kernel, so a packing error also
            // appears as a mismatch.
            const ExactModel model(k, g, d.input.data(), d.weights.data(), bias, post);
            int exactMisses = 0, refMisses = 0;
            for (int oy = 0; oy < g.outH(); ++oy)
                for (int ox = 0; ox < g.outW(); ++ox)
                    for (int co = 0; co < g.C; ++co) {
                        const size_t at = ((size_t)oy * g.outW() + ox) * g.C + co;
                        const float want = model.at(oy, ox, co);
                        // The negated equality also catches NaN, which a plain inequality test for
                        // a difference would handle less visibly. Each miss is counted, but only
                        // the first three are printed.
                        if (!(got[at] == want) && exactMisses++ < 3)
                            ADD_FAILURE() << "order model at (" << oy << "," << ox << "," << co << "): got "
                                          << got[at] << " want " << want;
                        // Scales with the magnitude and the number of terms of the sum, so an
                        // element whose products cancel is not held to a bound based on its small
                        // result.
                        const double bound = testsupport::convErrorBound(ref.magnitude[at], ref.terms);
                        const double exact = testsupport::convActivationDouble(kind, ref.value[at], post.cap, post.alpha);
                        // The engine reference was run without activation, so the activation is
                        // applied here with separate roundings.
                        const double viaEngine = postScalar(post, engineRef[at], false);
                        // The kernel and convReference may each be off by one bound in opposite
                        // directions, hence twice the bound between them. A NaN makes the
                        // comparisons false and so counts as a miss.
                        if (!(std::fabs(got[at] - exact) <= bound && std::fabs(got[at] - viaEngine) <= 2 * bound) &&
                            refMisses++ < 3)
                            ADD_FAILURE() << "reference at (" << oy << "," << ox << "," << co << "): got "
                                          << got[at] << " double " << exact << " convReference "
                                          << viaEngine << " bound " << bound;
                    }
            EXPECT_EQ(exactMisses, 0);
            EXPECT_EQ(refMisses, 0);
        }
    }
    // convReference fits any geometry and needs no special processor, so a count of zero would
    // mean that the kernel table or the filter had changed.
    EXPECT_GE(kernelsRun, 1);
}

INSTANTIATE_TEST_SUITE_P(ConvKernels, ConvKernelsTest, ::testing::ValuesIn(makeCases()),
                         [](const ::testing::TestParamInfo<ConvCase>& info) { return std::string(info.param.name); });

// Every fusing kernel turns a NaN accumulator into 0 for kinds 1 and 6 and into min(0, cap) = 0
// for kind 2.
TEST(ConvKernelsNaN, NanAccumulatorsGiveZero) {
    // All shapes have 16 output channels, which fills whole blocks of 4, 8 and 16, so no fusing
    // kernel is dropped for its width.
    const ConvGeometry shapes[] = {
        convGeometry(5, 9, 3, 16, 3, 3, 1, 1, 1, 1, 1, 1),  // blocked, border and interior
        convGeometry(5, 7, 4, 16, 1, 1, 1, 1, 0, 0, 0, 0),  // pointwise, four-pixel groups and one
        convGeometry(8, 8, 3, 16, 3, 3, 2, 2, 1, 1, 1, 1),  // first layer, 3 channels
        convGeometry(8, 8, 1, 16, 3, 3, 2, 2, 1, 1, 1, 1),  // first layer, 1 channel
        convGeometry(7, 9, 3, 16, 3, 3, 1, 1, 2, 2, 2, 2, 2, 2),  // dilated
    };
    for (const ConvGeometry& g : shapes) {
        Data d = makeData(g, 5);
        // Only the input becomes NaN. Each output window covers at least one input pixel, so one
        // product is enough to turn its accumulator into NaN.
        std::fill(d.input.begin(), d.input.end(), std::numeric_limits<float>::quiet_NaN());
        for (const KernelInfo& k : kKernels) {
            if (!fusesActivation(k) || !kernelFits(k, g) || (k.fused && !machineHasAvx2Fma())) continue;
            // Kind 0 is left out because it would pass the NaN through. The zero check also
            // catches unwritten elements, which still hold the NaN fill.
            for (int kind : {1, 2, 6}) {
                Post post;
                post.kind = kind;
                const std::vector<float> got = runKernel(k, g, d, true, post);
                for (size_t i = 0; i < got.size(); ++i) {
                    ASSERT_EQ(got[i], 0.0f) << simd::convKernelName(k.id) << " kind " << kind << " at " << i;
                }
            }
        }
    }
}

// The first-layer kernels take bytes when the float input is absent and normalise each input
// row as (v - mean) * scale; the result equals the float path on the normalised image, bit for
// bit. With neither input they fail and write nothing.
TEST(ConvKernelsFirstLayer, ByteInputEqualsFloatPathOnNormalisedImage) {
    const float mean = 127.5f;
    float scale;
    // Giving the scale by its bits fixes the exact float, with no decimal rounding, for both the
    // normalised image and the kernel's own normalisation.
    const uint32_t scaleBits = 0x3C008081u;
    std::memcpy(&scale, &scaleBits, 4);
    for (const KernelInfo& k : kKernels) {
        if (k.family != Family::FirstLayer || (k.fused && !machineHasAvx2Fma())) continue;
        // 14 x 18 gives 7 x 9 outputs, which just meets the limit of two input rows and columns
        // per output; 16 channels are whole blocks for both widths.
        ConvGeometry g = convGeometry(14, 18, k.cin, 16, 3, 3, 2, 2, 1, 1, 1, 1);
        SCOPED_TRACE(simd::convKernelName(k.id));
        ASSERT_TRUE(kernelFits(k, g));
        std::vector<uint8_t> bytes(g.inputCount());
        // The step 37 is odd, so values do not repeat within 256 consecutive bytes: 11, 48, 85 and
        // so on, wrapping at 256.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)((i * 37 + 11) % 256);
        Data d = makeData(g, 9);
        // Replaces the random input while the random weights and bias stay, so the two paths
        // differ only in where normalisation happens.
        normalizeU8(bytes.data(), d.input.data(), bytes.size(), mean, scale);
        Post post;
        post.kind = 6;
        const std::vector<float> viaFloat = runKernel(k, g, d, true, post);

        GuardedBuffer inBytes(bytes.size());
        std::memcpy(inBytes.data(), bytes.data(), bytes.size());
        const std::vector<float> w = packedWeights(d.weights, g, simd::convKernelLayout(k.id));
        GuardedFloats out(g.outputCount());
        std::fill(out.data(), out.data() + g.outputCount(), std::numeric_limits<float>::quiet_NaN());
        ConvArgs a;
        // Only the byte pointer is set and the float input is left alone, which selects the byte
        // path.
        a.inputBytes = inBytes.data();
        a.byteMean = mean;
        a.byteScale = scale;
        a.output = out.data();
        a.weights = w.data();
        a.bias = d.bias.data();
        // The shape is written out by hand here because this call does not go through runKernel;
        // it has to describe the same geometry as g.
        a.inH = g.inH, a.inW = g.inW, a.inC = g.inC;
        a.outH = g.outH(), a.outW = g.outW(), a.C = g.C;
        a.kernelW = a.kernelH = 3;
        a.strideW = a.strideH = 2;
        a.padLeft = a.padRight = a.padTop = 1;
        a.post.kind = 6;
        a.post.alpha = post.alpha;
        ASSERT_TRUE(simd::runConvKernel(k.id, a));
        // Exact equality is required, so the kernel's row normalisation must round just as
        // normalizeU8 does.
        for (size_t i = 0; i < viaFloat.size(); ++i) ASSERT_EQ(out.data()[i], viaFloat[i]) << i;

        a.inputBytes = nullptr;
        // A plain number is used this time, because an untouched NaN could not be recognised by an
        // equality check.
        std::fill(out.data(), out.data() + g.outputCount(), -3.0f);
        EXPECT_FALSE(simd::runConvKernel(k.id, a));
        for (size_t i = 0; i < g.outputCount(); ++i) ASSERT_EQ(out.data()[i], -3.0f);
    }
}

}  // namespace
