#include "engine/tensor.h"

namespace VexaMobile {
Tensor::Tensor() {}
Tensor::~Tensor() {}
int64_t Tensor::elementCount() const { return count; }
bool Tensor::attachUint8(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*) { return true; }
bool Tensor::attachInt8(int32_t, int32_t, int32_t, int32_t, int32_t, int8_t*) { return true; }
bool Tensor::attachKind4(int32_t, int32_t, int32_t, int32_t, int32_t, void*) { return true; }
void Tensor::setName(const std::string& value) { name = value; }
void Tensor::addConsumer(Layer* layer) { consumers.push_back(layer); }
void Tensor::syncFloatFromHalf() {}
}  // namespace VexaMobile
