#include "extension/content_inspect_wrapper.h"

#include "classifier/vexa_mobile.h"

namespace tavrin_ext {

bool ContentInspectExtension::init() {
    // A second init replaces the classifier: the earlier one (and its network) goes first.
    delete classifier_;
    classifier_ = VexaMobile::createVexaMobile();
    if (!classifier_) return false;
    return classifier_->init(0);
}

bool ContentInspectExtension::inspectFrame(const tavrin::HostFrame* frame, float* result) {
    if (!classifier_ || !frame) return false;
    VexaMobile::I420Frame f;
    f.y = frame->y;
    f.u = frame->u;
    f.v = frame->v;
    f.width = frame->width;
    f.height = frame->height;
    f.strideY = frame->width;
    // Chroma rows of an I420 frame hold (width + 1) / 2 samples; that is what the scaler reads.
    // Written as a half plus the odd bit, it holds for the widest int32 width too.
    f.strideUV = frame->width > 0 ? frame->width / 2 + (frame->width & 1) : frame->width / 2;
    const VexaMobile::I420Frame copy = f;
    return classifier_->runI420(&copy, result);
}

ContentInspectExtension::~ContentInspectExtension() {
    delete classifier_;
    classifier_ = nullptr;
}

}  // namespace tavrin_ext
