#include "engine/numeric.h"

namespace VexaMobile {
namespace f16c {
void halfToFloatBlocks(const uint16_t*, float*, size_t) {}
void floatToHalfBlocks(const float*, uint16_t*, size_t) {}
}  // namespace f16c
}  // namespace VexaMobile
