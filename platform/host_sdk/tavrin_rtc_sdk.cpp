/*
 * Keeps one process-wide record of what an extension does through the SDK entry points and lets a
 * host program act on it. An extension registers a factory, callFactory runs it, the registrar
 * stores the provider it is given, and takeProvider passes that provider on. Calls are logged in
 * the order they arrive.
 */
#include "platform/host_sdk/tavrin_rtc_sdk.h"

#include <map>

namespace tavrin::host {

namespace {

struct State {
    std::vector<Call> calls;
    std::map<std::string, ProviderFactory> factories;
    std::map<std::string, RefPtr<HostProviderInterface>> providers;
    bool registrarAvailable = true;
};

State& state() {
    static State s;
    return s;
}

class Registrar : public ExtensionRegistrar {
public:
    void registerProvider(const char* name, RefPtr<HostProviderInterface> provider) override {
        const std::string key = name ? name : "";
        state().calls.push_back({"registerProvider", key});
        // Assigning over an existing name releases the reference held on the previous provider.
        state().providers[key] = std::move(provider);
    }
};

}  // namespace

const std::vector<Call>& calls() { return state().calls; }
// Empties the log only; registered factories and providers stay.
void clearCalls() { state().calls.clear(); }

bool callFactory(const std::string& name) {
    auto it = state().factories.find(name);
    if (it == state().factories.end()) return false;
    it->second();
    return true;
}

RefPtr<HostProviderInterface> takeProvider(const std::string& name) {
    auto it = state().providers.find(name);
    if (it == state().providers.end()) return {};
    // Moving out and erasing hands the stored reference to the caller, so a second take of the
    // same name returns an empty holder.
    RefPtr<HostProviderInterface> p = std::move(it->second);
    state().providers.erase(it);
    return p;
}

// With false, hostGetExtensionRegistrar returns null, though the request is still recorded.
void setRegistrarAvailable(bool available) { state().registrarAvailable = available; }

void RecordingControl::log(int32_t level, const char* message) { lines.push_back({level, message ? message : ""}); }

}  // namespace tavrin::host

using namespace tavrin;

extern "C" void hostRegisterProviderFactory(const char* name, ProviderFactory factory) {
    const std::string key = name ? name : "";
    host::state().calls.push_back({"registerProviderFactory", key});
    host::state().factories[key] = factory;
}

extern "C" ExtensionRegistrar* hostGetExtensionRegistrar() {
    host::state().calls.push_back({"getExtensionRegistrar", ""});
    static host::Registrar registrar;
    return host::state().registrarAvailable ? &registrar : nullptr;
}

extern "C" void hostDeclareProviderVersion(const char* name, const ProviderVersion* version) {
    host::Call c{"declareProviderVersion", name ? name : ""};
    // A null version is recorded as 0, 0, 0.
    if (version) c.version = *version;
    host::state().calls.push_back(c);
}
