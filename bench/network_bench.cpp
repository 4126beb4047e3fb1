// The embedded network: one inference per processor level, the build (init) and the first
// inference of a new network (which prepares it, printing its "Warmup" line each time).
#include <benchmark/benchmark.h>

#include <memory>

#include "classifier/embedded_model.h"
#include "engine/net.h"
#include "tests/support/cpu_levels.h"
#include "tests/support/synthetic_images.h"

using namespace VexaMobile;

namespace {

// Lets unique_ptr release a net through destroyNet instead of a plain delete.
struct NetDeleter {
    void operator()(Net* n) const { destroyNet(n); }
};
using NetPtr = std::unique_ptr<Net, NetDeleter>;

void networkInference(benchmark::State& state, testsupport::CpuLevel level) {
    // Forced before the net is built, so that building, preparation and the timed runs share one
    // level; being declared first, it is also undone only after the net is destroyed.
    testsupport::ForcedCpu forced(level);
    NetPtr net(buildEmbeddedNet());
    const auto image = testsupport::syntheticRgb(3);
    float scores[3];
    // The first inference also prepares the net, so it is run once here to keep that cost out of
    // the loop.
    net->inferImage(image.data(), scores);  // prepares
    for (auto _ : state) {
        benchmark::DoNotOptimize(net->inferImage(image.data(), scores));
    }
    state.SetItemsProcessed(state.iterations());
}

// The net goes out of scope inside the loop body, so each measured iteration holds one build and
// one destroyNet. No level is forced.
void networkBuild(benchmark::State& state) {
    for (auto _ : state) {
        NetPtr net(buildEmbeddedNet());
        benchmark::DoNotOptimize(net.get());
    }
}

// Each iteration needs a new net, because a net that has run once is already prepared. The build
// sits between PauseTiming and ResumeTiming; the net's release at the end of the body is timed
// along with the inference.
void networkFirstInference(benchmark::State& state) {
    const auto image = testsupport::syntheticRgb(3);
    float scores[3];
    for (auto _ : state) {
        state.PauseTiming();
        NetPtr net(buildEmbeddedNet());
        state.ResumeTiming();
        benchmark::DoNotOptimize(net->inferImage(image.data(), scores));
    }
}

}  // namespace

BENCHMARK_CAPTURE(networkInference, Sse2, testsupport::CpuLevel::Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(networkInference, Avx, testsupport::CpuLevel::Avx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(networkInference, AvxFma, testsupport::CpuLevel::AvxFma)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(networkInference, Avx2Fma, testsupport::CpuLevel::Avx2Fma)->Unit(benchmark::kMillisecond);
BENCHMARK(networkBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(networkFirstInference)->Unit(benchmark::kMillisecond);
