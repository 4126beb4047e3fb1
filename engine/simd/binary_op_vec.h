// The loops of the element-wise Add and Mul kernels over the register traits of
// vec_traits.h (internal linkage only).
#pragma once

#include "engine/simd/binary_op_kernels.h"
#include "engine/simd/vec_traits.h"

namespace VexaMobile {
namespace simd {
namespace {

// The scalar form of the fused activation in the binary kernels: kind 2 as "cap when not below
// cap, then 0 when not above 0"; kinds 1 and 6 as in every other kernel.
inline float binaryPostOne(const PostOp& op, float x) {
    if (op.kind == 2) {
        if (!(x < op.cap)) x = op.cap;
        if (!(x > 0.0f)) x = 0.0f;
        return x;
    }
    return postOpScalar(op, x);
}

template <bool Add>
inline float binaryOne(float x, float y, const PostOp& post) {
    return Add ? binaryPostOne(post, x + y) : x * y;
}

template <class V, bool Add>
inline typename V::Reg binaryVec(typename V::Reg x, typename V::Reg y, const PostOp& post) {
    return Add ? V::post(post, V::add(x, y)) : V::mul(x, y);
}

template <class V, bool Add>
inline void sameShapeLoop(const BinaryOpArgs& a) {
    using Reg = typename V::Reg;
    constexpr int step = 4 * V::W;
    const bool relu = Add && a.withRelu;
    const Reg zero = V::zero();
    const int64_t n = a.count;
    int64_t e = 0;
    for (; e + step <= n; e += step) {
        Reg r[4];
        for (int u = 0; u < 4; ++u)
            r[u] = binaryVec<V, Add>(V::load(a.in0 + e + u * V::W), V::load(a.in1 + e + u * V::W), a.post);
        if (relu)
            for (int u = 0; u < 4; ++u) r[u] = V::max(r[u], zero);
        for (int u = 0; u < 4; ++u) V::store(a.out + e + u * V::W, r[u]);
    }
    for (; e < n; ++e) {
        float r = binaryOne<Add>(a.in0[e], a.in1[e], a.post);
        if (relu) r = r > 0.0f ? r : 0.0f;
        a.out[e] = r;
    }
}

// PerChannel false: one broadcast value per pixel; true: one per channel.
template <class V, bool Add, bool PerChannel>
inline void broadcastLoop(const BinaryOpArgs& a) {
    using Reg = typename V::Reg;
    const int64_t c = a.channels;
    const int64_t vecEnd = c / V::W * V::W;
    for (int64_t p = 0; p < a.pixels; ++p) {
        const float* f = a.full + p * c;
        float* o = a.out + p * c;
        const Reg s = V::set1(PerChannel ? 0.0f : a.bcast[p]);
        int64_t ch = 0;
        for (; ch < vecEnd; ch += V::W) {
            const Reg b = PerChannel ? V::load(a.bcast + ch) : s;
            V::store(o + ch, binaryVec<V, Add>(V::load(f + ch), b, a.post));
        }
        for (; ch < c; ++ch) o[ch] = binaryOne<Add>(f[ch], PerChannel ? a.bcast[ch] : a.bcast[p], a.post);
    }
}

template <class V>
inline void sameShapeKernel(const BinaryOpArgs& a) {
    if (a.add) sameShapeLoop<V, true>(a);
    else sameShapeLoop<V, false>(a);
}

template <class V>
inline void pixelScalarKernel(const BinaryOpArgs& a) {
    if (a.add) broadcastLoop<V, true, false>(a);
    else broadcastLoop<V, false, false>(a);
}

template <class V>
inline void channelVectorKernel(const BinaryOpArgs& a) {
    if (a.add) broadcastLoop<V, true, true>(a);
    else broadcastLoop<V, false, true>(a);
}

}  // namespace
}  // namespace simd
}  // namespace VexaMobile
