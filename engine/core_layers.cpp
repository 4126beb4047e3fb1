/*
 * Turns layer records into layers wired to shared tensors, and works out output shapes from input
 * shapes. Constructors look tensors up by name in a blob map and a weight map, so two layers
 * naming the same blob meet at one Tensor, and its producer and consumer links form the graph. The
 * reshape methods read the inputs' extents and write output 0, so a layer must be reshaped after
 * the layers that feed it. Only shapes and links are handled here, not tensor contents.
 */
#include "engine/core_layers.h"

#include <algorithm>
#include <string>

#include "engine/numeric.h"

namespace VexaMobile {

const char* const kDummyZeroTensorName = "__dummy_zero_tensor__";

namespace {

// The tensor of `name` in `map` (created when absent), named after the record's name.
Tensor* fetch(TensorMap* map, const char* name) {
    // Layers keep this address for as long as they live, so the map must outlive them and must not
    // move its elements as it grows.
    Tensor& tensor = (*map)[name];
    tensor.setName(name);
    return &tensor;
}

void linkInput(Layer* layer, Tensor* tensor) {
    layer->inputs.push_back(tensor);
    tensor->addConsumer(layer);
}

void linkOutput(Layer* layer, Tensor* tensor) {
    layer->outputs.push_back(tensor);
    // A tensor has many consumers but one producer: a later layer writing to the same tensor
    // replaces the earlier link.
    tensor->producer = layer;
}

void takeNames(Layer* layer, const LayerRecord* record) {
    layer->type = record->type ? record->type : "";
    layer->name = record->name ? record->name : "";
}

// Inputs 0 ... k-2 and output k-1 (the rule of the multi-input layers).
void linkInputsThenOutput(Layer* layer, const LayerRecord* record, TensorMap* blobs) {
    const int k = countTensorNames(record);
    // With three names, 0 and 1 become inputs and 2 the output. A single name yields an output and
    // no input.
    for (int i = 0; i + 1 < k; ++i) linkInput(layer, fetch(blobs, record->tensorNames[i]));
    if (k > 0) linkOutput(layer, fetch(blobs, record->tensorNames[k - 1]));
}

// Input 0 and output 1, when the record names at least two tensors.
void linkOneToOne(Layer* layer, const LayerRecord* record, TensorMap* blobs) {
    // A record with fewer names leaves both lists empty, which hasInputAndOutput detects at
    // reshape time.
    if (countTensorNames(record) > 1) {
        linkInput(layer, fetch(blobs, record->tensorNames[0]));
        linkOutput(layer, fetch(blobs, record->tensorNames[1]));
    }
}

// The geometry fields shared by convolutions and pooling: params entries 0 ... 9 in record
// order, dilations below 2 becoming 1, and the tag of entry 13.
template <class WindowLayer>
void readGeometry(WindowLayer* layer, const LayerRecord* record) {
    const int32_t* p = record->params;
    layer->kernelW = p[0];
    layer->kernelH = p[1];
    layer->padLeft = p[2];
    layer->padRight = p[3];
    layer->padTop = p[4];
    layer->padBottom = p[5];
    layer->strideW = p[6];
    layer->strideH = p[7];
    layer->dilationW = p[8] < 2 ? 1 : p[8];
    layer->dilationH = p[9] < 2 ? 1 : p[9];
    layer->tag = p[13];
}

// One output extent of a sliding window; false when the stride cannot divide.
bool windowExtent(int32_t in, int32_t padBefore, int32_t padAfter, int32_t kernel,
                  int32_t dilation, int32_t stride, int32_t* out) {
    // Example: extent 224, padding 1 on both sides, kernel 3, dilation 1, stride 2 gives (224 + 2
    // - 2 - 1) / 2 + 1 = 112, the division rounding down.
    if (stride <= 0) return false;
    *out = (in + padBefore + padAfter - (kernel - 1) * dilation - 1) / stride + 1;
    return true;
}

// Output 0 of a sliding window over input 0: 1 x outH x outW x channels, input 0's layout.
// False (output untouched) when a stride is not positive.
template <class WindowLayer>
bool setWindowOutput(WindowLayer* layer, int32_t channels, bool whole) {
    const Tensor* in = layer->inputs[0];
    int32_t outH = 1, outW = 1;
    // A window covering the whole input skips the arithmetic and keeps both extents at 1.
    // Otherwise both results stay in locals until each has succeeded.
    if (!whole && (!windowExtent(in->h, layer->padTop, layer->padBottom, layer->kernelH,
                                 layer->dilationH, layer->strideH, &outH) ||
                   !windowExtent(in->w, layer->padLeft, layer->padRight, layer->kernelW,
                                 layer->dilationW, layer->strideW, &outW)))
        return false;
    Tensor* out = layer->outputs[0];
    out->n = 1;
    out->h = outH;
    out->w = outW;
    out->c = channels;
    out->layoutId = in->layoutId;
    return true;
}

// kernelH "x" kernelW ["_s" strideH "x" strideW] "_" outC "x" outH "x" outW "x" inC.
std::string shapeString(const Layer* layer, int32_t kernelW, int32_t kernelH, int32_t strideW,
                        int32_t strideH) {
    std::string text = std::to_string(kernelH) + "x" + std::to_string(kernelW);
    // A 3x3 kernel with stride 2 from 3 to 32 channels reads "3x3_s2x2_32x112x112x3" for a 112x112
    // output. A 1x1 kernel leaves out the stride, whatever its value.
    if (!(kernelH == 1 && kernelW == 1))
        text += "_s" + std::to_string(strideH) + "x" + std::to_string(strideW);
    const Tensor* out = layer->outputs.empty() ? nullptr : layer->outputs[0];
    const Tensor* in = layer->inputs.empty() ? nullptr : layer->inputs[0];
    text += "_" + std::to_string(out ? out->c : 0) + "x" + std::to_string(out ? out->h : 0) +
            "x" + std::to_string(out ? out->w : 0) + "x" + std::to_string(in ? in->c : 0);
    return text;
}

bool hasInputAndOutput(const Layer* layer) {
    return !layer->inputs.empty() && !layer->outputs.empty() && layer->inputs[0] &&
           layer->outputs[0];
}

void copyShape(const Tensor* from, Tensor* to) {
    to->n = from->n;
    to->h = from->h;
    to->w = from->w;
    to->c = from->c;
    to->layoutId = from->layoutId;
}

// A 32-bit product as the record arithmetic forms it (wrapping, without overflow traps).
int32_t product32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

namespace core {

// ---- Activation ----

Activation::Activation(const LayerRecord* record, TensorMap* blobs, TensorMap* weights) {
    takeNames(this, record);
    if (countTensorNames(record) > 1) {
        Tensor* in = fetch(blobs, record->tensorNames[0]);
        Tensor* out = fetch(blobs, record->tensorNames[1]);
        inputs.push_back(in);
        outputs.push_back(out);
        // An in-place activation is not linked as producer or consumer, so the tensor still points
        // to the layer that really fills it. That layer must have been constructed earlier, or
        // there is no producer to attach the activation to.
        if (in == out) {
            // In place: the producer of the tensor may apply this activation itself.
            if (in->producer) in->producer->addFusedActivation(this);
        } else {
            in->addConsumer(this);
            out->producer = this;
        }
    }
    activationType = record->params[0];
    cap = alpha = recordParamFloat(record, 16);
    if (countWeightNames(record, weights) > 0) slopes = fetch(weights, record->weightNames[0]);
}

bool Activation::reshape() {
    if (hasInputAndOutput(this)) copyShape(inputs[0], outputs[0]);
    return true;
}

// ---- BinaryOp ----

BinaryOp::BinaryOp(const LayerRecord* record, TensorMap* blobs, TensorMap* weights) {
    takeNames(this, record);
    linkInputsThenOutput(this, record, blobs);
    const int constants = countWeightNames(record, weights);
    // Constants follow the blob inputs, so with one blob and one constant the constant is operand
    // 1. They get no consumer link.
    for (int i = 0; i < constants; ++i) inputs.push_back(fetch(weights, record->weightNames[i]));
    // The type "Mul" fixes the operation by itself; for other types the record's first parameter
    // selects it.
    op = type == "Mul" ? static_cast<int32_t>(BinaryOpMul) : record->params[0];
    withRelu = record->params[1];
}

bool BinaryOp::isPointwise() const { return true; }

bool BinaryOp::reshape() {
    if (!hasInputAndOutput(this)) return true;
    const Tensor* a = inputs[0];
    // With a single operand a is compared with itself, so the output simply takes its shape.
    const Tensor* b = inputs.size() > 1 && inputs[1] ? inputs[1] : a;
    Tensor* out = outputs[0];
    out->n = a->n;
    out->layoutId = a->layoutId;
    // Broadcasting: the larger extent wins, so 56x56x32 combined with 1x1x32 gives 56x56x32.
    out->h = std::max(a->h, b->h);
    out->w = std::max(a->w, b->w);
    out->c = std::max(a->c, b->c);
    return true;
}

// ---- Concat ----

Concat::Concat(const LayerRecord* record, TensorMap* blobs, TensorMap*) {
    takeNames(this, record);
    linkInputsThenOutput(this, record, blobs);
}

bool Concat::isPointwise() const { return true; }

bool Concat::reshape() {
    if (!hasInputAndOutput(this)) return true;
    Tensor* out = outputs[0];
    const Tensor* first = inputs[0];
    out->n = first->n;
    out->h = first->h;
    out->w = first->w;
    out->layoutId = first->layoutId;
    int32_t channels = 0;
    // Channels add up while the other extents come from the first input: 16 and 24 channels give
    // 40. A null input counts as 0.
    for (const Tensor* in : inputs) channels += in ? in->c : 0;
    out->c = channels;
    return true;
}

// ---- Conv ----

Conv::Conv(const LayerRecord* record, TensorMap* blobs, TensorMap* weightMap) {
    takeNames(this, record);
    const int n = countWeightNames(record, weightMap);
    int d = 0;
    // The number of weight names decides their meaning. Seven or more: six quantization tensors,
    // then weights at 6 and bias at 7. Four to six: three quantization tensors, stored in the even
    // slots 0, 2 and 4, then weights at 3 and bias at 4. Fewer: weights at 0 and bias at 1.
    if (n >= 7) {
        quantMode = 2;
        for (int i = 0; i < 6; ++i) quantTensors[i] = fetch(weightMap, record->weightNames[i]);
        d = 6;
    } else if (n >= 4) {
        quantMode = 1;
        for (int i = 0; i < 3; ++i) quantTensors[2 * i] = fetch(weightMap, record->weightNames[i]);
        d = 3;
    }
    const int m = n - d;
    if (m > 0) weights = fetch(weightMap, record->weightNames[d]);
    // Weights without a bias share one placeholder tensor from the weight map, so bias is set
    // whenever weights is.
    if (m == 1) bias = fetch(weightMap, kDummyZeroTensorName);
    if (m > 1) bias = fetch(weightMap, record->weightNames[d + 1]);

    const int k = countTensorNames(record);
    // Three or more names mean two inputs and an output at index 2; names after that are not
    // linked.
    if (k > 2) {
        linkInput(this, fetch(blobs, record->tensorNames[0]));
        linkInput(this, fetch(blobs, record->tensorNames[1]));
        linkOutput(this, fetch(blobs, record->tensorNames[2]));
    } else if (k == 2) {
        linkInput(this, fetch(blobs, record->tensorNames[0]));
        linkOutput(this, fetch(blobs, record->tensorNames[1]));
    }

    readGeometry(this, record);
    if (!outputs.empty()) outputs[0]->tag = tag;
}

Conv::~Conv() {
    // The layer owns these buffers, so whatever fills them must use the allocator that alignedFree
    // belongs to.
    for (void*& buffer : scratchBuffers) {
        if (buffer) alignedFree(buffer);
        buffer = nullptr;
    }
}

bool Conv::isPointwise() const { return kernelW == 1 && kernelH == 1; }

bool Conv::reshape() {
    if (!hasInputAndOutput(this) || weights == nullptr) return false;
    // The weights' n is the number of filters and so becomes the output's channel count.
    if (!setWindowOutput(this, weights->n, false)) return false;
    const int32_t weightCount =
        product32(product32(product32(weights->n, weights->h), weights->w), weights->c);
    const Tensor* out = outputs[0];
    // Each weight costs a multiplication and an addition per output position, hence the factor 2.
    // Weights of 32x3x3x3 (864) over a 112x112 output give 2 * 864 * 12544 = 21676032. The bias is
    // not counted.
    flops = 2 * static_cast<int64_t>(weightCount) * static_cast<int64_t>(product32(out->h, out->w));
    return true;
}

bool Conv::prepare(core::RunEnv*) {
    reshape();
    return true;
}

std::string Conv::describe() const { return shapeString(this, kernelW, kernelH, strideW, strideH); }

// ---- DepthwiseConv ----

DepthwiseConv::DepthwiseConv(const LayerRecord* record, TensorMap* blobs, TensorMap* weightMap)
    : Conv(record, blobs, weightMap) {
    // The base constructor has already done the linking and read the geometry; only the group
    // count is added, with 0 read as 1.
    group = record->params[10] == 0 ? 1 : record->params[10];
}

// ---- Gemm ----

Gemm::Gemm(const LayerRecord* record, TensorMap* blobs, TensorMap* weightMap) {
    takeNames(this, record);
    const int n = countWeightNames(record, weightMap);
    // Below four names they are weights and an optional bias. From four on, the first three are
    // quantization tensors, with weights at 3 and an optional bias at 4. Unlike Conv, no
    // placeholder stands in for an absent bias.
    if (n < 4) {
        quantized = 0;
        if (n > 0) weights = fetch(weightMap, record->weightNames[0]);
        if (n > 1) bias = fetch(weightMap, record->weightNames[1]);
    } else {
        quantized = 1;
        quantMode = 2;
        for (int i = 0; i < 3; ++i) quantTensors[i] = fetch(weightMap, record->weightNames[i]);
        weights = fetch(weightMap, record->weightNames[3]);
        if (n > 4) bias = fetch(weightMap, record->weightNames[4]);
    }
    linkOneToOne(this, record, blobs);
    alpha = recordParamFloat(record, 16);
    beta = recordParamFloat(record, 17);
    transA = record->params[0];
    transB = record->params[1];
}

// Reads a tensor as a matrix over its two innermost dimensions: h by w for NCHW, w by c otherwise.
// An NHWC tensor of 1x1x1x128 is thus one row of 128 columns.
MatrixView matrixView(const Tensor& t) {
    MatrixView v;
    if (t.layoutId == LayoutNchw) {
        v.rows = t.h;
        v.cols = t.w;
    } else {
        v.rows = t.w;
        v.cols = t.c;
    }
    return v;
}

bool Gemm::reshape() {
    // Cleared first, so a reshape that fails cannot leave the previous shape marked as
    // established.
    productShape = GemmShape();
    if (!hasInputAndOutput(this) || weights == nullptr) return false;
    const Tensor* a = inputs[0];
    const MatrixView av = matrixView(*a);
    const MatrixView bv = matrixView(*weights);
    GemmShape shape;
    // Example: a 1x128 input without transA and 3x128 weights with transB give M = 1, K = 128 and
    // N = 3.
    shape.M = transA ? av.cols : av.rows;
    shape.K = transA ? av.rows : av.cols;
    shape.N = transB ? bv.rows : bv.cols;
    // The product must be a vector: M = 4 with N = 3 is refused before the output is touched.
    if (shape.N != 1 && shape.M != 1) return false;
    const int32_t length = shape.N != 1 ? shape.N : shape.M;
    Tensor* out = outputs[0];
    out->n = 1;
    out->h = 1;
    out->layoutId = a->layoutId;
    // The vector lies along the innermost dimension, so for NHWC and NCHW alike matrixView reads
    // the result back as one row and another Gemm can follow.
    if (a->layoutId == LayoutNhwc) {
        out->w = 1;
        out->c = length;
    } else {
        out->w = length;
        out->c = 1;
    }
    shape.established = true;
    // The NCHW matrix view ignores c, so its h rows cover the whole input only when there is one
    // channel.
    shape.plainRows = a->layoutId != LayoutNchw || a->c == 1;
    productShape = shape;
    return true;
}

// ---- Pooling ----

Pooling::Pooling(const LayerRecord* record, TensorMap* blobs, TensorMap*) {
    takeNames(this, record);
    linkOneToOne(this, record, blobs);
    readGeometry(this, record);
}

bool Pooling::reshape() {
    if (!hasInputAndOutput(this)) return true;
    const bool whole = type == "GlobalAveragePool";
    if (whole) {
        // The window is rewritten from the current input at each reshape, so describe reports the
        // real size, such as 7x7, rather than the record's values.
        kernelW = inputs[0]->w;
        kernelH = inputs[0]->h;
        padLeft = padRight = padTop = padBottom = 0;
        strideW = strideH = 1;
        dilationW = dilationH = 1;
    }
    return setWindowOutput(this, inputs[0]->c, whole);
}

std::string Pooling::describe() const {
    return shapeString(this, kernelW, kernelH, strideW, strideH);
}

// ---- Softmax ----

Softmax::Softmax(const LayerRecord* record, TensorMap* blobs, TensorMap*) {
    takeNames(this, record);
    linkOneToOne(this, record, blobs);
}

bool Softmax::reshape() {
    // Softmax changes values but not extents, so the output mirrors the input, layout included.
    if (hasInputAndOutput(this)) copyShape(inputs[0], outputs[0]);
    return true;
}

}  // namespace core
}  // namespace VexaMobile
