// The classifier's colour conversion: convertColor code 17 (I420 to R, G, B) of its 224x224
// work planes into a 224x224 image of stride 672, with the SSSE3 rows and with the portable
// rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/cpu_features.h"
#include "image/image.h"

using namespace VexaMobile;

namespace {

void convertI420ToRgb224(benchmark::State& state, bool ssse3) {
    if (ssse3 && !imageProcessorHasSsse3()) {
        state.SkipWithError("the processor has no SSSE3");
        return;
    }
    ScopedImageSsse3Override level(ssse3);
    constexpr int kSize = 224, kChroma = 112;
    std::vector<uint8_t> y(kSize * kSize), u(kChroma * kChroma), v(kChroma * kChroma);
    std::vector<uint8_t> rgb(kSize * kSize * 3);
    std::mt19937 rng(17);
    for (auto* plane : {&y, &u, &v})
        for (uint8_t& b : *plane) b = uint8_t(rng() >> 24);

    ImageDesc src{};
    src.plane[0] = y.data();
    src.plane[1] = u.data();
    src.plane[2] = v.data();
    src.width[0] = src.height[0] = kSize;
    src.width[1] = src.width[2] = src.height[1] = src.height[2] = kChroma;
    src.stride[0] = kSize;
    src.stride[1] = src.stride[2] = kChroma;
    src.format = ImageFormatI420;
    ImageDesc dst{};
    dst.plane[0] = rgb.data();
    dst.width[0] = dst.height[0] = kSize;
    dst.stride[0] = kSize * 3;
    dst.format = ImageFormatThreeBytes4;

    for (auto _ : state) {
        benchmark::DoNotOptimize(convertColor(&src, &dst, ColorI420ToRgb));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(rgb.size()));
}

BENCHMARK_CAPTURE(convertI420ToRgb224, Ssse3, true);
BENCHMARK_CAPTURE(convertI420ToRgb224, Portable, false);

}  // namespace
