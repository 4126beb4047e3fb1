#pragma once

#include <cstdint>
#include <memory>

#include "classifier/vexa_mobile.h"

namespace VexaMobile {

class Net;

// Destroys a network through destroyNet; a null pointer is left alone.
struct VexaMobileDeleter {
    void operator()(Net* net) const;
};

// Builds the embedded network inside a Timer named "init" that prints its cost.
Net* createNetTimed(int32_t unused);

class VexaMobileImpl : public VexaMobileInterface {
public:
    static constexpr int kSide = 224;
    static constexpr int kChromaSide = 112;

    ~VexaMobileImpl() override;
    bool init(int32_t unused) override;
    bool runBgr(const uint8_t* image, float* result) override;
    bool runI420(const I420Frame* frame, float* result) override;
    std::string version() override;

    Net* network() const { return net_.get(); }

private:
    // Per-frame buffers, held inline: every frame overwrites them before they are read.
    uint8_t image_[kSide * kSide * 3];
    uint8_t planeY_[kSide * kSide];
    uint8_t planeU_[kChromaSide * kChromaSide];
    uint8_t planeV_[kChromaSide * kChromaSide];
    std::shared_ptr<Net> net_;
};

}  // namespace VexaMobile
