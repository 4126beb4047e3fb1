// The sliding-window geometry that the convolution, depthwise, grouped and pooling kernels have
// in common: the window fields of a layer, the split of an output row into border columns and
// interior tiles, the clipping of a window to the input and the rule of shifted blocks.
//
// Plain structs, one ordinary baseline function (splitRow) and static inline helpers (internal
// linkage), so that an instruction-set file may use them without sharing a copy with baseline
// code.
#pragma once

namespace VexaMobile {
namespace simd {

// The window fields of core::Conv and core::Pooling (dilations are at least 1).
struct WindowGeometry {
    int kernelW = 1, kernelH = 1;
    int strideW = 1, strideH = 1;
    int padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int dilationW = 1, dilationH = 1;
};

// The split of an output row: columns [0, leftEnd) and [interiorEnd, outW) are computed one at a
// time with full clipping, [leftEnd, interiorEnd) in whole tiles whose windows lie inside the
// input horizontally.
struct RowSplit {
    int leftEnd = 0;      // first column after the left border
    int interiorEnd = 0;  // first column after the interior tiles (>= leftEnd)
};

// The split of an output row for an interior tile of `tile` columns. The left border is
// ceil(padLeft / strideW) columns, clamped to [0, outW] (a left pad wider than the row makes every
// column a border column); the right border ceil(padRight / strideW) columns, at least 0; the
// interior is the largest whole number of tiles in between, so it never reaches past outW.
RowSplit splitRow(int padLeft, int padRight, int strideW, int outW, int tile);

// Blocks of B channels (or columns, or rows) walk off = 0, B, 2B, ... while off < C; a block that
// would end past C starts at C - B instead (recomputing the overlap), except the first, which is
// never moved.
static inline int blockStart(int off, int B, int C) {
    return (off + B > C && off > 0) ? C - B : off;
}

// The kernel taps [b, e) whose input coordinate origin + tap * dilation lies in [0, size), by
// truncating divisions as in the clipping of every direct kernel; an empty range has e <= b.
static inline void tapRange(int origin, int kernel, int dilation, int size, int& b, int& e) {
    b = (dilation - origin - 1) / dilation;
    if (b < 0) b = 0;
    e = (size - 1 + dilation - origin) / dilation;
    if (e > kernel) e = kernel;
}

}  // namespace simd
}  // namespace VexaMobile
