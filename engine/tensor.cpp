/*
 * Keeps a tensor's shape, its typed buffers and their ownership in step. The attach functions set
 * the shape and lend an outside buffer to one slot, while syncFloatFromHalf fills the float slot
 * from the half-precision one, allocating it when needed. The notOwned flag of a slot records who
 * frees its buffer, and both the attach path and the destructor go by it.
 */
#include "engine/tensor.h"

#include "engine/numeric.h"

namespace VexaMobile {

namespace {

// Stores external data in a slot: an owned buffer there is released first.
template <class T>
void attachSlot(Tensor& tensor, T*& slot, int index, T* data) {
    // Null data leaves the slot and its flag alone, although the caller has already stored the new
    // shape.
    if (!data) return;
    if (slot && !tensor.notOwned[index]) alignedFree(slot);
    slot = data;
    tensor.notOwned[index] = true;
}

void setShape(Tensor& tensor, int32_t n, int32_t h, int32_t w, int32_t c, int32_t layoutId) {
    tensor.n = n;
    tensor.h = h;
    tensor.w = w;
    tensor.c = c;
    tensor.layoutId = layoutId;
}

}  // namespace

int elementKindSlot(int32_t kind) { return (kind >= 0 && kind <= 5) ? kind : 2; }

Tensor& TensorMap::makeNode(const std::string& key) { return (*this)[key]; }

Tensor::Tensor() = default;

Tensor::~Tensor() {
    // Must list the slots in ElementKind order, because i also indexes notOwned.
    void* slots[6] = {floatData, halfData, u8Data, int8Data, kind4Data, int32Data};
    for (int i = 0; i < 6; ++i) {
        if (slots[i] && !notOwned[i]) alignedFree(slots[i]);
    }
    floatData = nullptr;
    halfData = nullptr;
    u8Data = nullptr;
    int8Data = nullptr;
    kind4Data = nullptr;
    int32Data = nullptr;
}

int64_t Tensor::elementCount() const {
    if (count != 0) return count;
    // A 32-bit signed product (wrapping like the hardware multiply) widened to 64 bits.
    const uint32_t product = static_cast<uint32_t>(n) * static_cast<uint32_t>(h) *
                             static_cast<uint32_t>(w) * static_cast<uint32_t>(c);
    // Unsigned arithmetic avoids undefined signed overflow; 1 x 50000 x 50000 x 1 wraps to
    // -1794967296, so callers must expect negative counts.
    return static_cast<int32_t>(product);
}

bool Tensor::attachUint8(int32_t n_, int32_t h_, int32_t w_, int32_t c_, int32_t layout,
                         uint8_t* data) {
    setShape(*this, n_, h_, w_, c_, layout);
    attachSlot(*this, u8Data, Uint8, data);
    return true;
}

bool Tensor::attachInt8(int32_t n_, int32_t h_, int32_t w_, int32_t c_, int32_t layout,
                        int8_t* data) {
    setShape(*this, n_, h_, w_, c_, layout);
    attachSlot(*this, int8Data, Int8, data);
    return true;
}

bool Tensor::attachKind4(int32_t n_, int32_t h_, int32_t w_, int32_t c_, int32_t layout,
                         void* data) {
    setShape(*this, n_, h_, w_, c_, layout);
    attachSlot(*this, kind4Data, Kind4, data);
    return true;
}

void Tensor::setName(const std::string& value) { name = value; }

void Tensor::addConsumer(Layer* layer) { consumers.push_back(layer); }

void Tensor::syncFloatFromHalf() {
    if (!halfData) return;
    const int64_t elements = elementCount();
    // A negative count, possible after wrap-around, would become a huge size_t below.
    if (elements <= 0) return;
    if (!floatData) {
        floatData = static_cast<float*>(
            alignedCalloc(static_cast<size_t>(elements) * sizeof(float), 64, -1));
        // Owned from here on, so the destructor frees it.
        notOwned[Float32] = false;
        if (!floatData) return;
    }
    halfToFloat(halfData, floatData, static_cast<size_t>(elements));
}

}  // namespace VexaMobile
