/*
 * Interleaves three inputs of 8, 2 and 2 channels into pixels of 12 floats, and leaves other
 * shapes to the base class. forward checks the input count, pointers and channels, then run8x2x2
 * passes the raw-buffer kernel to the inherited run.
 */
#include "engine/impl_x86/x86_concat.h"

#include <emmintrin.h>

namespace VexaMobile {
namespace x86 {

bool Concat::forward(core::RunEnv* env) {
    if (inputs.size() == 3 && inputs[0] && inputs[1] && inputs[2] && inputs[0]->c == 8 &&
        inputs[1]->c == 2 && inputs[2]->c == 2)
        return run8x2x2();
    return simd::Concat::forward(env);
}

bool Concat::run8x2x2() { return run(concat8x2x2); }

void concat8x2x2(const simd::ConcatArgs& a) {
    const float* in0 = a.input[0];
    const float* in1 = a.input[1];
    const float* in2 = a.input[2];
    float* out = a.output;
    for (int64_t pair = 0; pair < a.pixels / 2; ++pair) {
        _mm_storeu_ps(out, _mm_loadu_ps(in0));
        _mm_storeu_ps(out + 4, _mm_loadu_ps(in0 + 4));
        _mm_storeu_ps(out + 12, _mm_loadu_ps(in0 + 8));
        _mm_storeu_ps(out + 16, _mm_loadu_ps(in0 + 12));
        const __m128 b = _mm_loadu_ps(in1);  // pixel a: b0 b1, pixel b: b2 b3
        const __m128 c = _mm_loadu_ps(in2);
        _mm_storeu_ps(out + 8, _mm_movelh_ps(b, c));   // b0 b1 c0 c1
        // _mm_movehl_ps puts the upper half of its second operand first, hence c before b.
        _mm_storeu_ps(out + 20, _mm_movehl_ps(c, b));  // b2 b3 c2 c3
        in0 += 16;
        in1 += 4;
        in2 += 4;
        out += 24;
    }
    // The last pixel of an odd count is copied by element, because a 4-float load from in1 or in2
    // would read past its two remaining values.
    if (a.pixels % 2) {
        for (int k = 0; k < 8; ++k) out[k] = in0[k];
        out[8] = in1[0];
        out[9] = in1[1];
        out[10] = in2[0];
        out[11] = in2[1];
    }
}

}  // namespace x86
}  // namespace VexaMobile
