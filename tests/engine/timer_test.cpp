/*
 * Checks a timer that reads the monotonic clock and prints its elapsed milliseconds when it is
 * destroyed. Each printing test captures stdout around an inner scope, so that the destructor has
 * run before the text is read. Other tests look at the timer's members directly or compare its
 * clock with a separate reading of CLOCK_MONOTONIC.
 */
#include "engine/timer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace VexaMobile;

namespace {

int64_t clockNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Widening the seconds first keeps the multiplication in 64 bits.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// "<name> cost:   <digits>.<six digits>ms\n", exactly one line.
bool isCostLine(const std::string& line, const std::string& name) {
    const std::string head = name + " cost:   ", tail = "ms\n";
    // The shortest value is one digit, the dot and six digits, 8 characters; this also keeps the
    // lengths subtracted below from wrapping.
    if (line.size() < head.size() + tail.size() + 8) return false;
    if (line.compare(0, head.size(), head) != 0) return false;
    if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string value = line.substr(head.size(), line.size() - head.size() - tail.size());
    const size_t dot = value.find('.');
    if (dot == std::string::npos || dot == 0 || value.size() - dot - 1 != 6) return false;
    // Only the first dot is exempt, so a second dot, a sign or an inner newline is refused.
    for (size_t i = 0; i < value.size(); ++i)
        if (i != dot && (value[i] < '0' || value[i] > '9')) return false;
    return true;
}

}  // namespace

TEST(Timer, PrintsOneCostLineOnExit) {
    testing::internal::CaptureStdout();
    { Timer timer("Warmup", true, false); }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(isCostLine(out, "Warmup")) << out;
}

// A timer whose start lies 2.5 s back prints 2500 ms plus the little time the test itself took,
// which the test measures around it: the bound holds however slow the machine is.
TEST(Timer, PrintsMilliseconds) {
    const int64_t back = 2500000000;
    const std::string head = "init cost:   ";
    const int64_t before = clockNow();
    testing::internal::CaptureStdout();
    {
        Timer timer("init", true, false);
        // Moving the start back fakes a long run without sleeping.
        timer.start -= back;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Read after the destructor, so before and after enclose the timer's whole life.
    const int64_t after = clockNow();
    ASSERT_TRUE(isCostLine(out, "init")) << out;
    const double ms = std::strtod(out.c_str() + head.size(), nullptr);
    EXPECT_GE(ms, 2500.0) << out;
    // One millisecond more for the float rounding of the value.
    EXPECT_LE(ms, static_cast<double>(back + (after - before)) / 1e6 + 1.0) << out;
}

TEST(Timer, SilentWithoutPrintOnExit) {
    testing::internal::CaptureStdout();
    {
        Timer timer("Net run", false, false);
        EXPECT_EQ(timer.start, 0);
        EXPECT_EQ(timer.minMs, FLT_MAX);
        // FLT_MIN is the smallest positive normal float, so maxMs starts just above zero.
        EXPECT_EQ(timer.maxMs, FLT_MIN);
        EXPECT_EQ(timer.sumMs, 0.0f);
        EXPECT_EQ(timer.count, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Timer, RestartCutsTheNameAndStopsPrinting) {
    const std::string longName(100, 'x');
    testing::internal::CaptureStdout();
    {
        Timer cut("init", true, false);
        cut.restart(longName);
        EXPECT_EQ(cut.name, std::string(80, 'x'));
        EXPECT_FALSE(cut.printOnExit);
        Timer kept("init", true, false);
        // An empty name keeps the current one, yet the restart still turns printing off.
        kept.restart("");
        EXPECT_EQ(kept.name, "init");
        EXPECT_FALSE(kept.printOnExit);
        EXPECT_GT(kept.start, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Timer, MonotonicNanoseconds) {
    const int64_t before = clockNow();
    const int64_t now = monotonicNanoseconds();
    const int64_t after = clockNow();
    // Equality is allowed because two readings may fall on the same clock tick.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    Timer first("a", true, false);
    Timer second("b", true, false);
    EXPECT_GE(second.start, first.start);
    // Cleared so that the destructors print nothing into the test output.
    first.printOnExit = second.printOnExit = false;
}
