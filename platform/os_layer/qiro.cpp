/*
 * Records module registrations and formatted log lines in one shared state, and lets a test steer
 * the next registration through a one-shot failure or hook. Emptying the two lists leaves a
 * pending failure, a pending hook and the error number as they were.
 */
#include "platform/os_layer/qiro.h"

#include <cstdarg>
#include <cstdio>

namespace qiro::testing {

namespace {
struct State {
    std::vector<Registration> registrations;
    std::vector<LogLine> lines;
    bool failNext = false;
    int32_t failErr = 0;
    int32_t err = 0;
    void (*hook)() = nullptr;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

const std::vector<Registration>& registrations() { return state().registrations; }
const std::vector<LogLine>& logLines() { return state().lines; }
void clear() {
    state().registrations.clear();
    state().lines.clear();
}
void failNextRegistration(int32_t err) {
    state().failNext = true;
    state().failErr = err;
}
void onNextRegistration(void (*hook)()) { state().hook = hook; }

}  // namespace qiro::testing

using namespace qiro::testing;

extern "C" int32_t qiro_so_register_group(const char* module, const void* address, int32_t a, int32_t b) {
    if (void (*hook)() = state().hook) {
        // Cleared before the call, so the hook fires once and may itself register or set another
        // hook.
        state().hook = nullptr;
        hook();
    }
    // The hook has already run and does not see this entry, while a registration that is made to
    // fail still leaves one.
    state().registrations.push_back({module ? module : "", address, a, b});
    if (state().failNext) {
        state().failNext = false;
        state().err = state().failErr;
        return -1;
    }
    return 0;
}

extern "C" void qiro_log(int32_t level, const char* format, ...) {
    // Text beyond 511 characters is cut off.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    state().lines.push_back({level, buf});
}

extern "C" int32_t* qiro_errno_ptr() { return &state().err; }
