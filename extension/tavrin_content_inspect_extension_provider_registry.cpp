// Load-time registration. The library exports nothing: when it is loaded, it registers itself
// with the OS layer (before any static object of the library is constructed), then hands the
// host its provider factory (the first initialiser of the static-object stage, before the
// layer registrations).
#include "extension/builtin_provider_names.h"
#include "extension/content_inspect_provider.h"
#include "platform/host_sdk/tavrin_rtc_sdk.h"
#include "platform/os_layer/qiro.h"

namespace tavrin_ext {

__attribute__((constructor(101))) int registerWithOsLayer() {
    if (qiro_so_register_group(kModuleName, reinterpret_cast<const void*>(&registerWithOsLayer), 0, 1) < 0) {
        const int32_t* err = qiro_errno_ptr();
        qiro_log(4, "so lib %s register failed, err %d.", kModuleName, err ? *err : 0);
    }
    return 0;
}

__attribute__((constructor(102))) void registerContentInspectProvider() {
    hostRegisterProviderFactory(kProviderName, &createContentInspectProvider);
}

}  // namespace tavrin_ext
