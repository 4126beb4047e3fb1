// 128-bit concatenation copies and the block-copy path for other input counts.
#include <cstring>

#include "engine/simd/concat_copy.h"
#include "engine/simd/concat_kernels.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {

namespace {
void concatBlocks(const ConcatArgs& a) {
    float* out = a.output;
    for (int64_t p = 0; p < a.pixels; ++p) {
        for (int j = 0; j < a.inputs; ++j) {
            const int c = a.channels[j];
            // Sources are indexed by pixel while out just advances: with 3 and 5 channels, pixel 2
            // reads from offsets 6 and 10 and writes from offset 16.
            if (c > 0) std::memcpy(out, a.input[j] + p * c, (size_t)c * sizeof(float));
            out += c;
        }
    }
}
}  // namespace

bool concatSupported(const ConcatShape& s) {
    if (s.inputs < 0 || s.inputs > kConcatMaxInputs || s.pixels < 0) return false;
    int64_t sum = 0;
    for (int j = 0; j < s.inputs; ++j) {
        // 10 pixels of 3 channels need at least 30 floats; a larger buffer is accepted.
        if (s.channels[j] < 0 || s.inputFloats[j] < s.pixels * s.channels[j]) return false;
        sum += s.channels[j];
    }
    if (s.inputs == 0) return true;  // nothing is copied
    return sum == s.outC && s.outFloats >= s.pixels * sum;
}

void concatSse(const ConcatArgs& a) {
    // copyPixels keeps just three source pointers, so one input, or four and more, must take
    // concatBlocks.
    if (a.inputs == 2 || a.inputs == 3)
        concatcopy::copyPixels<VecSse>(a);
    else
        concatBlocks(a);
}

void concatAvx(const ConcatArgs& a) {
    if (a.inputs == 2 || a.inputs == 3)
        avx::copyPixelsAvx(a);
    else
        concatBlocks(a);
}

}  // namespace simd
}  // namespace VexaMobile
