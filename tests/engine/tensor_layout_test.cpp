// Layout conversion of Tensor::data and Tensor::dataInt8, checked against element orders that
// are built here by walking each family's nesting, outermost first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/numeric.h"
#include "engine/tensor.h"

using namespace VexaMobile;

namespace {

struct Shape {
    int n, h, w, c;
};

struct Options {
    // The name ends up in the gtest test name, so it must be unique in kOptions and use only
    // letters, digits and underscores.
    const char* name;
    bool transpose, pad, round4, subtract;
};

// The layout ids as the kernels know them: block, sub-block, family ('P' plain, 'A' column
// between kernel row and kernel column, 'B' column outermost in a block).
struct Family {
    // A block is a group of rows stored together; a sub-block is a run of neighbouring columns
    // kept side by side for each row of the block.
    int block, sub;
    char kind;
};
// Indexed by layout id, so the order of entries matters and each id below LayoutCount needs one.
// Entries 0 and 1 nest as NHWC and NCHW. The block 0 of entry 28 stands for all rows in one block,
// and entry 27 is plain only for NHWC sources; expectedOrder handles both.
const Family kFamilies[29] = {
    {1, 1, 'P'},  {1, 1, 'B'},  {32, 1, 'P'}, {24, 1, 'P'}, {16, 1, 'P'}, {8, 1, 'P'},
    {4, 1, 'P'},  {2, 1, 'P'},  {1, 1, 'P'},  {16, 2, 'P'}, {8, 2, 'P'},  {4, 4, 'P'},
    {8, 4, 'P'},  {16, 4, 'P'}, {24, 1, 'A'}, {16, 1, 'A'}, {12, 1, 'A'}, {8, 1, 'A'},
    {4, 1, 'A'},  {2, 1, 'A'},  {1, 1, 'A'},  {8, 2, 'A'},  {8, 4, 'A'},  {16, 4, 'A'},
    {4, 1, 'B'},  {8, 1, 'B'},  {1, 1, 'P'},  {1, 1, 'P'},  {0, 1, 'P'},
};

template <class T>
T logicalValue(const Shape& s, int i, int y, int x, int k);
template <>
float logicalValue<float>(const Shape& s, int i, int y, int x, int k) {
    // One plus the element's NCHW index, whatever layout the source has. No real element is zero,
    // so padding cannot be mistaken for data. In a 5x3x3x3 shape the first element of row 1 is 1 +
    // 27 = 28.
    return static_cast<float>(1 + ((i * s.c + k) * s.h + y) * s.w + x);
}
template <>
int8_t logicalValue<int8_t>(const Shape& s, int i, int y, int x, int k) {
    // Stays within 1 to 127, so it is non-zero too, but repeats every 127 elements: index 134
    // gives 1 + 7 = 8.
    return static_cast<int8_t>(1 + (((i * s.c + k) * s.h + y) * s.w + x) % 127);
}

float subtractValue(float v, float s) { return v - s; }
int8_t subtractValue(int8_t v, int8_t s) {
    // Wraps modulo 256 instead of saturating: 127 - (-100) = 227 is stored as -29.
    return static_cast<int8_t>(static_cast<uint8_t>(v) - static_cast<uint8_t>(s));
}

template <class T>
T rowSubtrahend(int row);
// Differs from row to row, so subtracting the wrong row's value shows up. The quarters and halves
// are exact in binary, which keeps the float comparison exact.
template <>
float rowSubtrahend<float>(int row) { return 0.25f + 0.5f * static_cast<float>(row); }
// Wraps from row 10 on, where -130 becomes 126.
template <>
int8_t rowSubtrahend<int8_t>(int row) { return static_cast<int8_t>(-100 - 3 * row); }

// The source buffer of a shape in LayoutNhwc or LayoutNchw.
template <class T>
std::vector<T> sourceBuffer(const Shape& s, int layout) {
    std::vector<T> buffer(static_cast<size_t>(s.n) * s.h * s.w * s.c);
    for (int i = 0; i < s.n; ++i)
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                for (int k = 0; k < s.c; ++k) {
                    // In a shape with h 2, w 3 and c 5, the element at y 1 with the other indexes
                    // 0 sits at 3 in NCHW and at 15 in NHWC, but holds the value 4 in both.
                    const size_t at = layout == LayoutNchw
                                          ? ((static_cast<size_t>(i) * s.c + k) * s.h + y) * s.w + x
                                          : ((static_cast<size_t>(i) * s.h + y) * s.w + x) * s.c + k;
                    buffer[at] = logicalValue<T>(s, i, y, x, k);
                }
    return buffer;
}

// The expected result of converting a shape from `layout` to `id`.
template <class T>
std::vector<T> expectedOrder(const Shape& s, int layout, int id, const Options& o,
                             const std::vector<T>& subtract) {
    // Rows and columns are those of the result: a transpose swaps n and c. Rounding to four
    // applies only without a transpose, so 3 columns become 4 and 10 become 12.
    const bool nchw = layout == LayoutNchw;
    const int rows = o.transpose ? s.c : s.n;
    const int srcCols = o.transpose ? s.n : s.c;
    const int cols = (o.round4 && !o.transpose) ? (srcCols + 3) / 4 * 4 : srcCols;
    const Family& f = kFamilies[id];
    // The whole row count forms a single block for id 28. The lower bound of 1 avoids a division
    // by zero for a shape without rows.
    const int B = id == 28 ? std::max(rows, 1) : f.block;
    // Sub-blocks, the special nesting of id 27 and the subtraction are expected only when the
    // source is NCHW; from NHWC the columns are taken singly and nothing is subtracted.
    const int S = nchw ? f.sub : 1;
    const char kind = (id == 27 && nchw) ? '7' : f.kind;
    const bool sub = o.subtract && nchw && id != 28 && (kind == 'P' || kind == 'A');
    // Rounds up: 40 rows in blocks of 16 need three, and zero rows need none.
    const int blocks = (rows + B - 1) / B;

    // Without pad, a last block that would run past the end moves back to end at the last row.
    // With 40 rows and blocks of 16, block 2 would start at 32 and starts at 24 instead, repeating
    // rows 24 to 31. A first block cannot move back, so 12 rows in a block of 16 leave four zero
    // rows.
    auto rowOf = [&](int b, int j) {
        int first = b * B;
        if (!o.pad && first > 0 && first + B > rows) first = rows - B;
        return first + j;
    };
    // Padding returns before the subtraction, so it stays zero even when subtract is on. A
    // transpose swaps row and column and also flips both y and x. The subtrahend is picked by
    // result row, which is a source channel after a transpose.
    auto element = [&](int row, int y, int x, int col) -> T {
        if (row >= rows || col >= srcCols) return T(0);
        T v = o.transpose ? logicalValue<T>(s, col, s.h - 1 - y, s.w - 1 - x, row)
                          : logicalValue<T>(s, row, y, x, col);
        return sub ? subtractValue(v, subtract[row]) : v;
    };

    std::vector<T> out;
    // This order has no blocks: all rows lie innermost, under y, column and x.
    if (kind == '7') {
        for (int y = 0; y < s.h; ++y)
            for (int k = 0; k < cols; ++k)
                for (int x = 0; x < s.w; ++x)
                    for (int i = 0; i < rows; ++i) out.push_back(element(i, y, x, k));
        return out;
    }
    for (int b = 0; b < blocks; ++b) {
        // Column outermost within a block, then y, x and the rows of the block.
        if (kind == 'B') {
            for (int k = 0; k < cols; ++k)
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x)
                        for (int j = 0; j < B; ++j) out.push_back(element(rowOf(b, j), y, x, k));
            continue;
        }
        for (int y = 0; y < s.h; ++y) {
            if (kind == 'P') {
                for (int x = 0; x < s.w; ++x)
                    for (int q = 0; q < cols; q += S) {
                        // The last column group is cut short, not padded: 3 columns with a
                        // sub-block of 2 give widths 2 and 1.
                        const int width = std::min(S, cols - q);
                        for (int j = 0; j < B; ++j)
                            for (int t = 0; t < width; ++t)
                                out.push_back(element(rowOf(b, j), y, x, q + t));
                    }
            } else {
                // Same as the plain order except that the column group lies outside x, so a whole
                // line of x is stored for one group before the next begins.
                for (int q = 0; q < cols; q += S) {
                    const int width = std::min(S, cols - q);
                    for (int x = 0; x < s.w; ++x)
                        for (int j = 0; j < B; ++j)
                            for (int t = 0; t < width; ++t)
                                out.push_back(element(rowOf(b, j), y, x, q + t));
                }
            }
        }
    }
    return out;
}

// Installs an owned copy of `source` in the tensor's slot of the element type.
void install(Tensor& t, const std::vector<float>& source) {
    // The block must be released with alignedFree, as the tensor's data pointer need not be the
    // start of the raw allocation. Extra -1 adds slack, so even the shape without rows gets a
    // non-null buffer.
    t.floatData = static_cast<float*>(alignedCalloc(source.size() * sizeof(float), 64, -1));
    std::copy(source.begin(), source.end(), t.floatData);
}
void install(Tensor& t, const std::vector<int8_t>& source) {
    t.int8Data = static_cast<int8_t*>(alignedCalloc(source.size(), 64, -1));
    std::copy(source.begin(), source.end(), t.int8Data);
}

float* fetch(Tensor& t, int id, const Options& o, const std::vector<float>& subtract) {
    // A null pointer asks for no subtraction.
    return t.data(id, o.transpose, o.pad, o.round4, o.subtract ? subtract.data() : nullptr);
}
int8_t* fetch(Tensor& t, int id, const Options& o, const std::vector<int8_t>& subtract) {
    return t.dataInt8(id, o.transpose, o.pad, o.round4, o.subtract ? subtract.data() : nullptr);
}

std::string describe(const Shape& s, int layout, const Options& o) {
    return std::to_string(s.n) + "x" + std::to_string(s.h) + "x" + std::to_string(s.w) + "x" +
           std::to_string(s.c) + (layout == LayoutNchw ? "_nchw_" : "_nhwc_") + o.name;
}

}  // namespace

// ---------------------------------------------------------------- every id, shape and option

const Shape kShapes[] = {
    {40, 1, 1, 16}, {12, 3, 3, 3}, {16, 3, 3, 3}, {3, 3, 3, 4},  {5, 3, 3, 3},
    {7, 2, 3, 5},   {1, 1, 1, 1},  {33, 1, 1, 7}, {8, 3, 3, 1},  {25, 3, 3, 1},
    {2, 1, 2, 6},   {17, 3, 3, 10}, {0, 3, 3, 4},
};

// Most flags are tried alone first and then combined, because pad, transpose and subtraction
// affect each other in the block and row arithmetic.
const Options kOptions[] = {
    {"plain", false, false, false, false},       {"transpose", true, false, false, false},
    {"pad", false, true, false, false},          {"round4", false, false, true, false},
    {"subtract", false, false, false, true},     {"pad_round4_sub", false, true, true, true},
    {"transpose_pad_sub", true, true, false, true},
};

using LayoutCase = std::tuple<Shape, int, Options>;

class TensorLayoutAll : public ::testing::TestWithParam<LayoutCase> {
protected:
    template <class T>
    void checkEveryId() {
        const Shape s = std::get<0>(GetParam());
        const int layout = std::get<1>(GetParam());
        const Options o = std::get<2>(GetParam());
        const std::vector<T> source = sourceBuffer<T>(s, layout);
        std::vector<T> subtract;
        // Long enough for either case: result rows are n without a transpose and c with one.
        for (int r = 0; r < std::max(s.n, s.c); ++r) subtract.push_back(rowSubtrahend<T>(r));

        for (int id = 0; id < LayoutCount; ++id) {
            SCOPED_TRACE("id " + std::to_string(id));
            // A new tensor for each id, because one that is already packed refuses a different
            // layout.
            Tensor t;
            t.n = s.n;
            t.h = s.h;
            t.w = s.w;
            t.c = s.c;
            t.layoutId = layout;
            install(t, source);
            T* result = fetch(t, id, o, subtract);
            ASSERT_NE(result, nullptr);
            // Holds for each option set without a transpose: pad, round4 and subtract have no
            // effect when the layout already matches. A transpose still converts, even to the same
            // id.
            if (id == layout && !o.transpose) {
                // Already in the requested order: the buffer comes back untouched.
                EXPECT_EQ(t.count, 0);
                ASSERT_TRUE(std::equal(source.begin(), source.end(), result));
                continue;
            }
            const std::vector<T> want = expectedOrder<T>(s, layout, id, o, subtract);
            // count is the number of elements in the converted buffer, padding included. Checking
            // it first keeps the loop below from reading past the result.
            ASSERT_EQ(t.count, static_cast<int64_t>(want.size()));
            for (size_t e = 0; e < want.size(); ++e)
                ASSERT_EQ(result[e], want[e]) << "element " << e;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(result) % 64, 0u);
            EXPECT_EQ(t.layoutId, id);
            EXPECT_EQ(t.transposed, o.transpose);
            // The dimensions stay logical: 12 rows padded to 16 still report n 12, and rounded
            // columns do not change c.
            EXPECT_EQ(t.n, o.transpose ? s.c : s.n);
            EXPECT_EQ(t.c, o.transpose ? s.n : s.c);
            EXPECT_EQ(t.h, s.h);
            EXPECT_EQ(t.w, s.w);
            // Asked again: the cached buffer, no further conversion.
            EXPECT_EQ(fetch(t, id, o, subtract), result);
            EXPECT_EQ(t.count, static_cast<int64_t>(want.size()));
        }
    }
};

TEST_P(TensorLayoutAll, FloatData) { checkEveryId<float>(); }
TEST_P(TensorLayoutAll, Int8Data) { checkEveryId<int8_t>(); }

// 13 shapes, 2 source layouts and 7 option sets make 182 cases for each element type, and each
// case walks all the ids.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TensorLayoutAll,
    ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Values(LayoutNhwc, LayoutNchw),
                       ::testing::ValuesIn(kOptions)),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        return describe(std::get<0>(info.param), std::get<1>(info.param), std::get<2>(info.param));
    });

// ---------------------------------------------------------------- the orders as index formulas

namespace {

// An owned NCHW tensor together with a copy of its original values. The conversion replaces the
// tensor's buffer, so at() reads the copy.
struct Weight {
    Tensor t;
    std::vector<float> source;
    Weight(int n, int h, int w, int c) : source(sourceBuffer<float>({n, h, w, c}, LayoutNchw)) {
        t.n = n;
        t.h = h;
        t.w = w;
        t.c = c;
        t.layoutId = LayoutNchw;
        install(t, source);
    }
    // Uses the tensor's current c, h and w, which is valid as long as no transposed conversion has
    // been made.
    float at(int o, int y, int x, int k) const {
        return source[((static_cast<size_t>(o) * t.c + k) * t.h + y) * t.w + x];
    }
};

}  // namespace

TEST(TensorLayoutFormula, Block16ShiftsTheLastBlock) {
    Weight wt(40, 1, 1, 16);
    const float* r = wt.t.data(LayoutBlock16);
    ASSERT_NE(r, nullptr);
    // Three blocks of 16 rows by 16 columns; eight rows are stored twice, so this exceeds the 640
    // source elements.
    EXPECT_EQ(wt.t.count, 768);
    // Blocks start at rows 0, 16 and 24: the last one overlaps the second by eight rows.
    const int starts[3] = {0, 16, 24};
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 16; ++k)
            for (int j = 0; j < 16; ++j)
                EXPECT_EQ(r[(b * 16 + k) * 16 + j], wt.at(starts[b] + j, 0, 0, k)) << b << " " << j;
    EXPECT_EQ(wt.t.data(LayoutBlock16), r);
}

TEST(TensorLayoutFormula, PlanarBlock16) {
    for (int n : {12, 16}) {
        Weight wt(n, 3, 3, 3);
        const float* r = wt.t.data(LayoutPlanarBlock16);
        ASSERT_NE(r, nullptr);
        // 12 rows take as much room as 16, because the single block is filled up with zeros.
        EXPECT_EQ(wt.t.count, 16 * 3 * 3 * 3);
        for (int o = 0; o < 16; ++o)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(r[((y * 3 + k) * 3 + x) * 16 + o], o < n ? wt.at(o, y, x, k) : 0.0f);
    }
}

// One block as wide as the row count needs neither padding nor a shifted block, so count equals
// the number of source elements.
TEST(TensorLayoutFormula, PlanarOneBlockAndOneBlock) {
    Weight wt(3, 3, 3, 4);
    const float* r = wt.t.data(LayoutPlanarOneBlock);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(wt.t.count, 3 * 3 * 3 * 4);
    for (int o = 0; o < 3; ++o)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(r[((y * 4 + k) * 3 + x) * 3 + o], wt.at(o, y, x, k));

    const int channels = 19;
    Weight dw(channels, 3, 3, 1);
    const float* d = dw.t.data(LayoutOneBlock);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dw.t.count, channels * 9);
    for (int ch = 0; ch < channels; ++ch)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(d[(y * 3 + x) * channels + ch], dw.at(ch, y, x, 0));
}

TEST(TensorLayoutFormula, PaddedLastBlock) {
    Weight wt(5, 1, 1, 2);
    // The arguments after the id are transpose and pad. Without pad the last block would start at
    // row 1 and repeat rows 1 to 3; with it the block starts at row 4.
    const float* r = wt.t.data(LayoutBlock4, false, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(wt.t.count, 2 * 4 * 2);
    // Block 1: row 4, then three zero rows, for each of the two columns.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(r[(1 * 2 + k) * 4 + 0], wt.at(4, 0, 0, k));
        for (int j = 1; j < 4; ++j) EXPECT_EQ(r[(1 * 2 + k) * 4 + j], 0.0f);
    }
}

// ---------------------------------------------------------------- plain requests and refusals

TEST(TensorLayout, PlainRequestsNeverCopy) {
    Tensor activation;
    activation.n = 1;
    activation.h = 2;
    activation.w = 3;
    activation.c = 4;
    // No buffer was set, so the request allocates a zeroed one for the 1 * 2 * 3 * 4 = 24
    // elements, and count stays 0 because nothing was converted.
    float* fresh = activation.data(LayoutNhwc);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(activation.count, 0);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(fresh[i], 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % 64, 0u);
    // A written value has to survive the second request, which shows that the buffer is neither
    // replaced nor cleared.
    fresh[5] = 3.0f;
    EXPECT_EQ(activation.data(LayoutNhwc), fresh);
    EXPECT_EQ(fresh[5], 3.0f);

    std::vector<int8_t> bytes(24, 9);
    Tensor quantised;
    // The tensor only borrows the vector's memory: it must hand back the same pointer and stay
    // marked as not owning it.
    quantised.attachInt8(1, 2, 3, 4, LayoutNhwc, bytes.data());
    EXPECT_EQ(quantised.dataInt8(LayoutNhwc), bytes.data());
    EXPECT_TRUE(quantised.notOwned[Int8]);

    Tensor freshInt8;
    freshInt8.n = 1;
    freshInt8.h = 1;
    freshInt8.w = 5;
    freshInt8.c = 3;
    const int8_t* zeros = freshInt8.dataInt8(LayoutNhwc);
    ASSERT_NE(zeros, nullptr);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(zeros[i], 0);
}

// An attached buffer is converted from, never released; the converted one is owned.
TEST(TensorLayout, ConvertsFromAttachedData) {
    std::vector<float> weights = sourceBuffer<float>({5, 3, 3, 3}, LayoutNchw);
    Tensor t;
    t.n = 5;
    t.h = 3;
    t.w = 3;
    t.c = 3;
    t.layoutId = LayoutNchw;
    t.floatData = weights.data();
    // Set by hand because the vector keeps ownership. Releasing its memory from the tensor would
    // free it twice.
    t.notOwned[Float32] = true;
    const float* r = t.data(LayoutBlock16);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, weights.data());
    // The flag must flip with the buffer: the converted block belongs to the tensor, and leaving
    // it marked as borrowed would leak it.
    EXPECT_FALSE(t.notOwned[Float32]);
    EXPECT_EQ(weights, sourceBuffer<float>({5, 3, 3, 3}, LayoutNchw));
}

// The int8 twin gives byte for byte the order of the float accessor.
TEST(TensorLayout, Int8MatchesFloat) {
    const Shape s{5, 3, 3, 3};
    Tensor f, q;
    for (Tensor* t : {&f, &q}) {
        t->n = s.n;
        t->h = s.h;
        t->w = s.w;
        t->c = s.c;
        t->layoutId = LayoutNchw;
    }
    // Byte values, and the same values as floats, so that every float converts back exactly.
    const std::vector<int8_t> bytes = sourceBuffer<int8_t>(s, LayoutNchw);
    const std::vector<float> floats(bytes.begin(), bytes.end());
    install(f, floats);
    install(q, bytes);
    const float* fr = f.data(LayoutBlock16);
    const int8_t* qr = q.dataInt8(LayoutBlock16);
    ASSERT_NE(fr, nullptr);
    ASSERT_NE(qr, nullptr);
    // Five rows fill one block of 16, so 16 * 27 = 432 elements, of which the 11 missing rows are
    // zeros.
    EXPECT_EQ(q.count, 432);
    EXPECT_EQ(f.count, 432);
    for (int e = 0; e < 432; ++e) ASSERT_EQ(qr[e], static_cast<int8_t>(fr[e])) << e;
}

// A tensor in a packed layout keeps its data: another id or transpose state is refused.
TEST(TensorLayout, PackedDataIsNeverReplaced) {
    Weight wt(12, 3, 3, 3);
    float* packed = wt.t.data(LayoutPlanarBlock16);
    ASSERT_NE(packed, nullptr);
    // A copy, so that a refused request that wrote into the buffer in place would also be noticed.
    const std::vector<float> kept(packed, packed + wt.t.count);
    const int64_t count = wt.t.count;
    for (int id = 0; id < LayoutCount; ++id) {
        if (id == LayoutPlanarBlock16) continue;
        EXPECT_EQ(wt.t.data(id), nullptr) << id;
        EXPECT_EQ(wt.t.dataInt8(id), nullptr) << id;
    }
    // The id matches here, but the transpose state does not, and that alone must be refused.
    EXPECT_EQ(wt.t.data(LayoutPlanarBlock16, true), nullptr);
    EXPECT_EQ(wt.t.floatData, packed);
    EXPECT_EQ(wt.t.layoutId, LayoutPlanarBlock16);
    EXPECT_EQ(wt.t.count, count);
    EXPECT_EQ(wt.t.n, 12);
    EXPECT_EQ(wt.t.c, 3);
    EXPECT_EQ(std::vector<float>(packed, packed + count), kept);
    EXPECT_EQ(wt.t.data(LayoutPlanarBlock16), packed);
}

TEST(TensorLayout, IdsOutsideTheTableAreRefused) {
    Weight wt(4, 1, 1, 4);
    // 29 is the first id past the end of kFamilies. A refusal must leave the layout and count as
    // they were.
    for (int id : {-1, 29, 100}) {
        EXPECT_EQ(wt.t.data(id), nullptr) << id;
        EXPECT_EQ(wt.t.layoutId, LayoutNchw);
        EXPECT_EQ(wt.t.count, 0);
    }
}

TEST(TensorLayout, Int8SubtractWraps) {
    std::vector<int8_t> bytes = {-128, 127, 0, 5};
    Tensor t;
    t.attachInt8(2, 1, 1, 2, LayoutNchw, bytes.data());
    // One subtrahend per row: row 0 holds -128 and 127 and loses 1, row 1 holds 0 and 5 and loses
    // -1. So -128 - 1 wraps to 127, 127 - 1 is 126, and the second row becomes 1 and 6.
    const int8_t subtract[2] = {1, -1};
    const int8_t* r = t.dataInt8(LayoutBlock4, false, false, false, subtract);
    ASSERT_NE(r, nullptr);
    // [column][row in block]: rows 0 and 1, then two zero rows, per column.
    const int8_t want[8] = {127, 1, 0, 0, 126, 6, 0, 0};
    for (int e = 0; e < 8; ++e) EXPECT_EQ(r[e], want[e]) << e;
}
