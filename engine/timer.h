// Scoped wall-clock timer on the monotonic clock: prints "<name> cost:   <ms>ms" when it goes
// out of scope, if asked to.
#pragma once

#include <cstdint>
#include <string>

namespace VexaMobile {

// Current time of the monotonic counter, in nanoseconds.
int64_t monotonicNanoseconds();

class Timer {
public:
    Timer(std::string name, bool printOnExit, bool statsMode);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // A non-empty name replaces the timer's name (cut to 80 characters); the timer stops
    // printing and starts counting from now.
    void restart(std::string name);

    std::string name;
    int64_t start = 0;  // nanoseconds
    bool printOnExit = false;
    bool statsMode = false;
    float minMs;
    float maxMs;
    float sumMs = 0.0f;
    int32_t count = 0;
};

}  // namespace VexaMobile
