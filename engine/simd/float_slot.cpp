/*
 * Gives kernels a writable float buffer for a tensor, allocating only when the slot is empty, so
 * later calls return the pointer stored by the first.
 */
#include "engine/simd/float_slot.h"

#include "engine/numeric.h"

namespace VexaMobile {
namespace simd {

float* floatSlot(Tensor& tensor) {
    if (tensor.floatData) return tensor.floatData;
    const int64_t elements = tensor.elementCount();
    if (elements <= 0) return nullptr;
    tensor.floatData = static_cast<float*>(
        alignedCalloc(static_cast<size_t>(elements) * sizeof(float), 64, -1));
    tensor.notOwned[Float32] = false;
    return tensor.floatData;
}

}  // namespace simd
}  // namespace VexaMobile
