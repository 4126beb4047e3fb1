/*
 * Copies a producer's first fused activation into a plain PostOp; each refusal returns before the
 * activation is modified.
 */
#include "engine/simd/post_op.h"

#include "engine/layer.h"
#include "engine/simd/activation.h"

namespace VexaMobile {
namespace simd {

PostOp acceptPostOp(Layer& producer, unsigned acceptedKinds) {
    PostOp op;
    if (producer.fusedActivations.empty()) return op;
    Activation* activation = dynamic_cast<Activation*>(producer.fusedActivations.front());
    if (!activation) return op;
    const int32_t kind = activation->activationType;
    // The range test must precede the shift, which is undefined for counts outside 0 to 31.
    if (kind < 0 || kind > 31 || ((acceptedKinds >> kind) & 1u) == 0) return op;
    activation->fusedByProducer = true;
    op.kind = kind;
    op.cap = activation->cap;
    op.alpha = activation->alpha;
    return op;
}

}  // namespace simd
}  // namespace VexaMobile
