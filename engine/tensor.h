// The engine's one data block: activations, network input and output, and constant weights.
// A tensor has four dimensions, six typed data slots (one per ElementKind), the layout id of its
// buffers and the wiring to the layers that write and read it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VexaMobile {

class Layer;

// The kind of a stored weight; selects the tensor's data slot.
enum ElementKind : int32_t {
    Float32 = 0,
    Float16 = 1,
    Uint8 = 2,
    Int8 = 3,
    Kind4 = 4,
    Int32 = 5,
};

// The slot index (0-5) of an element kind: any value outside 0-5 is treated as Uint8 (2).
int elementKindSlot(int32_t kind);

// Layout ids: the element order of a tensor's buffers (see TensorLayoutTable).
constexpr int LayoutNhwc = 0;             // (i, y, x, k) at ((i*h + y)*w + x)*c + k
constexpr int LayoutNchw = 1;             // (i, y, x, k) at ((i*c + k)*h + y)*w + x
constexpr int LayoutBlock32 = 2;          // blocks of 32 rows, plain family
constexpr int LayoutBlock24 = 3;
constexpr int LayoutBlock16 = 4;
constexpr int LayoutBlock8 = 5;
constexpr int LayoutBlock4 = 6;
constexpr int LayoutPlanarBlock16 = 15;   // [block of 16][y][k][x][16]
constexpr int LayoutPlanarBlock1 = 20;    // [n][y][k][x]
constexpr int LayoutPlanarOneBlock = 27;  // from LayoutNchw: [y][k][x][all n]
constexpr int LayoutOneBlock = 28;        // one block of all rows: [y][x][k][all n]
constexpr int LayoutCount = 29;           // ids are 0 ... LayoutCount - 1

// One entry of the layout table: rows are cut into blocks of `block`, columns into chunks of
// `subBlock`. flagA: the column sits between the kernel row and the kernel column; flagB: the
// column is outermost inside a block. Neither: plain family. Id 28 uses block = row count.
struct TensorLayoutEntry {
    int32_t block;
    int32_t subBlock;
    bool flagA;
    bool flagB;
};

extern const TensorLayoutEntry TensorLayoutTable[LayoutCount];

class Tensor {
public:
    Tensor();
    virtual ~Tensor();
    Tensor(const Tensor&) = delete;
    Tensor& operator=(const Tensor&) = delete;

    int32_t n = 0;  // batch; output channels of a weight tensor
    int32_t h = 0;  // height; kernel height of a weight tensor
    int32_t w = 0;  // width; kernel width of a weight tensor
    int32_t c = 0;  // channels; input channels of a weight tensor
    int64_t count = 0;  // element count of the current float buffer; 0 means n*h*w*c
    int32_t layoutId = LayoutNhwc;
    std::string name;
    float mean[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float* floatData = nullptr;    // ElementKind 0
    uint16_t* halfData = nullptr;  // ElementKind 1 (binary16 bit patterns)
    uint8_t* u8Data = nullptr;     // ElementKind 2
    int8_t* int8Data = nullptr;    // ElementKind 3
    void* kind4Data = nullptr;     // ElementKind 4
    int32_t* int32Data = nullptr;  // ElementKind 5
    bool transposed = false;  // the float buffer was packed with n and c exchanged
    bool notOwned[6] = {false, false, false, false, false, false};  // per slot, in slot order
    Layer* producer = nullptr;         // not owned
    std::vector<Layer*> consumers;     // not owned, in the order they were added
    int32_t tag = 0;

    // Element count: `count`, or n*h*w*c (a 32-bit product widened to 64 bits) when it is 0.
    int64_t elementCount() const;

    // Attach external data to a slot: sets the dimensions and layoutId; a non-null `data`
    // replaces the slot's buffer (an owned one is released) and is marked not owned.
    // `count` is unchanged. Always returns true.
    bool attachUint8(int32_t n, int32_t h, int32_t w, int32_t c, int32_t layoutId, uint8_t* data);
    bool attachInt8(int32_t n, int32_t h, int32_t w, int32_t c, int32_t layoutId, int8_t* data);
    bool attachKind4(int32_t n, int32_t h, int32_t w, int32_t c, int32_t layoutId, void* data);

    void setName(const std::string& name);
    void addConsumer(Layer* layer);  // appends; duplicates are kept

    // When binary16 data exists: ensures a float buffer of elementCount() floats (allocated
    // zeroed and owned when missing; `count` is not changed) and converts into it.
    void syncFloatFromHalf();

    // Float data in the requested layout, converted once and kept in the tensor. A missing
    // buffer is first allocated zeroed (elementCount() floats). Asking for the tensor's current
    // layoutId with its current `transposed` state returns the buffer as it is. Conversion is
    // defined from LayoutNhwc and LayoutNchw only:
    //  - transpose: rows and columns exchanged (rows = c, columns = n) and the kernel mirrored;
    //    afterwards n and c are exchanged and `transposed` is set.
    //  - padLastBlock: a last block that is not full holds zero rows instead of being shifted
    //    back to end at the last row.
    //  - roundTo4: columns rounded up to a multiple of 4 with zeros (ignored with transpose).
    //  - subtract: one float per result row subtracted from the row's elements (zero rows and
    //    added columns stay 0); used only from LayoutNchw into the plain and flag-A families
    //    (not into ids 27 and 28).
    // The result count is stored in `count`. The buffer belongs to the tensor and stays valid
    // until the tensor converts again or is destroyed.
    // Refused (null returned, the tensor left exactly as it was): an id outside 0-28; a tensor
    // already in a packed layout (2-28) asked for another id or transpose state (its data is
    // never replaced); a failed allocation of the converted buffer.
    float* data(int layoutId, bool transpose = false, bool padLastBlock = false,
                bool roundTo4 = false, const float* subtract = nullptr);

    // The signed 8-bit twin of data() over the int8 slot: same layouts, rules and refusals;
    // `subtract` holds one byte per result row, subtracted with 8-bit wrap-around.
    int8_t* dataInt8(int layoutId, bool transpose = false, bool padLastBlock = false,
                     bool roundTo4 = false, const int8_t* subtract = nullptr);
};

// Tensors by name in lexicographic order, held by value (never copied or moved out, so layers
// keep raw pointers to them). operator[] and makeNode get the tensor or create it
// default-constructed (its `name` stays empty until setName).
class TensorMap : public std::map<std::string, Tensor> {
public:
    Tensor& makeNode(const std::string& name);
};

}  // namespace VexaMobile
