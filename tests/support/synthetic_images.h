// Deterministic, varied test pictures: gradients, stripes, blobs, blocks and noise in
// different colour balances, so that images differ in the statistics a classifier sees.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A small deterministic generator (splitmix64): the same stream on every machine.
struct SplitMix {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// width x height pixels of three bytes in R, G, B order.
std::vector<uint8_t> syntheticRgb(int seed, int width = 224, int height = 224);

}  // namespace testsupport
