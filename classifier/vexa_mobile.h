// The content classifier: builds the embedded network once and turns each I420 frame into
// the network's three softmax scores.
#pragma once

#include <cstdint>
#include <string>

namespace VexaMobile {

// The frame record the extension passes in. U and V are read with the same stride.
struct I420Frame {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t strideY = 0;
    int32_t strideUV = 0;
};

class VexaMobileInterface {
public:
    virtual ~VexaMobileInterface() = default;
    // Builds the network; true when one is held afterwards. The argument is not used.
    virtual bool init(int32_t unused) = 0;
    // Classifies a 224x224 image of three-byte pixels (R, G, B), stride 672, into three floats.
    virtual bool runBgr(const uint8_t* image, float* result) = 0;
    // Checks, scales and converts an I420 frame of any size, then classifies it.
    virtual bool runI420(const I420Frame* frame, float* result) = 0;
    virtual std::string version() = 0;
};

// A new classifier without a network, or null. The caller deletes it.
VexaMobileInterface* createVexaMobile();

}  // namespace VexaMobile
