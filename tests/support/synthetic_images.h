// Deterministic, varied test pictures: gradients, stripes, blobs, blocks and noise in
// different colour balances, so that images differ in the statistics a classifier sees.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// width x height pixels of three bytes in R, G, B order.
std::vector<uint8_t> syntheticRgb(int seed, int width = 224, int height = 224);

}  // namespace testsupport
