// Names under which this library announces itself.
#pragma once

namespace tavrin_ext {

// Module name registered with the OS layer.
inline constexpr const char kModuleName[] = "TavrinContentInspectExtension";
// Provider name registered with the host.
inline constexpr const char kProviderName[] = "tavrin_custom_content_inspect";
// The one extension the provider makes.
inline constexpr const char kExtensionName[] = "content_inspect";

}  // namespace tavrin_ext
