#include "engine/tensor.h"

namespace VexaMobile {
const TensorLayoutEntry TensorLayoutTable[LayoutCount] = {};
float* Tensor::data(int, bool, bool, bool, const float*) { return floatData; }
int8_t* Tensor::dataInt8(int, bool, bool, bool, const int8_t*) { return int8Data; }
}  // namespace VexaMobile
