#include "engine/simd/softmax.h"

#include <cmath>
#include <emmintrin.h>

#include "engine/simd/float_slot.h"

namespace VexaMobile {
namespace simd {

namespace {

void softmax3(const float* x, float* y) {
    float m = x[0] > x[1] ? x[0] : x[1];
    m = x[2] > m ? x[2] : m;
    const float e0 = expf(x[0] - m), e1 = expf(x[1] - m), e2 = expf(x[2] - m);
    const float r = 1.0f / ((e1 + e0) + e2);
    y[0] = r * e0;
    y[1] = r * e1;
    y[2] = r * e2;
}

void softmax2(const float* x, float* y) {
    const float m = x[0] > x[1] ? x[0] : x[1];
    const float e0 = expf(x[0] - m), e1 = expf(x[1] - m);
    const float r = 1.0f / (e1 + e0);
    y[0] = r * e0;
    y[1] = r * e1;
}

// Any channel count: maximum four at a time then one at a time, exponentials and their sum
// in order, then division (sixteen, four, then one at a time).
void softmaxAny(const float* x, float* y, int c) {
    int j = 0;
    float m = x[0];
    if (c >= 4) {
        __m128 m4 = _mm_loadu_ps(x);
        for (j = 4; j + 4 <= c; j += 4) m4 = _mm_max_ps(m4, _mm_loadu_ps(x + j));
        float lanes[4];
        _mm_storeu_ps(lanes, m4);
        m = lanes[0];
        for (int k = 1; k < 4; ++k) m = lanes[k] > m ? lanes[k] : m;
    }
    for (; j < c; ++j) m = x[j] > m ? x[j] : m;
    float s = 0.0f;
    for (j = 0; j < c; ++j) {
        const float e = expf(x[j] - m);
        y[j] = e;
        s += e;
    }
    const __m128 sv = _mm_set1_ps(s);
    j = 0;
    if (c >= 16) {
        for (; j + 16 <= c; j += 16)
            for (int k = 0; k < 16; k += 4)
                _mm_storeu_ps(y + j + k, _mm_div_ps(_mm_loadu_ps(y + j + k), sv));
    }
    for (; j + 4 <= c; j += 4) _mm_storeu_ps(y + j, _mm_div_ps(_mm_loadu_ps(y + j), sv));
    for (; j < c; ++j) y[j] = y[j] / s;
}

}  // namespace

bool Softmax::forward(core::RunEnv*) { return softmaxChannels(); }

bool Softmax::softmaxChannels() {
    if (inputs.empty() || outputs.empty() || !inputs[0] || !outputs[0]) return false;
    Tensor& in = *inputs[0];
    Tensor& out = *outputs[0];
    const float* x = floatSlot(in);
    float* y = floatSlot(out);
    const int c = in.c;
    const int64_t rows = int64_t(in.w) * in.h;
    if (rows <= 0 || c <= 0) return true;
    const int64_t outStride = out.c;
    // Rows are read with stride c and written with the output's stride: both must stay
    // inside their tensors.
    if (!x || !y || outStride < c || in.elementCount() < rows * c ||
        out.elementCount() < (rows - 1) * outStride + c)
        return false;
    for (int64_t p = 0; p < rows; ++p) {
        const float* xr = x + p * c;
        float* yr = y + p * outStride;
        if (c == 3) softmax3(xr, yr);
        else if (c == 2) softmax2(xr, yr);
        else softmaxAny(xr, yr, c);
    }
    return true;
}

}  // namespace simd
}  // namespace VexaMobile
