/*
 * Turns a seed into one interleaved RGB picture. Picture-wide parameters are drawn first from a
 * single random stream; then each pixel gets a pattern value t that scales a tint over a base
 * colour, except that the block pattern swaps this mix for hashed colours. Pixel noise continues
 * the same stream, so adding, removing or reordering a draw changes the pixels that follow,
 * including those of the pictures the weight generator calibrates on.
 */
#include "tests/support/synthetic_images.h"

#include <algorithm>
#include <cmath>

namespace testsupport {


std::vector<uint8_t> syntheticRgb(int seed, int width, int height) {
    SplitMix rng{uint64_t(seed) * 7919u + 17u};
    std::vector<uint8_t> img(size_t(width) * height * 3);
    // Per-image mixture of a few patterns with random colours and frequencies.
    const int pattern = seed % 8;
    double base[3], tint[3];
    for (int k = 0; k < 3; ++k) {
        base[k] = 40 + 170 * rng.uniform();
        tint[k] = -90 + 180 * rng.uniform();
    }
    const double fx = 0.01 + 0.2 * rng.uniform(), fy = 0.01 + 0.2 * rng.uniform();
    const double cx = width * rng.uniform(), cy = height * rng.uniform(), r = 20 + 80 * rng.uniform();
    const double noise = 4 + 40 * rng.uniform();
    // Ranges from 8 to 47, so the patterns below can divide by it without a zero check.
    const int block = 8 + int(40 * rng.uniform());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double t = 0;
            switch (pattern) {
                case 0: t = double(x) / width * 0.7 + double(y) / height * 0.3; break;
                case 1: t = 0.5 + 0.5 * std::sin(x * fx + y * fy); break;
                case 2: t = std::hypot(x - cx, y - cy) < r ? 1.0 : 0.0; break;
                case 3: t = ((x / block + y / block) & 1) ? 1.0 : 0.2; break;
                case 4: t = 0.5 + 0.25 * std::sin(x * fx) + 0.25 * std::cos(y * fy * 2); break;
                case 5: t = rng.uniform(); break;                              // pure noise
                // With block 10 the slant is 10 & 3 = 2 and the stripe width 1 + 10 % 3 = 2,
                // giving ((x + 2y) / 2) & 1.
                case 6: t = ((x + y * (block & 3)) / (1 + block % 3)) & 1; break;  // fine stripes
                case 7: t = 0; break;                                          // colour blocks
            }
            for (int k = 0; k < 3; ++k) {
                const double n = (rng.uniform() - 0.5) * noise;
                double v = base[k] + tint[k] * t + n;
                if (pattern == 7) {
                    // A saturated colour per block, from a hash of the block position.
                    const uint64_t hsh = (uint64_t(x / block) * 73856093u) ^ (uint64_t(y / block) * 19349663u) ^
                                         (uint64_t(seed) * 83492791u) ^ uint64_t(k) * 2654435761u;
                    v = ((hsh >> 7) & 1) ? 255 - n : n;
                }
                // Base plus tint alone can span about -50 to 300, and converting an out-of-range
                // double to uint8_t is undefined, so the clamp must come first.
                img[(size_t(y) * width + x) * 3 + k] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    return img;
}

}  // namespace testsupport
