// Layout conversion of a tensor's float and int8 buffers: one implementation over the element
// type, driven by the layout table.
#include <algorithm>
#include <cstddef>

#include "engine/numeric.h"
#include "engine/tensor.h"

namespace VexaMobile {

// Indexed directly by layout id, so the row order is bound to the constants in tensor.h. The
// entries of 27 and 28 look plain because convertSlot sets their family or block by id.
const TensorLayoutEntry TensorLayoutTable[LayoutCount] = {
    {1, 1, false, false},   // 0  LayoutNhwc
    {1, 1, false, true},    // 1  LayoutNchw
    {32, 1, false, false},  // 2  LayoutBlock32
    {24, 1, false, false},  // 3  LayoutBlock24
    {16, 1, false, false},  // 4  LayoutBlock16
    {8, 1, false, false},   // 5  LayoutBlock8
    {4, 1, false, false},   // 6  LayoutBlock4
    {2, 1, false, false},   // 7
    {1, 1, false, false},   // 8
    {16, 2, false, false},  // 9
    {8, 2, false, false},   // 10
    {4, 4, false, false},   // 11
    {8, 4, false, false},   // 12
    {16, 4, false, false},  // 13
    {24, 1, true, false},   // 14
    {16, 1, true, false},   // 15 LayoutPlanarBlock16
    {12, 1, true, false},   // 16
    {8, 1, true, false},    // 17
    {4, 1, true, false},    // 18
    {2, 1, true, false},    // 19
    {1, 1, true, false},    // 20 LayoutPlanarBlock1
    {8, 2, true, false},    // 21
    {8, 4, true, false},    // 22
    {16, 4, true, false},   // 23
    {4, 1, false, true},    // 24
    {8, 1, false, true},    // 25
    {1, 1, false, false},   // 26
    {1, 1, false, false},   // 27 LayoutPlanarOneBlock
    {1, 1, false, false},   // 28 LayoutOneBlock (block = row count)
};

namespace {

// Selects the index formula in resultIndex. Planar27 has no table flag; it is chosen by id, and
// only for a LayoutNchw source.
enum class Family { Plain, FlagA, FlagB, Planar27 };

// What one conversion produces: rows cut into blocks, columns into chunks.
struct Plan {
    Family family;
    int64_t rows;     // R
    int64_t columns;  // C' (with the zero columns of roundTo4)
    // The copy loop stops here, so columns added by rounding keep the zeros of the allocation.
    int64_t sourceColumns;
    int64_t block;    // B
    int64_t sub;      // S
    int64_t blocks;
    int64_t h, w;
};

inline float subtractRow(float value, float sub) { return value - sub; }
// Going through uint8_t makes the difference wrap: -128 - 1 gives 127.
inline int8_t subtractRow(int8_t value, int8_t sub) {
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(value) -
                                                    static_cast<uint8_t>(sub)));
}

// Position of (block b, row in block j, kernel position y, x, column k) in the result.
inline int64_t resultIndex(const Plan& p, int64_t b, int64_t j, int64_t y, int64_t x, int64_t k) {
    const int64_t B = p.block, C = p.columns;
    switch (p.family) {
        case Family::FlagB:
            // B = 4, C = 3, h = w = 1: block 1, column 2, row 3 lands at (1*3 + 2)*4 + 3 = 23, the
            // last of 24 elements. With B = 1 this is plain LayoutNchw order.
            return (((b * C + k) * p.h + y) * p.w + x) * B + j;
        case Family::Planar27:
            // The block size is 1 here, so b is the row itself and j stays 0.
            return ((y * C + k) * p.w + x) * p.rows + b;
        case Family::FlagA: {
            const int64_t q = k / p.sub, t = k % p.sub;
            // The last chunk may be narrower than sub, and its rows are then packed at that
            // smaller width.
            const int64_t width = std::min(p.sub, C - q * p.sub);
            // A chunk covers all x of one kernel row before the next chunk starts, hence the
            // factor p.w in the chunk offset.
            return (b * p.h + y) * C * p.w * B + q * p.sub * p.w * B + (x * B + j) * width + t;
        }
        case Family::Plain:
        default: {
            const int64_t q = k / p.sub, t = k % p.sub;
            const int64_t width = std::min(p.sub, C - q * p.sub);
            // B = 8, C = 5, S = 4, row 2 at the origin: column 3 is at 2*4 + 3 = 11, while column
            // 4 opens a chunk of width 1 at 1*4*8 + 2*1 = 34.
            return ((b * p.h + y) * p.w + x) * C * B + q * p.sub * B + j * width + t;
        }
    }
}

// Builds the converted copy in a new buffer and changes shape, layout and slot only once it is
// complete, so a failed allocation of the copy leaves the source usable.
template <class T>
T* convertSlot(Tensor& t, T*& slot, bool& slotNotOwned, int id, bool transpose,
               bool padLastBlock, bool roundTo4, const T* subtract) {
    if (id < 0 || id >= LayoutCount) return nullptr;
    if (!slot) {
        const int64_t elements = std::max<int64_t>(t.elementCount(), 0);
        slot = static_cast<T*>(alignedCalloc(static_cast<size_t>(elements) * sizeof(T), 64, -1));
        slotNotOwned = false;
        if (!slot) return nullptr;
    }
    // Only id and transpose are compared; a repeated request with other padding, rounding or
    // subtract values gets the buffer as first converted.
    if (t.layoutId == id && t.transposed == transpose) return slot;
    // Packed data cannot be converted again: refuse rather than replace it.
    const bool fromNchw = t.layoutId == LayoutNchw;
    if (!fromNchw && t.layoutId != LayoutNhwc) return nullptr;

    const TensorLayoutEntry& entry = TensorLayoutTable[id];
    Plan p;
    p.h = t.h;
    p.w = t.w;
    p.rows = transpose ? t.c : t.n;
    p.sourceColumns = transpose ? t.n : t.c;
    // Rounds up to a multiple of 4: 6 columns become (6 + 3) / 4 * 4 = 8.
    p.columns = (roundTo4 && !transpose) ? (p.sourceColumns + 3) / 4 * 4 : p.sourceColumns;
    // At least 1, since the block count below divides by it even for a tensor without rows.
    p.block = id == LayoutOneBlock ? std::max<int64_t>(p.rows, 1) : entry.block;
    // From LayoutNhwc the columns are not chunked, so id 12 then gives the same order as id 5.
    p.sub = fromNchw ? entry.subBlock : 1;
    // From LayoutNhwc, id 27 falls through to the plain family with block 1.
    if (id == LayoutPlanarOneBlock && fromNchw) {
        p.family = Family::Planar27;
    } else if (entry.flagA) {
        p.family = Family::FlagA;
    } else if (entry.flagB) {
        p.family = Family::FlagB;
    } else {
        p.family = Family::Plain;
    }
    const bool useSubtract = subtract && fromNchw && id != LayoutOneBlock &&
                             (p.family == Family::Plain || p.family == Family::FlagA);
    p.blocks = p.rows > 0 ? (p.rows + p.block - 1) / p.block : 0;
    // Counts whole blocks: 10 rows in blocks of 4 need 3 blocks, so room for 12 rows.
    const int64_t resultCount = p.blocks * p.block * p.h * p.w * p.columns;

    T* result = static_cast<T*>(
        alignedCalloc(static_cast<size_t>(std::max<int64_t>(resultCount, 0)) * sizeof(T), 64, -1));
    if (!result) return nullptr;

    const T* source = slot;
    const int64_t h = t.h, w = t.w, c = t.c;
    for (int64_t b = 0; b < p.blocks; ++b) {
        int64_t first = b * p.block;
        // For 10 rows in blocks of 4 the third block moves from 8 to 6, storing rows 6 and 7
        // twice. A first block is left in place because its start would turn negative.
        if (!padLastBlock && first > 0 && first + p.block > p.rows) first = p.rows - p.block;
        for (int64_t j = 0; j < p.block; ++j) {
            const int64_t row = first + j;
            if (row >= p.rows) break;  // zero rows of a short block stay zero
            for (int64_t y = 0; y < h; ++y) {
                for (int64_t x = 0; x < w; ++x) {
                    for (int64_t k = 0; k < p.sourceColumns; ++k) {
                        // Source element (i, sy, sx, ch); transposition mirrors the kernel.
                        const int64_t i = transpose ? k : row;
                        const int64_t ch = transpose ? row : k;
                        const int64_t sy = transpose ? h - 1 - y : y;
                        const int64_t sx = transpose ? w - 1 - x : x;
                        // Uses the tensor's own c as stride even when transposing, which is why n
                        // and c are exchanged only after the loops.
                        const int64_t at = fromNchw ? ((i * c + ch) * h + sy) * w + sx
                                                    : ((i * h + sy) * w + sx) * c + ch;
                        T value = source[at];
                        // Indexed by the tensor-wide row, so a row repeated in a shifted block
                        // gets the same value both times.
                        if (useSubtract) value = subtractRow(value, subtract[row]);
                        result[resultIndex(p, b, j, y, x, k)] = value;
                    }
                }
            }
        }
    }
    if (id == LayoutOneBlock && fromNchw) {
        for (int64_t e = 0; e < resultCount; ++e) result[e] = static_cast<T>(result[e] * T(1));
    }

    if (transpose) std::swap(t.n, t.c);
    t.transposed = transpose;
    t.layoutId = id;
    // May exceed n*h*w*c, because padded rows, repeated rows and rounded columns are included
    // while n and c do not show them.
    t.count = resultCount;
    // Released last, as source pointed into it until now; pointers handed out earlier for an owned
    // buffer end here. An outside buffer is just dropped.
    if (!slotNotOwned) alignedFree(slot);
    slot = result;
    slotNotOwned = false;
    return result;
}

}  // namespace

// Passing the slot and its flag by reference lets the conversion replace the buffer and take
// ownership.
float* Tensor::data(int id, bool transpose, bool padLastBlock, bool roundTo4,
                    const float* subtract) {
    return convertSlot(*this, floatData, notOwned[Float32], id, transpose, padLastBlock, roundTo4,
                       subtract);
}

int8_t* Tensor::dataInt8(int id, bool transpose, bool padLastBlock, bool roundTo4,
                         const int8_t* subtract) {
    return convertSlot(*this, int8Data, notOwned[Int8], id, transpose, padLastBlock, roundTo4,
                       subtract);
}

}  // namespace VexaMobile
