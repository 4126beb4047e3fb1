// Writes the embedded network's weight file: every constant tensor as binary16 in the order of
// the weight table (names in bytewise order), each array on a 128-byte boundary.
//
// There is no trained model: the weights are random, drawn from a fixed seed, and each layer is
// then calibrated on a batch of synthetic pictures the way batch normalisation folds into a
// convolution: every output channel is rescaled and shifted so that its pre-activation has a
// chosen mean and spread. Activations therefore neither vanish nor explode through the
// hard-swish layers, and the three scores differ from picture to picture without saturating.
//
//   make_weights [output-file]     (default: classifier/model/weights.f16)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/model_reference.h"
#include "tests/support/synthetic_images.h"

using namespace testsupport;

namespace {

struct Rng : SplitMix {
    using SplitMix::uniform;
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double normal() {
        const double u = std::max(uniform(), 1e-300), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
};

// Round to nearest binary16, ties to even (finite inputs well inside the range).
uint16_t toHalf(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const float a = std::fabs(f);
    if (a < 6.103515625e-05f) {  // subnormal half: a multiple of 2^-24
        const double q = std::nearbyint(double(a) * 16777216.0);
        return uint16_t(sign | uint32_t(q));
    }
    int e;
    const double m = std::frexp(double(a), &e);          // a = m * 2^e, m in [0.5, 1)
    double q = std::nearbyint(m * 2048.0);                // 11 significant bits
    if (q == 2048.0) { q = 1024.0; ++e; }
    const uint32_t exp = uint32_t(e - 1 + 15);
    return uint16_t(sign | (exp << 10) | (uint32_t(q) - 1024u));
}

float fromHalf(uint16_t h) {
    const int e = (h >> 10) & 31, m = h & 1023;
    const double v = e == 0 ? m * std::ldexp(1.0, -24) : (1024 + m) * std::ldexp(1.0, e - 25);
    return float((h & 0x8000) ? -v : v);
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "classifier/model/weights.f16";
    Rng rng{{0xC0FFEEull}};
    std::map<std::string, std::vector<float>> store;  // bytewise name order = table order

    std::vector<RefTensor> batch;
    for (int i = 0; i < 40; ++i) batch.push_back(referenceInput(syntheticRgb(1000 + i).data()));

    auto weights = [&](const std::string& name, size_t) -> const float* {
        auto it = store.find(name);
        return it == store.end() ? nullptr : it->second.data();
    };
    auto hook = [&](const RefLayerSpec& s, const std::vector<RefTensor>& inputs) {
        const int fanIn = s.kind == RefLayerSpec::Depthwise ? 9 : s.inC * s.kernel * s.kernel;
        const size_t count = s.kind == RefLayerSpec::Depthwise ? size_t(s.outC) * 9 : size_t(fanIn) * s.outC;
        std::vector<float> w(count);
        for (float& v : w) v = float(rng.normal() / std::sqrt(double(fanIn)));
        // Statistics of the raw responses per output channel over the batch.
        std::vector<double> sum(s.outC, 0.0), sq(s.outC, 0.0);
        double n = 0;
        for (const RefTensor& in : inputs) {
            RefTensor z = referenceApply(s, in, w.data(), nullptr);
            const size_t pixels = size_t(z.h) * z.w;
            for (size_t p = 0; p < pixels; ++p)
                for (int o = 0; o < s.outC; ++o) {
                    const double v = z.v[p * s.outC + o];
                    sum[o] += v;
                    sq[o] += v * v;
                }
            n += double(pixels);
        }
        std::vector<float> b(s.outC);
        for (int o = 0; o < s.outC; ++o) {
            const double mean = sum[o] / n;
            const double sd = std::sqrt(std::max(sq[o] / n - mean * mean, 1e-12));
            double gamma, beta;
            if (s.kind == RefLayerSpec::Dense) {
                gamma = rng.uniform(0.4, 0.6);
                beta = rng.uniform(-0.2, 0.2);
            } else if (s.act == RefLayerSpec::None) {  // projection into a residual stream
                gamma = rng.uniform(0.5, 0.9);
                beta = rng.uniform(-0.1, 0.1);
            } else if (s.act == RefLayerSpec::Relu) {
                gamma = rng.uniform(0.8, 1.2);
                beta = rng.uniform(0.0, 0.5);
            } else {  // hard-swish: keep the pre-activation around the knee of the curve
                gamma = rng.uniform(1.0, 2.0);
                beta = rng.uniform(-0.5, 1.0);
            }
            const double g = gamma / sd;
            const size_t per = count / s.outC;
            for (size_t k = 0; k < per; ++k) {
                // Dense weights are stored as inC rows of outC values; the others output-major.
                const size_t idx = s.kind == RefLayerSpec::Dense ? k * s.outC + o : o * per + k;
                w[idx] = fromHalf(toHalf(float(w[idx] * g)));
            }
            b[o] = fromHalf(toHalf(float(beta - mean * g)));
        }
        store[s.weight] = std::move(w);
        store[s.bias] = std::move(b);
    };
    const auto scores = referenceScores(batch, weights, hook);

    double lo[3] = {1, 1, 1}, hi[3] = {0, 0, 0};
    for (const auto& sc : scores)
        for (int j = 0; j < 3; ++j) {
            lo[j] = std::min(lo[j], sc[j]);
            hi[j] = std::max(hi[j], sc[j]);
        }
    std::printf("calibration batch of %zu pictures: score ranges [%.3f %.3f] [%.3f %.3f] [%.3f %.3f]\n", scores.size(),
                lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);

    std::vector<uint8_t> area;
    for (const auto& [name, values] : store) {
        area.resize((area.size() + 127) / 128 * 128, 0);
        for (float v : values) {
            const uint16_t h = toHalf(v);
            area.push_back(uint8_t(h & 0xFF));
            area.push_back(uint8_t(h >> 8));
        }
    }
    area.resize((area.size() + 127) / 128 * 128, 0);
    FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(area.data(), 1, area.size(), f) != area.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("wrote %zu weight tensors, %zu bytes to %s\n", store.size(), area.size(), path);
    return 0;
}
