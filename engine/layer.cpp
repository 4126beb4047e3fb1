/*
 * Supplies the default behaviour shared by layers and the readers of the static layer record.
 * Layers hold plain pointers to tensors and fused activations, which the edit methods swap or
 * append without taking ownership. The count functions scan a record's name slots from the front,
 * so used slots must come first.
 */
#include "engine/layer.h"

#include <algorithm>
#include <cstring>

namespace VexaMobile {

namespace {
float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool nameUsable(const char* name) { return name != nullptr && name[0] != '\0'; }
}  // namespace

Layer::Layer(const std::string& layerName)
    : name(layerName),
      outputMin(floatFromBits(0x7F7FFFFFu)),   // largest finite float
      outputMax(floatFromBits(0x00800000u)) {}  // smallest positive normal float

Layer::~Layer() = default;

bool Layer::isPointwise() const { return false; }
bool Layer::prepare(core::RunEnv*) { return reshape(); }
std::string Layer::describe() const { return std::string(); }
void Layer::onRunDone() {}
bool Layer::isAvailable() const { return true; }

void Layer::addFusedActivation(Layer* activation) {
    if (std::find(fusedActivations.begin(), fusedActivations.end(), activation) ==
        fusedActivations.end())
        fusedActivations.push_back(activation);
}

namespace {
bool replaceFirst(std::vector<Tensor*>& list, Tensor* from, Tensor* to) {
    // Matches by address and swaps one entry, so a tensor listed twice needs a second call.
    auto it = std::find(list.begin(), list.end(), from);
    if (it == list.end()) return false;
    *it = to;
    return true;
}
}  // namespace

bool Layer::replaceInput(Tensor* from, Tensor* to) { return replaceFirst(inputs, from, to); }
bool Layer::replaceOutput(Tensor* from, Tensor* to) { return replaceFirst(outputs, from, to); }
void Layer::setType(const std::string& newType) { type = newType; }

void Layer::updateOutputRange() {
    if (outputs.empty() || outputs[0] == nullptr) return;
    Tensor* out = outputs[0];
    const float* values = out->data(LayoutNhwc);
    if (values == nullptr) return;
    const int64_t count = out->elementCount();
    for (int64_t i = 0; i < count; ++i) {
        // The range only widens from call to call, as nothing here resets it. A NaN fails both
        // comparisons and leaves the bounds as they were.
        outputMin = std::min(outputMin, values[i]);
        outputMax = std::max(outputMax, values[i]);
    }
}

int countTensorNames(const LayerRecord* record) {
    int count = 0;
    while (count < kLayerRecordNames && nameUsable(record->tensorNames[count])) ++count;
    return count;
}

int countWeightNames(const LayerRecord* record, TensorMap* weights) {
    int count = 0;
    // The index test comes first to stay within the 8 slots, and the name test keeps a null out of
    // find. If the third name is null, the count is at most 2 whatever follows.
    while (count < kLayerRecordNames && nameUsable(record->weightNames[count]) &&
           weights->find(record->weightNames[count]) != weights->end())
        ++count;
    return count;
}

float recordParamFloat(const LayerRecord* record, int entry) {
    float value;
    // Copies the bits instead of converting the integer: a param of 1065353216 (0x3F800000) reads
    // as 1.0.
    std::memcpy(&value, &record->params[entry], sizeof value);
    return value;
}

}  // namespace VexaMobile
