/*
 * Scales an I420 frame to 224x224, converts it to packed three-byte pixels and runs the network on
 * them. A classifier starts without a network, and until init has succeeded both run methods
 * return false. runI420 works through plane and image buffers held in the object and ends in
 * runBgr, so overlapping calls on one object would overwrite each other's pixels.
 */
#include "classifier/vexa_mobile_impl.h"

#include <cstdio>
#include <new>

#include "classifier/embedded_model.h"
#include "engine/net.h"
#include "engine/timer.h"
#include "image/image.h"

namespace VexaMobile {

void VexaMobileDeleter::operator()(Net* net) const {
    if (net) destroyNet(net);
}

Net* createNetTimed(int32_t) {
    Timer timer("init", true, false);
    return buildEmbeddedNet();
}

VexaMobileInterface* createVexaMobile() { return new (std::nothrow) VexaMobileImpl(); }

VexaMobileImpl::~VexaMobileImpl() = default;

bool VexaMobileImpl::init(int32_t unused) {
    // The new network is built before the old one is released, so a repeated init briefly holds
    // both. A failed build stores null, which drops a network that was working before.
    net_.reset(createNetTimed(unused), VexaMobileDeleter());
    return net_ != nullptr;
}

bool VexaMobileImpl::runBgr(const uint8_t* image, float* result) {
    if (!net_) return false;
    // A frame whose network run failed is reported as a failure.
    return net_->inferImage(image, result) == 0;
}

bool VexaMobileImpl::runI420(const I420Frame* frame, float* result) {
    if (!net_ || !frame) return false;
    // A stride may exceed the width when rows carry padding. The chroma width rounds down: a frame
    // 641 wide needs a strideUV of at least 320.
    if (frame->strideY < frame->width || frame->strideUV < frame->width / 2) {
        std::printf("stride should be larger than input w, pls check\n");
        return false;
    }
    if (!frame->u || !frame->v || !frame->y) {
        std::printf("input is invalid or initialization failed, pls check\n");
        return false;
    }
    ImageDesc src{};
    src.plane[0] = const_cast<uint8_t*>(frame->y);
    src.plane[1] = const_cast<uint8_t*>(frame->u);
    src.plane[2] = const_cast<uint8_t*>(frame->v);
    src.width[0] = frame->width;
    src.width[1] = src.width[2] = frame->width / 2;
    src.height[0] = frame->height;
    src.height[1] = src.height[2] = frame->height / 2;
    src.stride[0] = frame->strideY;
    src.stride[1] = src.stride[2] = frame->strideUV;
    src.format = 6;

    ImageDesc work{};
    work.plane[0] = planeY_;
    work.plane[1] = planeU_;
    work.plane[2] = planeV_;
    // The strides equal the widths because the member planes are sized without row padding: 224 *
    // 224 bytes for Y, 112 * 112 each for U and V.
    work.width[0] = work.height[0] = work.stride[0] = kSide;
    work.width[1] = work.width[2] = kChromaSide;
    work.height[1] = work.height[2] = kChromaSide;
    work.stride[1] = work.stride[2] = kChromaSide;
    work.format = 6;
    if (resizeImage(&src, &work, 2) != 0) {
        std::printf("resize failed, pls check\n");
        return false;
    }

    ImageDesc rgb{};
    rgb.plane[0] = image_;
    rgb.width[0] = kSide;
    rgb.height[0] = kSide;
    // Three bytes per pixel give rows of 672 bytes, the stride runBgr expects.
    rgb.stride[0] = kSide * 3;
    rgb.format = 4;
    if (convertColor(&work, &rgb, 17) != 0) {
        std::printf("COLOR_YUV2BGR_I420 failed, pls check\n");
        return false;
    }
    return runBgr(image_, result);
}

std::string VexaMobileImpl::version() { return "Unknown version(only for test)"; }

}  // namespace VexaMobile
