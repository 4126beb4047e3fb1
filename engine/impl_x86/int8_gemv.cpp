#include "engine/impl_x86/int8_gemv.h"

#include <cmath>
#include <limits>

namespace VexaMobile {
namespace x86 {

void quantizeMultiplier(float real, int32_t* multiplier, int32_t* shift) {
    if (real == 0.0f || std::isnan(real)) {
        *multiplier = 0;
        *shift = 0;
        return;
    }
    if (std::isinf(real)) {
        *multiplier = real > 0.0f ? (1 << 30) : -(1 << 30);
        *shift = 32;
        return;
    }
    int e = 0;
    const double f = static_cast<double>(static_cast<float>(std::frexp(static_cast<double>(real), &e)));
    int64_t q = static_cast<int64_t>(std::round(f * 2147483648.0));
    if (q == (int64_t(1) << 31)) {
        q = int64_t(1) << 30;
        ++e;
    }
    *multiplier = static_cast<int32_t>(q);
    *shift = e;
}

int32_t addWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int8_t requantize(int32_t acc, int32_t multiplier, int32_t shift) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    // Left shift, saturated to 32 bits (a shift of 32 or more saturates every non-zero sum).
    int64_t x = acc;
    if (shift > 0 && acc != 0) {
        x = shift >= 32 ? (acc > 0 ? kMax : kMin) : x * (int64_t(1) << shift);
        x = x > kMax ? kMax : (x < kMin ? kMin : x);
    }
    // High multiply with rounding: (x * m + nudge) / 2^31, truncating toward zero.
    int64_t r;
    if (x == kMin && multiplier == kMin) {
        r = kMax;
    } else {
        const int64_t p = x * multiplier;
        const int64_t nudge = p >= 0 ? (int64_t(1) << 30) : 1 - (int64_t(1) << 30);
        r = (p + nudge) / (int64_t(1) << 31);
    }
    // Rounding right shift, in 64 bits so that any shift is defined; past 62 every 32-bit value
    // already rounds to 0.
    if (shift < 0) {
        const int64_t d = -static_cast<int64_t>(shift) > 62 ? 62 : -static_cast<int64_t>(shift);
        const int64_t mask = (int64_t(1) << d) - 1;
        const int64_t rem = r & mask;
        const int64_t threshold = (mask >> 1) + (r < 0 ? 1 : 0);
        r = (r >> d) + (rem > threshold ? 1 : 0);
    }
    return static_cast<int8_t>(r > 127 ? 127 : (r < -127 ? -127 : r));
}

}  // namespace x86
}  // namespace VexaMobile
