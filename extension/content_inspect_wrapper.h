// The "content_inspect" extension: owns one classifier and hands it every host frame.
#pragma once

#include "platform/host_sdk/tavrin_rtc_sdk.h"

namespace VexaMobile {
class VexaMobileInterface;
}

namespace tavrin_ext {

class ContentInspectExtension : public tavrin::HostExtensionInterface {
public:
    // Creates the classifier and builds its network; false when either fails.
    bool init() override;
    // Classifies one I420 frame into three scores written to `result`.
    bool inspectFrame(const tavrin::HostFrame* frame, float* result) override;

protected:
    ~ContentInspectExtension() override;

private:
    VexaMobile::VexaMobileInterface* classifier_ = nullptr;
};

}  // namespace tavrin_ext
