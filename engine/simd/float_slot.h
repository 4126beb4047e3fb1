// The float data slot of a tensor as the element-wise kernels use it: taken as it stands, or,
// when empty, filled with a zeroed buffer of the tensor's element count (64-byte aligned, owned
// by the tensor).
#pragma once

#include "engine/tensor.h"

namespace VexaMobile {
namespace simd {

// The tensor's float buffer, allocated as above when missing. Null when the tensor has no
// elements (or the allocation failed).
float* floatSlot(Tensor& tensor);

}  // namespace simd
}  // namespace VexaMobile
