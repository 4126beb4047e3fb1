/*
 * Adds or multiplies two float tensors, picking the loop from how their shapes relate.
 * BinaryOp::forward classifies the shapes through selectBinaryOpKernel and calls one wrapper,
 * which leads to sameShape, broadcast or binaryOpGeneric. Each of these collects the buffers in an
 * Operands and checks shapes and sizes itself, since the wrappers can also be called directly.
 * Only then does it accept the fused activation and hand raw pointers to a kernel. A false result
 * means no kernel ran.
 */
#include "engine/simd/binary_op.h"

#include "engine/cpu_info.h"
#include "engine/run_env.h"
#include "engine/simd/binary_op_vec.h"
#include "engine/simd/float_slot.h"
#include "engine/simd/kernel_set.h"
#include "engine/simd/post_op.h"

namespace VexaMobile {
namespace simd {

void binarySameShapeSse(const BinaryOpArgs& a) { sameShapeKernel<VecSse>(a); }
void binaryPixelScalarSse(const BinaryOpArgs& a) { pixelScalarKernel<VecSse>(a); }
void binaryChannelVectorSse(const BinaryOpArgs& a) { channelVectorKernel<VecSse>(a); }

// Input dims must be at least 1 when the output has elements, because the clamp of a zero dim
// would give coordinate -1; binaryOpGeneric checks this first.
void binaryGeneric(const BinaryOpArgs& a, const BinaryGenericDims& d) {
    float* out = a.out;
    for (int32_t y = 0; y < d.outH; ++y) {
        // The smaller of y and h0 - 1: a one-row input stays at row 0, while 2 rows under 4 output
        // rows are read as 0, 1, 1, 1, so the last row repeats and does not wrap.
        const int64_t y0 = y < d.h0 - 1 ? y : d.h0 - 1;
        const int64_t y1 = y < d.h1 - 1 ? y : d.h1 - 1;
        for (int32_t x = 0; x < d.outW; ++x) {
            const int64_t x0 = x < d.w0 - 1 ? x : d.w0 - 1;
            const int64_t x1 = x < d.w1 - 1 ? x : d.w1 - 1;
            const float* p0 = a.in0 + (y0 * d.w0 + x0) * d.c0;
            const float* p1 = a.in1 + (y1 * d.w1 + x1) * d.c1;
            for (int32_t ch = 0; ch < d.outC; ++ch) {
                const float v0 = p0[ch < d.c0 - 1 ? ch : d.c0 - 1];
                const float v1 = p1[ch < d.c1 - 1 ? ch : d.c1 - 1];
                *out++ = a.add ? binaryPostOne(a.post, v1 + v0) : v1 * v0;
            }
        }
    }
}

BinaryOpKernel selectBinaryOpKernel(const BinaryOpShape& s, bool wide) {
    // The 256-bit kernels are chosen only for whole groups of 8 output channels: 16 may go wide,
    // 12 stays on the 128-bit set.
    wide = wide && s.outC % 8 == 0;
    const bool sameHw = s.h0 == s.h1 && s.w0 == s.w1;
    // Tested first because two equal one-channel inputs would also pass the pixel-scalar test
    // below; here they run as one flat array.
    if (sameHw && s.c0 == s.c1)
        return wide ? BinaryOpKernel::SameShapeAvx : BinaryOpKernel::SameShapeSse;
    if (sameHw && (s.c0 == 1 || s.c1 == 1))
        return wide ? BinaryOpKernel::PixelScalarAvx : BinaryOpKernel::PixelScalarSse;
    // Reached with equal channel counts but different h x w, such as 1 x 1 x 16 against 8 x 8 x
    // 16.
    if (s.c0 == s.c1 && ((s.h0 == 1 && s.w0 == 1) || (s.h1 == 1 && s.w1 == 1)))
        return wide ? BinaryOpKernel::ChannelVectorAvx : BinaryOpKernel::ChannelVectorSse;
    return BinaryOpKernel::Generic;
}

namespace {

// The three float buffers of a binary layer and the op check shared by every kernel.
struct Operands {
    Tensor* t0 = nullptr;
    Tensor* t1 = nullptr;
    Tensor* to = nullptr;
    BinaryOpArgs args;
};

// A null buffer is not refused here; holds decides that later, once the number of elements needed
// is known.
bool takeOperands(Layer& layer, int32_t op, Operands& o) {
    if (layer.inputs.size() < 2 || layer.outputs.empty()) return false;
    o.t0 = layer.inputs[0];
    o.t1 = layer.inputs[1];
    o.to = layer.outputs[0];
    if (!o.t0 || !o.t1 || !o.to) return false;
    o.args.in0 = floatSlot(*o.t0);
    o.args.in1 = floatSlot(*o.t1);
    o.args.out = floatSlot(*o.to);
    if (op != BinaryOpAdd && op != BinaryOpMul) return false;
    o.args.add = op == BinaryOpAdd;
    return true;
}

// Work of `elements` elements needs a buffer of at least that many (a tensor without elements
// has no buffer).
bool holds(const Tensor& t, const float* data, int64_t elements) {
    return elements <= 0 || (data && t.elementCount() >= elements);
}

// Add accepts Relu, BoundedRelu and LeakyRelu; Mul never fuses.
void acceptFor(Layer& layer, BinaryOpArgs& a) {
    // Called after the shape and buffer checks, so a layer that is declined leaves its following
    // activation unaccepted.
    if (a.add) a.post = acceptPostOp(layer, PostOpKindsSimd);
}

}  // namespace

bool BinaryOp::sameShape(bool wide) {
    Operands o;
    if (!takeOperands(*this, op, o)) return false;
    const Tensor& t0 = *o.t0;
    const Tensor& t1 = *o.t1;
    if (t0.h != t1.h || t0.w != t1.w || t0.c != t1.c) return false;
    BinaryOpArgs& a = o.args;
    a.count = t0.elementCount();
    // A negative count becomes zero, so holds passes and the kernel loops do nothing.
    if (a.count < 0) a.count = 0;
    if (!holds(t0, a.in0, a.count) || !holds(t1, a.in1, a.count) || !holds(*o.to, a.out, a.count))
        return false;
    acceptFor(*this, a);
    // Set for Mul as well, which is harmless: sameShapeLoop looks at it only when adding.
    a.withRelu = withRelu == 1;
    if (wide) binarySameShapeAvx2(a);
    else binarySameShapeSse(a);
    return true;
}

bool BinaryOp::broadcast(bool perChannel, bool wide) {
    Operands o;
    if (!takeOperands(*this, op, o)) return false;
    const Tensor& t0 = *o.t0;
    const Tensor& to = *o.to;
    // The broadcast side: one channel per pixel of the output (pixel scalar) or one 1 x 1
    // vector of the output's channels (channel vector). The other side covers the output.
    const bool first = perChannel ? (t0.h == 1 && t0.w == 1) : t0.c == 1;
    const Tensor& small = first ? t0 : *o.t1;
    const Tensor& full = first ? *o.t1 : t0;
    const bool fits = perChannel ? (small.h == 1 && small.w == 1 && small.c == to.c)
                                 : (small.c == 1 && small.h == to.h && small.w == to.w);
    // The full side must match the output exactly. Negative dims are refused on their own because
    // two of them would multiply to a positive pixel count.
    if (!fits || full.c != to.c || full.h != to.h || full.w != to.w || to.h < 0 || to.w < 0 ||
        to.c < 0)
        return false;
    BinaryOpArgs& a = o.args;
    a.pixels = int64_t(to.h) * to.w;
    a.channels = to.c;
    a.bcast = first ? a.in0 : a.in1;
    a.full = first ? a.in1 : a.in0;
    const int64_t elements = a.pixels * a.channels;
    // An empty output reads nothing, so the small side needs no buffer then; otherwise zero pixels
    // with 16 channels would still demand 16 floats.
    const int64_t smallElements = elements == 0 ? 0 : perChannel ? a.channels : a.pixels;
    if (!holds(small, a.bcast, smallElements) || !holds(full, a.full, elements) ||
        !holds(to, a.out, elements))
        return false;
    acceptFor(*this, a);
    if (perChannel) {
        if (wide) binaryChannelVectorAvx2(a);
        else binaryChannelVectorSse(a);
    } else {
        if (wide) binaryPixelScalarAvx2(a);
        else binaryPixelScalarSse(a);
    }
    return true;
}

bool BinaryOp::binaryOpSameShapeSse() { return sameShape(false); }
bool BinaryOp::binaryOpSameShapeAvx() { return sameShape(true); }
bool BinaryOp::binaryOpPixelScalarSse() { return broadcast(false, false); }
bool BinaryOp::binaryOpPixelScalarAvx() { return broadcast(false, true); }
bool BinaryOp::binaryOpChannelVectorSse() { return broadcast(true, false); }
bool BinaryOp::binaryOpChannelVectorAvx() { return broadcast(true, true); }

bool BinaryOp::binaryOpGeneric() {
    Operands o;
    if (!takeOperands(*this, op, o)) return false;
    const Tensor& t0 = *o.t0;
    const Tensor& t1 = *o.t1;
    const Tensor& to = *o.to;
    const BinaryGenericDims d{t0.h, t0.w, t0.c, t1.h, t1.w, t1.c, to.h, to.w, to.c};
    if (d.outH < 0 || d.outW < 0 || d.outC < 0) return false;
    // Casting the first factor makes the whole product 64-bit, so large dims do not overflow
    // int32_t.
    const int64_t elements = int64_t(d.outH) * d.outW * d.outC;
    if (elements > 0) {
        // Every input element is read at a clamped coordinate: an input needs all of them.
        for (const Tensor* t : {&t0, &t1})
            if (t->h <= 0 || t->w <= 0 || t->c <= 0) return false;
        if (!holds(t0, o.args.in0, int64_t(t0.h) * t0.w * t0.c) ||
            !holds(t1, o.args.in1, int64_t(t1.h) * t1.w * t1.c) || !holds(to, o.args.out, elements))
            return false;
    }
    acceptFor(*this, o.args);
    // For an empty output the input dims were not checked, so the loop is skipped and the call
    // still succeeds.
    if (elements > 0) binaryGeneric(o.args, d);
    return true;
}

bool BinaryOp::forward(core::RunEnv* env) {
    // The dims are read below to choose the kernel, before takeOperands makes its own null checks.
    if (inputs.size() < 2 || outputs.empty() || !inputs[0] || !inputs[1] || !outputs[0])
        return false;
    const Tensor& t0 = *inputs[0];
    const Tensor& t1 = *inputs[1];
    const bool wide = useWideKernels(env, hasAvx2Fma());
    // Only the channel count of the output takes part in the choice; its h and w are left to the
    // chosen method. If that method declines, forward returns false and tries no other kernel.
    switch (selectBinaryOpKernel({t0.h, t0.w, t0.c, t1.h, t1.w, t1.c, outputs[0]->c}, wide)) {
    case BinaryOpKernel::SameShapeSse: return binaryOpSameShapeSse();
    case BinaryOpKernel::SameShapeAvx: return binaryOpSameShapeAvx();
    case BinaryOpKernel::PixelScalarSse: return binaryOpPixelScalarSse();
    case BinaryOpKernel::PixelScalarAvx: return binaryOpPixelScalarAvx();
    case BinaryOpKernel::ChannelVectorSse: return binaryOpChannelVectorSse();
    case BinaryOpKernel::ChannelVectorAvx: return binaryOpChannelVectorAvx();
    case BinaryOpKernel::Generic: return binaryOpGeneric();
    }
    return false;
}

}  // namespace simd
}  // namespace VexaMobile
