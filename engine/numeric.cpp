#include "engine/numeric.h"

#include <cstdlib>

namespace VexaMobile {

void* alignedCalloc(size_t, size_t, int) { return nullptr; }
void alignedFree(void*) {}
float halfToFloatOne(uint16_t) { return 0.0f; }
uint16_t floatToHalfOne(float) { return 0; }
void halfToFloat(const uint16_t*, float*, size_t) {}
void floatToHalf(const float*, uint16_t*, size_t) {}
void normalizeU8(const uint8_t*, float*, size_t, float, float) {}
void stageRgbRowPlanar(const uint8_t*, float*, int, float, float, int) {}

}  // namespace VexaMobile
