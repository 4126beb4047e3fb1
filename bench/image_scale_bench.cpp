// The classifier's scaling stage: an I420 frame scaled bilinearly to the 224x224 luma and
// 112x112 chroma work planes, with the SSSE3 rows and with the portable rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/cpu_features.h"
#include "image/scale.h"

namespace {

using namespace VexaMobile;

struct Frame {
    int width, height;
    std::vector<uint8_t> y, u, v;
    // Chroma sizes round up, so an odd frame keeps a sample for its last column or row: a width of
    // 641 gives 321. v copies the size of u, which works because u is declared, and so
    // initialised, before it.
    Frame(int w, int h) : width(w), height(h), y(size_t(w) * h), u(size_t((w + 1) / 2) * ((h + 1) / 2)), v(u.size()) {
        // The seed depends on the size alone (640x480 gives 20320), so the SSSE3 and portable
        // cases of one size scale identical bytes.
        std::mt19937 rng(uint32_t(w * 31 + h));
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane) b = uint8_t(rng() >> 24);
    }
};

void BM_ResizeI420ToWorkPlanes(benchmark::State& state) {
    const bool ssse3 = state.range(2) != 0;
    if (ssse3 && !imageProcessorHasSsse3()) {
        state.SkipWithError("no SSSE3");
        return;
    }
    // Scoped, so it has to stay alive across the whole timing loop for the choice of rows to hold.
    ScopedImageSsse3Override rows(ssse3);
    const Frame f(int(state.range(0)), int(state.range(1)));
    // The chroma stride must use the same rounding as Frame, or rows after the first would be read
    // from the wrong offset.
    const int cw = (f.width + 1) / 2;
    std::vector<uint8_t> dy(224 * 224), du(112 * 112), dv(112 * 112);
    for (auto _ : state) {
        const int32_t r = resizeI420(f.y.data(), f.width, f.u.data(), cw, f.v.data(), cw, f.width, f.height,
                                     dy.data(), 224, du.data(), 112, dv.data(), 112, 224, 224, ScaleFilterBilinear);
        benchmark::DoNotOptimize(r);
        // Makes the compiler assume the output planes are read, so their stores count as used.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(ssse3 ? "ssse3 rows" : "portable rows");
}

// The order of the arguments is the order of state.range(0) to state.range(2) in the function.
BENCHMARK(BM_ResizeI420ToWorkPlanes)
    ->ArgNames({"width", "height", "ssse3"})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 1})
    ->Args({640, 480, 0})
    ->Args({1280, 720, 0});

}  // namespace
