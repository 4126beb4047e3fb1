// The frame pipeline of the classifier: its checks and messages, and classification of frames
// of any size.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classifier/vexa_mobile_impl.h"
#include "engine/net.h"

using namespace VexaMobile;

namespace {

// An I420 frame with the memory behind it. Allocation goes by stride and rounds chroma rows up,
// with at least one byte per plane so that the pointers are non-null even for an empty size. frame
// points into this object's own vectors, so a copy would still refer to the original's planes.
struct Planes {
    std::vector<uint8_t> y, u, v;
    I420Frame frame;
    Planes(int w, int h, int strideY, int strideUV) {
        const int rowsUV = (h + 1) / 2;
        y.assign(size_t(std::max(strideY, 1)) * std::max(h, 1), 0);
        u.assign(size_t(std::max(strideUV, 1)) * std::max(rowsUV, 1), 0);
        v.assign(u.size(), 0);
        for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 5 + i / 97);
        for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(90 + i % 70), v[i] = uint8_t(170 - i % 50);
        frame.y = y.data();
        frame.u = u.data();
        frame.v = v.data();
        frame.width = w;
        frame.height = h;
        frame.strideY = strideY;
        frame.strideUV = strideUV;
    }
};

// The classifier with its network, built once for the tests that need it.
VexaMobileInterface& ready() {
    // Built on first use and shared by later tests, so a test that needs to initialise again
    // should create its own. The capture keeps the init line out of the test output and lets its
    // start be checked; rfind at 0 tests for a prefix.
    static std::unique_ptr<VexaMobileInterface> c = [] {
        std::unique_ptr<VexaMobileInterface> p(createVexaMobile());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(p->init(0));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("init cost:   ", 0), 0u) << out;
        return p;
    }();
    return *c;
}

// Returns what the call printed and passes its verdict out through ok. Googletest allows one
// stdout capture at a time, so none may be open when this is called.
std::string run(VexaMobileInterface& c, const I420Frame* f, float* scores, bool* ok) {
    testing::internal::CaptureStdout();
    *ok = c.runI420(f, scores);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Classifier, BeforeInitNothingRunsAndNothingIsPrinted) {
    std::unique_ptr<VexaMobileInterface> c(createVexaMobile());
    Planes p(64, 48, 64, 32);
    // No softmax score can be negative, so a -1 still in place shows that the refused call did not
    // write there.
    float scores[3] = {-1, -1, -1};
    bool ok = true;
    EXPECT_EQ(run(*c, &p.frame, scores, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(c->runBgr(p.y.data(), scores));
    EXPECT_EQ(scores[0], -1);
    EXPECT_EQ(c->version(), "Unknown version(only for test)");
}

// The messages are compared whole, so a frame that fails two checks must print only the first
// one's text; the row with both a short stride and a null luma plane pins that order.
TEST(Classifier, FrameChecksAndTheirMessages) {
    VexaMobileInterface& c = ready();
    const std::string stride = "stride should be larger than input w, pls check\n";
    const std::string invalid = "input is invalid or initialization failed, pls check\n";
    const std::string resize = "resize failed, pls check\n";
    struct Case {
        const char* what;
        int w, h, strideY, strideUV;
        int nullPlane;  // 0 none, 1 y, 2 u, 3 v
        std::string message;
    } cases[] = {
        {"luma stride one short", 64, 48, 63, 32, 0, stride},
        {"stride checks come before the plane checks", 64, 48, 63, 32, 1, stride},
        {"chroma stride short", 64, 48, 64, 31, 0, stride},
        {"null luma", 64, 48, 64, 32, 1, invalid},
        {"null first chroma", 64, 48, 64, 32, 2, invalid},
        {"null second chroma", 64, 48, 64, 32, 3, invalid},
        {"width 0", 0, 48, 0, 0, 0, resize},
        {"height 0", 64, 0, 64, 32, 0, resize},
        {"negative height", 64, -2, 64, 32, 0, resize},
        {"negative width", -64, 48, 0, 0, 0, resize},
        // 641 / 2 is 320, so the stride check passes; chroma rows of 321 samples do not fit
        // a stride of 320, which the scaler refuses rather than read past the planes.
        {"odd width, truncated chroma stride", 641, 48, 641, 320, 0, resize},
    };
    for (const Case& k : cases) {
        // The planes are allocated with sizes of at least 1 and the real case values are written
        // into the frame afterwards. Zero and negative sizes thus arrive with non-null pointers
        // and are refused for their size, not for a missing plane.
        Planes p(std::max(k.w, 1), std::max(k.h, 1), std::max(k.strideY, 1), std::max(k.strideUV, 1));
        p.frame.width = k.w;
        p.frame.height = k.h;
        p.frame.strideY = k.strideY;
        p.frame.strideUV = k.strideUV;
        if (k.nullPlane == 1) p.frame.y = nullptr;
        if (k.nullPlane == 2) p.frame.u = nullptr;
        if (k.nullPlane == 3) p.frame.v = nullptr;
        float scores[3] = {-1, -1, -1};
        bool ok = true;
        EXPECT_EQ(run(c, &p.frame, scores, &ok), k.message) << k.what;
        EXPECT_FALSE(ok) << k.what;
        EXPECT_EQ(scores[0], -1) << k.what;
    }
}

TEST(Classifier, FramesOfAnySizeGiveSoftmaxScores) {
    VexaMobileInterface& c = ready();
    for (auto [w, h] : std::vector<std::pair<int, int>>{{640, 480}, {641, 361}, {224, 224}, {112, 300}, {1, 1}}) {
        // The chroma stride rounds up: width 641 gives 321, which fits, unlike the 320 of the
        // truncated case above.
        Planes p(w, h, w, (w + 1) / 2);
        float scores[3] = {-1, -1, -1};
        bool ok = false;
        const std::string out = run(c, &p.frame, scores, &ok);
        EXPECT_TRUE(ok) << w << "x" << h << ": " << out;
        EXPECT_NEAR(scores[0] + scores[1] + scores[2], 1.0f, 1e-5f);
        for (float s : scores) EXPECT_TRUE(s >= 0 && s <= 1) << s;
    }
}

TEST(Classifier, ScoresDependOnTheFrame) {
    VexaMobileInterface& c = ready();
    Planes a(320, 240, 320, 160), b(320, 240, 320, 160);
    // Inverts luma in place, so b.frame still points at it; chroma stays equal in both frames.
    for (auto& v : b.y) v = uint8_t(255 - v);
    float sa[3], sb[3];
    bool ok;
    run(c, &a.frame, sa, &ok);
    ASSERT_TRUE(ok);
    run(c, &b.frame, sb, &ok);
    ASSERT_TRUE(ok);
    // Two differences are enough: the scores sum to 1, so a change in the third also shows in the
    // first two.
    EXPECT_GT(std::abs(sa[0] - sb[0]) + std::abs(sa[1] - sb[1]), 1e-3);
}

TEST(Classifier, SecondInitReplacesTheNetwork) {
    // network() is reached through the implementation type, hence the cast.
    std::unique_ptr<VexaMobileImpl> c(static_cast<VexaMobileImpl*>(createVexaMobile()));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(c->init(0));
    Net* first = c->network();
    ASSERT_TRUE(c->init(0));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(c->network(), nullptr);
    // Only the addresses are compared, because first must not be dereferenced once the second init
    // has replaced it.
    EXPECT_NE(c->network(), first);  // the first network was destroyed (the leak checker sees it)
}
