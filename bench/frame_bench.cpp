// One frame end to end through the classifier: an I420 frame of camera size scaled and
// converted to the network's 224x224 image and classified (runI420), on this processor's own
// level. The classifier is built once per case (it prints its "init" cost) and its first frame,
// which prepares the network (the "Warmup" line), runs before the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "classifier/vexa_mobile.h"

using namespace VexaMobile;

namespace {

// A frame with smooth gradients and a moving pattern, so that the scaler and the network see
// picture-like values rather than constants.
struct I420Picture {
    int width, height;
    std::vector<uint8_t> y, u, v;

    I420Picture(int w, int h)
        : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[size_t(r) * w + c] = uint8_t((c * 255 / w + r * 97 / h + ((r / 16 + c / 16) % 2) * 40) & 0xFF);
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                u[size_t(r) * (w / 2) + c] = uint8_t(64 + (c * 128) / (w / 2));
                v[size_t(r) * (w / 2) + c] = uint8_t(192 - (r * 128) / (h / 2));
            }
    }

    I420Frame frame() const {
        I420Frame f;
        f.y = y.data();
        f.u = u.data();
        f.v = v.data();
        f.width = width;
        f.height = height;
        f.strideY = width;
        f.strideUV = width / 2;
        return f;
    }
};

void frameI420(benchmark::State& state) {
    const I420Picture picture(int(state.range(0)), int(state.range(1)));
    const I420Frame frame = picture.frame();
    std::unique_ptr<VexaMobileInterface> classifier(createVexaMobile());
    float scores[3];
    if (!classifier || !classifier->init(0) || !classifier->runI420(&frame, scores)) {
        state.SkipWithError("the classifier could not be built or refused the frame");
        return;
    }
    bool ok = true;
    for (auto _ : state) {
        ok = classifier->runI420(&frame, scores) && ok;
        benchmark::DoNotOptimize(scores);
    }
    if (!ok) state.SkipWithError("a frame failed");
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(frameI420)->ArgNames({"width", "height"})->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
