// Numeric helpers shared by the engine, the kernels and the classifier: the aligned zeroed
// allocator behind every tensor and scratch buffer, binary16 <-> binary32 conversion, and the
// byte-to-float normalisers of the network input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VexaMobile {

// A zero-filled block of at least `bytes` bytes whose address is a multiple of `align`, or null.
// `align` must be a power of two (1, 2, 4, ...); 0 and values with more than one bit set are
// refused. The raw allocation carries a slack of 2 * align bytes when `extra` is negative,
// otherwise max(extra, align); with a negative `extra` at least `align` zero bytes follow the
// `bytes` asked for. The raw allocation's address is stored in the 8 bytes just before the
// returned address: release the block with alignedFree only.
void* alignedCalloc(size_t bytes, size_t align, int extra);

// Releases a block from alignedCalloc (reads the raw address stored before it). Null is ignored.
void alignedFree(void* block);

// n IEEE binary16 bit patterns to binary32. Exact for every value; NaNs become quiet NaNs
// (the eight-at-a-time path keeps the payload, the one-by-one path gives 0x7FC00000).
void halfToFloat(const uint16_t* src, float* dst, size_t n);

// n binary32 values to binary16 bit patterns. The eight-at-a-time path rounds to nearest even
// (overflowing to +-infinity from 65520 on); the one-by-one path truncates and gives
// +-infinity for every finite value above 65504, the largest finite half.
void floatToHalf(const float* src, uint16_t* dst, size_t n);

// dst[i] = (src[i] - mean) * scale for i < n: one float subtraction, then one float
// multiplication, identical at every processing width.
void normalizeU8(const uint8_t* src, float* dst, size_t n, float mean, float scale);

// One row of `width` packed three-byte pixels into three planar float rows of width + 2 cells
// each (plane k starts at planes + k * (width + 2)). Plane k cell offset + x holds
// (row[3x + k] - mean) * scale; cell offset + width is set to 0, and with offset 1 cell 0 too.
void stageRgbRowPlanar(const uint8_t* row, float* planes, int width, float mean, float scale,
                       int offset);

// The one-by-one conversions of a single value (used for the tails of the arrays).
float halfToFloatOne(uint16_t half);
uint16_t floatToHalfOne(float value);

// Eight-at-a-time F16C converters over `blocks` groups of eight values (numeric_f16c.cpp).
// Only for the dispatch in numeric.cpp: call them only when hasF16c() holds.
namespace f16c {
void halfToFloatBlocks(const uint16_t* src, float* dst, size_t blocks);
void floatToHalfBlocks(const float* src, uint16_t* dst, size_t blocks);
}  // namespace f16c

}  // namespace VexaMobile
