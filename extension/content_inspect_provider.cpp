/*
 * Connects content inspection to the host: the factory function declares a version and registers a
 * provider, which stores the host's control object and creates extensions by name.
 */
#include "extension/content_inspect_provider.h"

#include <new>
#include <string>

#include "extension/builtin_provider_names.h"
#include "extension/content_inspect_wrapper.h"
#include "extension/counted_object.h"

namespace tavrin_ext {

void TavrinContentInspectProvider::setExtensionControl(tavrin::ExtensionControl* control) {
    // A null control keeps the one set before.
    if (!control) return;
    control_ = control;
    control_->log(1, "Valid Extension Control Received by TavrinContentInspectProvider");
}

void TavrinContentInspectProvider::zeroQuery(const void*, int32_t* out) {
    if (out) *out = 0;
}

tavrin::HostExtensionInterface* TavrinContentInspectProvider::createExtension(const char* name) {
    if (!name) return nullptr;
    const std::string requested(name);
    if (requested.empty() || requested != kExtensionName) return nullptr;
    // Each matching request makes a new object; a failed allocation yields null, just as an
    // unknown name does.
    return new (std::nothrow) CountedObject<ContentInspectExtension>();
}

void createContentInspectProvider() {
    tavrin::ExtensionRegistrar* registrar = hostGetExtensionRegistrar();
    const tavrin::ProviderVersion version{999, 0, 0};
    hostDeclareProviderVersion(kProviderName, &version);
    // The version has already been declared by now, even when there is no registrar to take the
    // provider.
    if (!registrar) return;
    tavrin::RefPtr<tavrin::HostProviderInterface> holder(new (std::nothrow)
                                                             CountedObject<TavrinContentInspectProvider>());
    registrar->registerProvider(kProviderName, std::move(holder));
}

}  // namespace tavrin_ext
