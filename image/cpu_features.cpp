/*
 * Decides whether SSSE3 rows may be used: a live override answers first, otherwise a CPUID result
 * that is cached in a function-local static on the first query.
 */
#include "image/cpu_features.h"

#include <cpuid.h>

namespace VexaMobile {

namespace {

// -1: no override; 0 or 1: the forced answer.
int gSsse3Override = -1;

bool querySsse3() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_SSSE3) != 0;
}

}  // namespace

bool imageProcessorHasSsse3() {
    static const bool has = querySsse3();
    return has;
}

bool imageCpuHasSsse3() {
    if (gSsse3Override >= 0) return gSsse3Override != 0;
    return imageProcessorHasSsse3();
}

ScopedImageSsse3Override::ScopedImageSsse3Override(bool available) : previous_(gSsse3Override) {
    gSsse3Override = available ? 1 : 0;
}

// Nested overrides must end in reverse order, since each one restores the value it found.
ScopedImageSsse3Override::~ScopedImageSsse3Override() { gSsse3Override = previous_; }

}  // namespace VexaMobile
