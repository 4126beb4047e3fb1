// The image module's own processor check: its row kernels use SSSE3, and on a processor without
// it the selectors hand out portable rows instead.
#pragma once

namespace VexaMobile {

// Whether the image row selectors may hand out SSSE3 rows: the processor's answer, unless a
// ScopedImageSsse3Override is alive. Read on every selection.
bool imageCpuHasSsse3();

// What the processor itself reports (CPUID leaf 1, ECX bit 9), ignoring any override.
bool imageProcessorHasSsse3();

// Test-only seam: makes imageCpuHasSsse3() answer `available` until destroyed. Overrides nest.
// The shipped library never creates one.
class ScopedImageSsse3Override {
public:
    explicit ScopedImageSsse3Override(bool available);
    ~ScopedImageSsse3Override();
    ScopedImageSsse3Override(const ScopedImageSsse3Override&) = delete;
    ScopedImageSsse3Override& operator=(const ScopedImageSsse3Override&) = delete;

private:
    int previous_;
};

}  // namespace VexaMobile
