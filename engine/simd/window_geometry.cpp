/*
 * Finds where an output row passes from border columns to whole interior tiles.
 */
#include "engine/simd/window_geometry.h"

namespace VexaMobile {
namespace simd {

RowSplit splitRow(int padLeft, int padRight, int strideW, int outW, int tile) {
    RowSplit s;
    if (outW <= 0) return s;
    int left = (padLeft + strideW - 1) / strideW;
    if (left < 0) left = 0;
    if (left > outW) left = outW;
    int right = (padRight + strideW - 1) / strideW;
    if (right < 0) right = 0;
    const int span = outW - right - left;
    s.leftEnd = left;
    // padLeft = padRight = 1, strideW = 1, outW = 12, tile = 4: span is 10, so the interior is [1,
    // 9).
    s.interiorEnd = span > 0 ? left + tile * (span / tile) : left;
    return s;
}

}  // namespace simd
}  // namespace VexaMobile
