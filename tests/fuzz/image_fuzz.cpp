// resizeImage and convertColor over random descriptors whose planes are exactly as large as
// their strides and heights say (a negative stride stores the rows bottom up, the plane starting
// at the last row in memory): a call may read or write only inside them, or reject.
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/image.h"
#include "tests/fuzz/fuzz_input.h"

using namespace VexaMobile;

namespace {

struct Planes {
    std::vector<uint8_t> bytes[3];
    ImageDesc desc{};
};

// A conversion writes as many rows as the source has: its destination is sized from the source.
void makeImage(fuzzsupport::FuzzInput& in, Planes& p, const ImageDesc* sizeFrom = nullptr) {
    const int32_t w = sizeFrom ? sizeFrom->width[0] : in.range(-2, 200);
    const int32_t h = sizeFrom ? sizeFrom->height[0] : in.range(-2, 120);
    for (int i = 0; i < 3; ++i) {
        p.desc.width[i] = i == 0 ? w : in.range(-2, 100);
        p.desc.height[i] = i == 0 ? h : in.range(-2, 60);
        p.desc.stride[i] = in.range(-820, 820);
        const int64_t pitch = p.desc.stride[i] < 0 ? -int64_t(p.desc.stride[i]) : p.desc.stride[i];
        const int64_t rows = i == 0 ? h : (int64_t(h) + 1) / 2;
        const int64_t bytes = rows > 0 ? pitch * rows : 0;
        if (bytes > 0 && !in.flag()) {
            p.bytes[i].resize(size_t(bytes));
            for (size_t k = 0; k < p.bytes[i].size(); ++k) p.bytes[i][k] = uint8_t(k * 31 + i);
            p.desc.plane[i] = p.bytes[i].data() + (p.desc.stride[i] < 0 ? pitch * (rows - 1) : 0);
        } else {
            p.desc.plane[i] = nullptr;
        }
    }
    p.desc.format = in.range(-1, 11);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::FuzzInput in(data, size);
    const bool resize = in.flag();
    const int32_t op = resize ? in.range(-1, 4) : in.range(-1, 27);
    Planes src, dst;
    makeImage(in, src);
    makeImage(in, dst, resize ? nullptr : &src.desc);
    if (resize)
        resizeImage(&src.desc, &dst.desc, op);
    else
        convertColor(&src.desc, &dst.desc, op);
    return 0;
}
