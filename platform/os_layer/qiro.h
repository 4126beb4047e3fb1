// Stand-in for the OS-abstraction library: module registration, logging and its error number.
// It records every call; tests can make the next registration fail, or watch it happen.
#pragma once

#include <cstdint>

extern "C" {
int32_t qiro_so_register_group(const char* module, const void* address, int32_t a, int32_t b);
void qiro_log(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t* qiro_errno_ptr();
}

#ifdef __cplusplus
#include <string>
#include <vector>

namespace qiro::testing {

struct Registration {
    std::string module;
    const void* address;
    int32_t a, b;
};
struct LogLine {
    int32_t level;
    std::string text;
};
const std::vector<Registration>& registrations();
const std::vector<LogLine>& logLines();
void clear();
// The next registration returns -1 and sets the error number to `err`.
void failNextRegistration(int32_t err);
// The next registration calls `hook` first, so that a test can see what had happened by then.
void onNextRegistration(void (*hook)());

}  // namespace qiro::testing
#endif
