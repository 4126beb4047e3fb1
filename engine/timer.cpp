#include "engine/timer.h"

namespace VexaMobile {
int64_t monotonicNanoseconds() { return 0; }
Timer::Timer(std::string n, bool p, bool s) : name(std::move(n)), printOnExit(p), statsMode(s) {}
Timer::~Timer() {}
void Timer::restart(std::string) {}
}  // namespace VexaMobile
