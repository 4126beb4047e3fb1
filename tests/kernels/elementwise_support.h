// Helpers of the element-wise kernel tests: layer records, tensors with buffers, bit-exact
// comparison and the level each forward takes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "engine/layer.h"
#include "engine/simd/float_slot.h"
#include "engine/tensor.h"
#include "tests/support/cpu_levels.h"

namespace elementwise_test {

// A LayerRecord whose strings live as long as the builder.
class Record {
public:
    Record(const std::string& type, std::initializer_list<std::string> tensors,
           std::initializer_list<std::string> weights = {}) {
        std::memset(&record_, 0, sizeof(record_));
        record_.name = keep("layer");
        record_.type = keep(type);
        int i = 0;
        for (const std::string& t : tensors) record_.tensorNames[i++] = keep(t);
        i = 0;
        for (const std::string& w : weights) record_.weightNames[i++] = keep(w);
    }
    Record& param(int entry, int32_t value) {
        record_.params[entry] = value;
        return *this;
    }
    Record& paramFloat(int entry, float value) {
        std::memcpy(&record_.params[entry], &value, 4);
        return *this;
    }
    const VexaMobile::LayerRecord* get() const { return &record_; }

private:
    const char* keep(const std::string& s) {
        strings_.push_back(s);
        return strings_.back().c_str();
    }
    std::deque<std::string> strings_;
    VexaMobile::LayerRecord record_;
};

// Sets the dims of a tensor and gives it a float buffer holding `values` (zero-padded).
inline float* setTensor(VexaMobile::Tensor& t, int n, int h, int w, int c,
                        const std::vector<float>& values = {}) {
    t.n = n;
    t.h = h;
    t.w = w;
    t.c = c;
    float* data = VexaMobile::simd::floatSlot(t);
    if (data && !values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(float));
    return data;
}

inline void fillNan(VexaMobile::Tensor& t) {
    float* data = VexaMobile::simd::floatSlot(t);
    for (int64_t i = 0; i < t.elementCount(); ++i) data[i] = std::numeric_limits<float>::quiet_NaN();
}

inline std::vector<float> contents(const VexaMobile::Tensor& t) {
    if (!t.floatData) return {};
    return std::vector<float>(t.floatData, t.floatData + t.elementCount());
}

inline bool sameBits(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, 4) == 0;
}

// Index of the first element that differs bit for bit, or -1.
inline long firstMismatch(const float* got, const std::vector<float>& want) {
    for (size_t i = 0; i < want.size(); ++i)
        if (!sameBits(got[i], want[i])) return static_cast<long>(i);
    return -1;
}

// Deterministic values in [lo, hi).
inline std::vector<float> randomValues(size_t n, uint32_t seed, float lo, float hi) {
    std::vector<float> v(n);
    uint32_t s = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        v[i] = lo + (hi - lo) * float(s >> 8) * (1.0f / 16777216.0f);
    }
    return v;
}

// Tails of every size and some large lengths.
inline std::vector<int> testLengths() {
    std::vector<int> n;
    for (int i = 0; i <= 17; ++i) n.push_back(i);
    for (int i : {31, 32, 33, 39, 40, 47, 63, 64, 65, 100, 255, 1000, 7840, 7843}) n.push_back(i);
    return n;
}

inline bool avx2FmaLevel(testsupport::CpuLevel level) {
    return level == testsupport::CpuLevel::Avx2Fma;
}
inline bool avxLevel(testsupport::CpuLevel level) {
    return level == testsupport::CpuLevel::Avx || level == testsupport::CpuLevel::AvxFma ||
           level == testsupport::CpuLevel::Avx2Fma;
}

}  // namespace elementwise_test

#include "engine/run_env.h"

namespace elementwise_test {

// A run environment without the graph pass, for calling forwards directly.
class TestEnv : public VexaMobile::core::RunEnv {
public:
    int32_t backendId() const override { return 2; }
};

}  // namespace elementwise_test
