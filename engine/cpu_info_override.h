// Test-only seam: makes CpuInfo::instance() return another record for the lifetime of the
// object, so that tests can run every processor level on one machine. The shipped library
// never creates one.
#pragma once

#include "engine/cpu_info.h"

namespace VexaMobile {

class ScopedCpuOverride {
public:
    explicit ScopedCpuOverride(const CpuInfo& info);
    ~ScopedCpuOverride();
    ScopedCpuOverride(const ScopedCpuOverride&) = delete;
    ScopedCpuOverride& operator=(const ScopedCpuOverride&) = delete;

private:
    CpuInfo info_;
    const CpuInfo* previous_;
};

}  // namespace VexaMobile
