// The per-pixel copy of the two- and three-input concatenation, written once over the register
// traits V of vec_traits.h (W floats; load, store unaligned), whose anonymous namespace keeps
// every instantiation local to the file that makes it.
#pragma once

#include "engine/simd/concat_kernels.h"

namespace VexaMobile {
namespace simd {
namespace concatcopy {

template <class V>
void copyPixels(const ConcatArgs& a) {
    const float* in[3] = {a.input[0], a.input[1], a.inputs > 2 ? a.input[2] : nullptr};
    float* out = a.output;
    for (int64_t p = 0; p < a.pixels; ++p) {
        for (int j = 0; j < a.inputs; ++j) {
            const int c = a.channels[j];
            const int vec = c / V::W * V::W;
            const float* src = in[j];
            int k = 0;
            for (; k < vec; k += V::W) V::store(out + k, V::load(src + k));
            for (; k < c; ++k) out[k] = src[k];
            in[j] += c;
            out += c;
        }
    }
}

}  // namespace concatcopy
}  // namespace simd
}  // namespace VexaMobile
