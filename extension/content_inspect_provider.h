// The provider the host obtains from this library: it keeps the host's control object and
// makes the "content_inspect" extension.
#pragma once

#include "platform/host_sdk/tavrin_rtc_sdk.h"

namespace tavrin_ext {

class TavrinContentInspectProvider : public tavrin::HostProviderInterface {
public:
    void setExtensionControl(tavrin::ExtensionControl* control) override;
    void zeroQuery(const void* ignored, int32_t* out) override;
    tavrin::RefPtr<tavrin::RefCountable> emptyRefA() override { return {}; }
    tavrin::RefPtr<tavrin::RefCountable> emptyRefB() override { return {}; }
    tavrin::RefPtr<tavrin::RefCountable> emptyRefC() override { return {}; }
    void noOpA() override {}
    tavrin::HostExtensionInterface* createExtension(const char* name) override;
    void noOpB() override {}
    tavrin::RefPtr<tavrin::RefCountable> emptyRefD() override { return {}; }

    tavrin::ExtensionControl* control() const { return control_; }

private:
    tavrin::ExtensionControl* control_ = nullptr;  // not owned, no reference taken
};

// The factory the host calls: declares the provider's version and registers a new provider.
void createContentInspectProvider();

}  // namespace tavrin_ext
