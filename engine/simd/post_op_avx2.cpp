// The fused-activation epilogue on floats in memory, 256 bits at a time with fused multiply-add.
#include "engine/simd/post_op.h"

#include <immintrin.h>

namespace VexaMobile {
namespace simd {
namespace avx2 {

namespace {

// Unaligned load and store: p needs no 32-byte alignment, only eight floats that can be read and
// written.
inline void apply8(const PostOp& op, float* p) {
    _mm256_storeu_ps(p, postOpAvx2(op, _mm256_loadu_ps(p)));
}

}  // namespace

void postOp8(const PostOp& op, float* p) {
    // Other kinds would come back unchanged, so returning here just skips the memory traffic.
    if (op.kind != 1 && op.kind != 2 && op.kind != 6) return;
    apply8(op, p);
}

void postOp8x4(const PostOp& op, float* p0, float* p1, float* p2, float* p3) {
    if (op.kind != 1 && op.kind != 2 && op.kind != 6) return;
    apply8(op, p0);
    apply8(op, p1);
    apply8(op, p2);
    apply8(op, p3);
}

void postOp16(const PostOp& op, float* p) {
    if (op.kind != 1 && op.kind != 2 && op.kind != 6) return;
    apply8(op, p);
    apply8(op, p + 8);
}

// The four pointers are independent and need not be adjacent; each must have 16 floats, handled as
// two halves before moving to the next.
void postOp16x4(const PostOp& op, float* p0, float* p1, float* p2, float* p3) {
    if (op.kind != 1 && op.kind != 2 && op.kind != 6) return;
    float* const ps[4] = {p0, p1, p2, p3};
    for (float* p : ps) {
        apply8(op, p);
        apply8(op, p + 8);
    }
}

}  // namespace avx2
}  // namespace simd
}  // namespace VexaMobile
