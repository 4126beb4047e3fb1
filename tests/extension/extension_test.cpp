// The extension as the host sees it: the real shared library, loaded with dlopen, driven
// through the host SDK stand-in.
#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_sdk/tavrin_rtc_sdk.h"
#include "platform/os_layer/qiro.h"

#ifndef CI_EXTENSION_LIBRARY
#error "CI_EXTENSION_LIBRARY must name the extension library"
#endif

namespace {

const char kProvider[] = "tavrin_custom_content_inspect";

// Loads the library once per process (its registrations happen at load, as on the host).
struct Loaded {
    void* handle = nullptr;
    std::vector<tavrin::host::Call> callsAtLoad;
    std::vector<qiro::testing::Registration> registrations;
    std::vector<qiro::testing::LogLine> osLog;
};

// How many calls the host had had when the library registered with the OS layer (-1: it never did).
int hostCallsAtOsRegistration = -1;

const Loaded& loaded() {
    static Loaded l = [] {
        Loaded r;
        tavrin::host::clearCalls();
        qiro::testing::clear();
        qiro::testing::failNextRegistration(42);
        qiro::testing::onNextRegistration([] { hostCallsAtOsRegistration = int(tavrin::host::calls().size()); });
        r.handle = dlopen(CI_EXTENSION_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        r.callsAtLoad = tavrin::host::calls();
        r.registrations = qiro::testing::registrations();
        r.osLog = qiro::testing::logLines();
        return r;
    }();
    return l;
}

tavrin::RefPtr<tavrin::HostProviderInterface> newProvider() {
    EXPECT_NE(loaded().handle, nullptr) << dlerror();
    EXPECT_TRUE(tavrin::host::callFactory(kProvider));
    return tavrin::host::takeProvider(kProvider);
}

struct Frame {
    int width, height;
    std::vector<uint8_t> y, u, v;
    tavrin::HostFrame host{};
    Frame(int w, int h) : width(w), height(h) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        y.resize(size_t(w) * h);
        u.resize(size_t(cw) * ch);
        v.resize(size_t(cw) * ch);
        for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t((i * 7 + i / w) % 251);
        for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(60 + i % 120), v[i] = uint8_t(200 - i % 90);
        host.width = w;
        host.height = h;
        host.y = y.data();
        host.u = u.data();
        host.v = v.data();
    }
};

}  // namespace

TEST(ExtensionLoad, RegistersWithTheOsLayerThenTheHost) {
    const Loaded& l = loaded();
    ASSERT_NE(l.handle, nullptr);
    ASSERT_EQ(l.registrations.size(), 1u);
    EXPECT_EQ(l.registrations[0].module, "TavrinContentInspectExtension");
    // The address handed over is the registering function's own, inside this library.
    Dl_info where{};
    ASSERT_NE(dladdr(l.registrations[0].address, &where), 0);
    link_map* library = nullptr;
    ASSERT_EQ(dlinfo(l.handle, RTLD_DI_LINKMAP, &library), 0);
    EXPECT_STREQ(where.dli_fname, library->l_name);
    EXPECT_EQ(l.registrations[0].a, 0);
    EXPECT_EQ(l.registrations[0].b, 1);
    // The failed registration is logged once with the OS layer's error number.
    ASSERT_EQ(l.osLog.size(), 1u);
    EXPECT_EQ(l.osLog[0].level, 4);
    EXPECT_EQ(l.osLog[0].text, "so lib TavrinContentInspectExtension register failed, err 42.");
    // The OS layer comes first: the host has not yet been given the provider factory.
    EXPECT_EQ(hostCallsAtOsRegistration, 0);
    ASSERT_EQ(l.callsAtLoad.size(), 1u);
    EXPECT_EQ(l.callsAtLoad[0].what, "registerProviderFactory");
    EXPECT_EQ(l.callsAtLoad[0].name, kProvider);
    // Nothing is exported by name.
    EXPECT_EQ(dlsym(l.handle, "createContentInspectProvider"), nullptr);
    EXPECT_EQ(dlsym(l.handle, "_ZN10tavrin_ext28createContentInspectProviderEv"), nullptr);
}

TEST(ExtensionProvider, FactoryDeclaresVersionThenRegisters) {
    loaded();
    tavrin::host::clearCalls();
    auto provider = newProvider();
    ASSERT_TRUE(provider);
    const auto& calls = tavrin::host::calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "getExtensionRegistrar");
    EXPECT_EQ(calls[1].what, "declareProviderVersion");
    EXPECT_EQ(calls[1].name, kProvider);
    EXPECT_EQ(calls[1].version.major, 999);
    EXPECT_EQ(calls[1].version.minor, 0);
    EXPECT_EQ(calls[1].version.patch, 0);
    EXPECT_EQ(calls[2].what, "registerProvider");
    EXPECT_EQ(calls[2].name, kProvider);
    // The host holds the only reference.
    EXPECT_TRUE(provider->hasOneRef());
}

TEST(ExtensionProvider, WithoutRegistrarOnlyTheVersionIsDeclared) {
    loaded();
    tavrin::host::clearCalls();
    tavrin::host::setRegistrarAvailable(false);
    EXPECT_TRUE(tavrin::host::callFactory(kProvider));
    tavrin::host::setRegistrarAvailable(true);
    const auto& calls = tavrin::host::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].what, "declareProviderVersion");
    EXPECT_FALSE(tavrin::host::takeProvider(kProvider));
}

TEST(ExtensionProvider, ControlObjectAndStubs) {
    auto provider = newProvider();
    tavrin::host::RecordingControl control;
    provider->setExtensionControl(nullptr);
    EXPECT_TRUE(control.lines.empty());
    provider->setExtensionControl(&control);
    ASSERT_EQ(control.lines.size(), 1u);
    EXPECT_EQ(control.lines[0].level, 1);
    EXPECT_EQ(control.lines[0].message, "Valid Extension Control Received by TavrinContentInspectProvider");
    int32_t out = 7;
    provider->zeroQuery(nullptr, &out);
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(provider->emptyRefA());
    EXPECT_FALSE(provider->emptyRefB());
    EXPECT_FALSE(provider->emptyRefC());
    EXPECT_FALSE(provider->emptyRefD());
}

TEST(ExtensionProvider, OnlyTheExactNameMakesAnExtension) {
    auto provider = newProvider();
    for (const char* name : {"Content_inspect", "content_inspectx", "content_inspec", "", "content"})
        EXPECT_EQ(provider->createExtension(name), nullptr) << name;
    EXPECT_EQ(provider->createExtension(nullptr), nullptr);
    tavrin::HostExtensionInterface* ext = provider->createExtension("content_inspect");
    ASSERT_NE(ext, nullptr);
    EXPECT_FALSE(ext->hasOneRef());
    ext->addRef();
    EXPECT_TRUE(ext->hasOneRef());
    ext->addRef();
    EXPECT_EQ(ext->release(), 1);
    EXPECT_EQ(ext->release(), 0);  // deleted

    // A release below zero reports 1 and keeps the object (the sanitizer run would see a
    // deletion through the later calls).
    ext = provider->createExtension("content_inspect");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->release(), 1);  // count -1
    ext->addRef();
    ext->addRef();
    EXPECT_TRUE(ext->hasOneRef());
    EXPECT_EQ(ext->release(), 0);  // deleted
}

TEST(ExtensionFrames, FramesBeforeInitAreRefused) {
    auto provider = newProvider();
    tavrin::RefPtr<tavrin::HostExtensionInterface> ext(provider->createExtension("content_inspect"));
    Frame f(64, 48);
    float scores[3] = {-1, -1, -1};
    EXPECT_FALSE(ext->inspectFrame(&f.host, scores));
    EXPECT_EQ(scores[0], -1);
}

TEST(ExtensionFrames, ClassifiesFramesOfManySizes) {
    auto provider = newProvider();
    tavrin::RefPtr<tavrin::HostExtensionInterface> ext(provider->createExtension("content_inspect"));
    ASSERT_TRUE(ext->init());
    // Odd widths read (width + 1) / 2 chroma samples per row, inside the frame's planes.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{640, 480}, {641, 481}, {224, 224}, {2, 2}, {1280, 720}}) {
        Frame f(w, h);
        float scores[3] = {-1, -1, -1};
        ASSERT_TRUE(ext->inspectFrame(&f.host, scores)) << w << "x" << h;
        EXPECT_NEAR(scores[0] + scores[1] + scores[2], 1.0, 1e-5);
        for (float s : scores) {
            EXPECT_GE(s, 0.0f);
            EXPECT_LE(s, 1.0f);
        }
    }
}

TEST(ExtensionFrames, BadFramesFailCleanly) {
    auto provider = newProvider();
    tavrin::RefPtr<tavrin::HostExtensionInterface> ext(provider->createExtension("content_inspect"));
    ASSERT_TRUE(ext->init());
    const std::string resize = "resize failed, pls check\n";
    const std::string invalid = "input is invalid or initialization failed, pls check\n";
    struct Case {
        const char* what;
        int w, h;
        bool nullY, nullU;
        std::string message;
    };
    for (const Case& c : {Case{"zero width", 0, 16, false, false, resize},
                          Case{"zero height", 16, 0, false, false, resize},
                          Case{"negative width", -16, 16, false, false, resize},
                          Case{"negative height", 16, -16, false, false, resize},
                          // The chroma stride of the widest width still passes the stride
                          // check; the scaler refuses the width before it reads a plane.
                          Case{"widest width", INT32_MAX, 16, false, false, resize},
                          Case{"null luma", 16, 16, true, false, invalid},
                          Case{"null chroma", 16, 16, false, true, invalid}}) {
        Frame f(16, 16);
        f.host.width = c.w;
        f.host.height = c.h;
        if (c.nullY) f.host.y = nullptr;
        if (c.nullU) f.host.u = nullptr;
        float scores[3] = {-1, -1, -1};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ext->inspectFrame(&f.host, scores)) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.what;
        EXPECT_EQ(scores[0], -1) << c.what;
    }
    EXPECT_FALSE(ext->inspectFrame(nullptr, nullptr));
}

TEST(ExtensionFrames, SecondInitReplacesTheClassifier) {
    auto provider = newProvider();
    tavrin::RefPtr<tavrin::HostExtensionInterface> ext(provider->createExtension("content_inspect"));
    ASSERT_TRUE(ext->init());
    ASSERT_TRUE(ext->init());  // the first classifier is deleted (the leak checker sees it)
    Frame f(320, 180);
    float a[3], b[3];
    ASSERT_TRUE(ext->inspectFrame(&f.host, a));
    ASSERT_TRUE(ext->inspectFrame(&f.host, b));
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);  // the same frame gives the same scores
}

// Runs under the leak checker in CI: every lifetime releases everything it made.
TEST(ExtensionFrames, ManyLifetimesLeaveNothingBehind) {
    Frame f(96, 64);
    for (int i = 0; i < 8; ++i) {
        auto provider = newProvider();
        tavrin::RefPtr<tavrin::HostExtensionInterface> ext(provider->createExtension("content_inspect"));
        ASSERT_TRUE(ext->init());
        float scores[3];
        ASSERT_TRUE(ext->inspectFrame(&f.host, scores));
    }
}
