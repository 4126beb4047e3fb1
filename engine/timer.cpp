#include "engine/timer.h"

#include <cfloat>
#include <cstdio>
#include <ctime>
#include <utility>

namespace VexaMobile {

namespace {

// The platform's monotonic high-resolution counter and its frequency in ticks per second.
// Here the counter is CLOCK_MONOTONIC in nanoseconds, so the frequency is 10^9.
int64_t queryCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t queryFrequency() { return 1000000000; }

}  // namespace

int64_t monotonicNanoseconds() {
    const int64_t counter = queryCounter();
    const int64_t frequency = queryFrequency();
    // Split the counter so that the product stays inside 64 bits for any frequency.
    return (counter / frequency) * 1000000000 + ((counter % frequency) * 1000000000) / frequency;
}

Timer::Timer(std::string timerName, bool printOnExitFlag, bool statsModeFlag)
    : name(std::move(timerName)),
      start(printOnExitFlag ? monotonicNanoseconds() : 0),
      printOnExit(printOnExitFlag),
      statsMode(statsModeFlag),
      minMs(FLT_MAX),
      maxMs(FLT_MIN) {}

void Timer::restart(std::string newName) {
    if (!newName.empty()) name = newName.substr(0, 80);
    printOnExit = false;
    start = monotonicNanoseconds();
}

Timer::~Timer() {
    if (statsMode) {
        const float avg = count > 0 ? sumMs / static_cast<float>(count) : 0.0f;
        std::printf("%s --min cost: %fms max cost: %fms avg_cost: %fms\n", name.c_str(),
                    static_cast<double>(minMs), static_cast<double>(maxMs),
                    static_cast<double>(avg));
    } else if (printOnExit) {
        const int64_t elapsed = monotonicNanoseconds() - start;
        const float ms = static_cast<float>(elapsed) / 1000000.0f;
        std::printf("%s cost:   %fms\n", name.c_str(), static_cast<double>(ms));
    }
}

}  // namespace VexaMobile
