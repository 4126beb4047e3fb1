// Stand-in host: loads the extension library the way the host SDK does, takes its provider,
// asks it for "content_inspect" and hands it every frame of a YUV4MPEG2 stream (or of a
// built-in synthetic clip), printing the three scores of each frame and the call times.
//
//   content-inspect-host [--library PATH] [INPUT.y4m | -]
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_sdk/tavrin_rtc_sdk.h"
#include "tools/y4m_reader.h"

namespace {

// Key for both the factory call and the provider lookup in main; it has to match the name the
// library registers under.
const char kProviderName[] = "tavrin_custom_content_inspect";

// Looks for the library beside the executable; when the link cannot be read, the bare name leaves
// the search to dlopen.
std::string defaultLibrary() {
    char exe[4096];
    // readlink writes no terminator, so one byte is held back for the zero stored below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "libcontent_inspect.so";
    exe[n] = 0;
    std::string dir(exe);
    // The slash is kept for the name appended next. Without any slash, npos + 1 wraps to 0 and the
    // whole string is erased.
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "libcontent_inspect.so";
}

// A few 640x480 frames of moving gradients and a drifting disc.
struct BuiltinClip {
    // Both sides are even, so the halved chroma sizes in frame() equal the rounded-up strides that
    // main passes on.
    static constexpr int kWidth = 640, kHeight = 480, kFrames = 8;
    int next = 0;
    bool frame(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
        if (next == kFrames) return false;
        const int t = next++;
        const int cw = kWidth / 2, ch = kHeight / 2;
        y.resize(size_t(kWidth) * kHeight);
        u.resize(size_t(cw) * ch);
        v.resize(size_t(cw) * ch);
        // By the last frame, t = 7, the centre reaches (470, 335), so the disc of radius 90 stays
        // inside the picture throughout.
        const double cx = 120 + 50.0 * t, cy = 160 + 25.0 * t;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) {
                const bool disc = std::hypot(c - cx, r - cy) < 90;
                // The operators run left to right: the remainder 0..255 becomes 0..191 and then
                // 16..207. The disc darkens from 235 to 165 over the clip.
                y[size_t(r) * kWidth + c] = uint8_t(disc ? 235 - 10 * t : (c + r + 24 * t) % 256 * 3 / 4 + 16);
            }
        for (int r = 0; r < ch; ++r)
            for (int c = 0; c < cw; ++c) {
                u[size_t(r) * cw + c] = uint8_t(128 + 100 * std::sin(0.02 * c + 0.4 * t));
                v[size_t(r) * cw + c] = uint8_t(128 + 100 * std::cos(0.015 * r - 0.3 * t));
            }
        return true;
    }
};

// Nearest-rank percentile, sorting its own copy so the caller's order survives. For 8 values, p =
// 0.5 gives ceil(4) - 1 = index 3, the lower of the two middle values, and p = 0.95 gives
// ceil(7.6) - 1 = index 7, the largest.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    std::string library = defaultLibrary();
    const char* input = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--library") && i + 1 < argc) {
            library = argv[++i];
        } else if (!std::strcmp(argv[i], "--help")) {
            std::printf("usage: %s [--library PATH] [INPUT.y4m | -]\n", argv[0]);
            return 0;
        } else if (!input) {
            input = argv[i];
        } else {
            std::fprintf(stderr, "error: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }

    std::FILE* in = nullptr;
    inspect_host::Y4mReader reader;
    if (input) {
        in = std::strcmp(input, "-") == 0 ? stdin : std::fopen(input, "rb");
        if (!in) {
            std::fprintf(stderr, "error: cannot open %s: %s\n", input, std::strerror(errno));
            return 2;
        }
        // The header is checked before the library is loaded, so an unsupported stream ends the
        // run without executing library code.
        if (!reader.open(in)) {
            std::fprintf(stderr, "error: %s: %s\n", input, reader.error().c_str());
            return 2;
        }
    }

    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a timed call. The
    // handle stays open until the process ends, because the provider and extension run code from
    // the library.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "error: cannot load %s: %s\n", library.c_str(), dlerror());
        return 2;
    }
    // Has to follow dlopen, since the library registers the factory, and precede takeProvider,
    // since the factory registers the provider.
    if (!tavrin::host::callFactory(kProviderName)) {
        std::fprintf(stderr, "error: %s registered no provider factory\n", library.c_str());
        return 2;
    }
    // Exit status 1 means that a frame could not be read or inspected; setup errors return 2
    // directly.
    int status = 0;
    {
        tavrin::RefPtr<tavrin::HostProviderInterface> provider = tavrin::host::takeProvider(kProviderName);
        if (!provider) {
            std::fprintf(stderr, "error: the factory registered no provider\n");
            return 2;
        }
        tavrin::host::RecordingControl control;
        provider->setExtensionControl(&control);
        // Prints what was recorded while the control was being attached; lines that arrive later
        // are not printed.
        for (const auto& line : control.lines) std::printf("[provider, level %d] %s\n", line.level, line.message.c_str());
        tavrin::RefPtr<tavrin::HostExtensionInterface> extension(provider->createExtension("content_inspect"));
        if (!extension) {
            std::fprintf(stderr, "error: the provider made no \"content_inspect\" extension\n");
            return 2;
        }
        if (!extension->init()) {
            std::fprintf(stderr, "error: the extension failed to initialise\n");
            return 2;
        }

        BuiltinClip clip;
        std::vector<uint8_t> y, u, v;
        std::vector<double> times;
        int frames = 0, failures = 0;
        for (;;) {
            int width, height;
            if (input) {
                const int got = reader.next(y, u, v);
                if (got == 0) break;
                // A bad frame ends the loop, but the results before it stand and the summary is
                // still printed.
                if (got < 0) {
                    std::fflush(stdout);  // the frames before it come first in a joined log
                    std::fprintf(stderr, "error: frame %d: %s\n", frames, reader.error().c_str());
                    status = 1;
                    break;
                }
                width = reader.width();
                height = reader.height();
            } else {
                if (!clip.frame(y, u, v)) break;
                width = BuiltinClip::kWidth;
                height = BuiltinClip::kHeight;
            }
            tavrin::HostFrame frame{};
            frame.width = width;
            frame.height = height;
            frame.yStride = width;
            // Rounds up as the reader's chromaWidth() does: a width of 5 gives 3. The planes are
            // packed, so stride equals width.
            frame.uStride = frame.vStride = (width + 1) / 2;
            // The frame only borrows these buffers, which the next pass overwrites and may resize,
            // so the pointers hold for this iteration alone.
            frame.y = y.data();
            frame.u = u.data();
            frame.v = v.data();
            // Cleared for each frame, so a call that fails without writing scores does not show
            // those of the previous frame.
            float scores[3] = {0, 0, 0};
            // Only the inspection call lies between the two clock readings; reading the stream and
            // printing stay out of the times.
            const auto start = std::chrono::steady_clock::now();
            const bool ok = extension->inspectFrame(&frame, scores);
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            // Nine significant digits are enough to recover a float exactly, so outputs of two
            // runs can be compared as text.
            std::printf("frame %d: %s %.9g %.9g %.9g\n", frames, ok ? "true" : "false", scores[0], scores[1], scores[2]);
            ++frames;
            // A failed call is counted and its time kept, and the loop goes on to the next frame.
            if (!ok) ++failures;
        }
        std::printf("frames: %d, failures: %d, median: %.3f ms, p95: %.3f ms\n", frames, failures,
                    percentile(times, 0.5), percentile(times, 0.95));
        if (failures) status = 1;
    }
    // Null when the built-in clip was used; stdin was not opened here and is left alone.
    if (in && in != stdin) std::fclose(in);
    return status;
}
