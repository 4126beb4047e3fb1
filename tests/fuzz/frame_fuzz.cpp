// The classifier's frame checks: random sizes, strides and missing planes, with planes exactly
// as large as the strides say. A frame is classified or refused; nothing is read outside it.
#include <cstdint>
#include <memory>
#include <vector>

#include "classifier/vexa_mobile.h"
#include "tests/fuzz/fuzz_input.h"

using namespace VexaMobile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<VexaMobileInterface> classifier = [] {
        std::unique_ptr<VexaMobileInterface> c(createVexaMobile());
        c->init(0);
        return c;
    }();
    fuzzsupport::FuzzInput in(data, size);
    I420Frame f;
    f.width = in.range(-4, 700);
    f.height = in.range(-4, 500);
    f.strideY = in.range(-4, 720);
    f.strideUV = in.range(-4, 380);
    const int64_t rowsY = f.height > 0 ? f.height : 0;
    const int64_t rowsUV = f.height > 0 ? (int64_t(f.height) + 1) / 2 : 0;
    std::vector<uint8_t> y(size_t(f.strideY > 0 ? f.strideY * rowsY : 0));
    std::vector<uint8_t> u(size_t(f.strideUV > 0 ? f.strideUV * rowsUV : 0));
    std::vector<uint8_t> v(u.size());
    for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 13);
    for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(i * 7), v[i] = uint8_t(255 - i * 3);
    const uint8_t nulls = in.byte();
    f.y = (nulls & 1) || y.empty() ? nullptr : y.data();
    f.u = (nulls & 2) || u.empty() ? nullptr : u.data();
    f.v = (nulls & 4) || v.empty() ? nullptr : v.data();
    float scores[3];
    classifier->runI420(&f, scores);
    return 0;
}
