// Stand-in for the host real-time-communication SDK: the part of its interface a video
// extension library sees (provider factory registration, the extension registrar, the
// provider version declaration, the control object) plus the host-side calls that a host
// program uses to drive a loaded extension. It records every call so that tests can check the
// calls, their order and their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

// Root of every object the host holds by reference count.
class RefCountable {
public:
    virtual void addRef() const = 0;
    virtual int32_t release() const = 0;
    virtual bool hasOneRef() const = 0;

protected:
    virtual ~RefCountable() = default;
};

// An 8-byte holder of one pointer that owns one reference.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    explicit RefPtr(T* p) : p_(p) {
        if (p_) p_->addRef();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    RefPtr& operator=(RefPtr o) noexcept {
        T* t = p_;
        p_ = o.p_;
        o.p_ = t;
        return *this;
    }
    ~RefPtr() {
        if (p_) p_->release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// The host's control object handed to a provider; log is its fourth operation.
class ExtensionControl {
public:
    virtual void reserved0() {}
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void log(int32_t level, const char* message) = 0;
    virtual ~ExtensionControl() = default;
};

struct HostFrame;

// A video extension as the host drives it.
class HostExtensionInterface : public RefCountable {
public:
    virtual bool init() = 0;
    virtual bool inspectFrame(const HostFrame* frame, float* result) = 0;
};

// A provider of extensions as the host drives it.
class HostProviderInterface : public RefCountable {
public:
    virtual void setExtensionControl(ExtensionControl* control) = 0;
    virtual void zeroQuery(const void* ignored, int32_t* out) = 0;
    virtual RefPtr<RefCountable> emptyRefA() = 0;
    virtual RefPtr<RefCountable> emptyRefB() = 0;
    virtual RefPtr<RefCountable> emptyRefC() = 0;
    virtual void noOpA() = 0;
    virtual HostExtensionInterface* createExtension(const char* name) = 0;
    virtual void noOpB() = 0;
    virtual RefPtr<RefCountable> emptyRefD() = 0;
};

// The host's registrar of providers; registerProvider is its sixth operation.
class ExtensionRegistrar {
public:
    virtual void reserved0() {}
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void reserved3() {}
    virtual void reserved4() {}
    virtual void registerProvider(const char* name, RefPtr<HostProviderInterface> provider) = 0;
    virtual ~ExtensionRegistrar() = default;
};

struct ProviderVersion {
    int32_t major, minor, patch;
};

// The host's video frame record (I420). Only width, height and the three plane pointers are
// meant for extensions; the strides are the host's own.
struct HostFrame {
    int32_t type;     // 0: I420
    int32_t width;    // bytes 4-7
    int32_t height;   // bytes 8-11
    int32_t yStride;  // bytes 12-23: the host's strides
    int32_t uStride;
    int32_t vStride;
    const uint8_t* y;  // bytes 24-31
    const uint8_t* u;  // bytes 32-39
    const uint8_t* v;  // bytes 40-47
};
static_assert(sizeof(HostFrame) == 48, "HostFrame layout");

using ProviderFactory = void (*)();

}  // namespace tavrin

// Entry points an extension library imports.
extern "C" {
void hostRegisterProviderFactory(const char* name, tavrin::ProviderFactory factory);
tavrin::ExtensionRegistrar* hostGetExtensionRegistrar();
void hostDeclareProviderVersion(const char* name, const tavrin::ProviderVersion* version);
}

// Host side: what a host program (and the tests) use to drive loaded extensions.
namespace tavrin::host {

// One recorded call into the SDK, e.g. {"registerProviderFactory", "tavrin_custom_content_inspect"}.
struct Call {
    std::string what;
    std::string name;
    ProviderVersion version{};
};
const std::vector<Call>& calls();
void clearCalls();

// Calls the factory registered under `name`; false when there is none.
bool callFactory(const std::string& name);
// Takes the provider registered under `name` (one reference), or an empty holder.
RefPtr<HostProviderInterface> takeProvider(const std::string& name);
// Makes hostGetExtensionRegistrar return null (true) or the registrar (false).
void setRegistrarAvailable(bool available);

// A control object that keeps what it is told.
class RecordingControl : public ExtensionControl {
public:
    void log(int32_t level, const char* message) override;
    struct Line {
        int32_t level;
        std::string message;
    };
    std::vector<Line> lines;
};

}  // namespace tavrin::host
