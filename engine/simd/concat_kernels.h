// Channel concatenation of NHWC float tensors over raw buffers: for every pixel the output holds
// the channels of input 0, then those of input 1, and so on.
#pragma once

#include <cstdint>

namespace VexaMobile {
namespace simd {

constexpr int kConcatMaxInputs = 8;

struct ConcatArgs {
    float* output = nullptr;  // pixels x (sum of channels)
    int inputs = 0;           // 0 ... kConcatMaxInputs
    const float* input[kConcatMaxInputs] = {};
    int channels[kConcatMaxInputs] = {};  // per input; input j holds pixels x channels[j]
    int64_t pixels = 0;
};

// What the copy needs of its tensors: at most kConcatMaxInputs inputs, each holding at least
// `pixels` pixels, and an output whose channel count is the sum of the inputs' and that holds
// `pixels` pixels. Copies outside these would read or write out of bounds.
struct ConcatShape {
    int inputs = 0;
    int channels[kConcatMaxInputs] = {};
    int64_t inputFloats[kConcatMaxInputs] = {};  // float count of each input's buffer
    int outC = 0;
    int64_t outFloats = 0;
    int64_t pixels = 0;  // output h x w
};
bool concatSupported(const ConcatShape& s);

// Two or three inputs: each input's channels as whole vectors, then one float at a time.
// Any other count: one block copy per input and pixel.
void concatSse(const ConcatArgs& a);
void concatAvx(const ConcatArgs& a);  // only when hasAvx() holds

namespace avx {
void copyPixelsAvx(const ConcatArgs& a);  // the two- and three-input copy of concatAvx
}

}  // namespace simd
}  // namespace VexaMobile
