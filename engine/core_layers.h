// The parameter-level (core) layer classes: parameters, tensor wiring from a LayerRecord and
// shape inference. Their forward is abstract; the simd and x86 classes supply it.
//
// A kernel class derives from its core class (x86 classes from their simd class) and forwards
// the record and both tensor maps; the virtual Layer base is built with "Unknown" by default:
//     class Conv : public core::Conv {           // in namespace VexaMobile::simd
//     public:
//         Conv(const LayerRecord* r, TensorMap* blobs, TensorMap* weights) : core::Conv(r, blobs, weights) {}
//         bool forward(core::RunEnv* env) override;
//     };
// (an x86 class writes `: simd::Conv(r, blobs, weights)` the same way).
#pragma once

#include <cstdint>
#include <string>

#include "engine/layer.h"
#include "engine/tensor.h"

namespace VexaMobile {

// The kind code of an activation layer (core::Activation::activationType). Any other code
// copies input to output.
enum ActivationType : int32_t {
    ActivationRelu = 1,
    ActivationBoundedRelu = 2,  // clip to [0, cap]
    ActivationPRelu = 3,        // per-channel slopes
    ActivationTanh = 4,
    ActivationSigmoid = 5,
    ActivationLeakyRelu = 6,    // negative slope alpha
    ActivationSwish = 7,
    ActivationHardSigmoid = 8,
    ActivationHardSwish = 9,
};

// The operation code of a binary layer (core::BinaryOp::op). Any other code makes forward fail.
enum BinaryOpKind : int32_t {
    BinaryOpAdd = 0,
    BinaryOpMul = 2,
};

// The bias of a convolution whose record names weights but no bias: 1x1x1x1024 float zeros in
// the network's constant map.
extern const char* const kDummyZeroTensorName;  // "__dummy_zero_tensor__"
constexpr int32_t kDummyZeroTensorChannels = 1024;

namespace core {

// Types "Activation", "Relu", "PRelu", "Sigmoid", "LeakyRelu", "Swish", "HardSigmoid",
// "HardSwish". Input 0 -> output 0; in place when both names are equal (then the layer is handed
// to the tensor's producer as a fused activation and no consumer/producer is recorded).
class Activation : public virtual Layer {
public:
    Activation(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);
    bool reshape() override;  // output = input 0's dims and layoutId

    int32_t activationType = 0;  // ActivationType; params entry 0
    float cap = 0.0f;            // params entry 16 as float
    float alpha = 0.0f;          // params entry 16 as float
    Tensor* slopes = nullptr;    // PRelu slopes (weight name 0), or null
};

// Types "BinaryOp", "Add", "Mul". Inputs: tensor names 0 ... k-2, then every counted weight
// name (constants, no consumer link); output: tensor name k-1.
class BinaryOp : public virtual Layer {
public:
    BinaryOp(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);
    bool isPointwise() const override;  // true
    bool reshape() override;  // n, layoutId of input 0; h, w, c each the larger of inputs 0, 1

    int32_t op = 0;        // BinaryOpKind; params entry 0, 2 for type "Mul"
    int32_t withRelu = 0;  // params entry 1
};

// Type "Concat": inputs tensor names 0 ... k-2, output k-1; channels concatenated.
class Concat : public virtual Layer {
public:
    Concat(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);
    bool isPointwise() const override;  // true
    bool reshape() override;
};

// Type "Conv". Tensors: k > 2 inputs 0 and 1, output 2; k == 2 input 0, output 1.
// Weights [quantisation tensors] weight [bias]; weight without bias takes the zero tensor.
class Conv : public virtual Layer {
public:
    Conv(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);
    ~Conv() override;  // releases scratchBuffers (alignedFree)
    bool isPointwise() const override;  // kernelW == 1 && kernelH == 1
    bool reshape() override;            // output dims and flops
    bool prepare(core::RunEnv* env) override;  // reshape(), then true
    std::string describe() const override;      // shape string, e.g. "3x3_s2x2_16x112x112x3"

    int32_t kernelW = 0, kernelH = 0;
    int32_t padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int32_t strideW = 0, strideH = 0;
    int32_t dilationW = 0, dilationH = 0;  // values below 2 become 1
    int32_t tag = 0;                       // params entry 13; also output 0's Tensor::tag
    Tensor* weights = nullptr;             // dims (out channels, kh, kw, in channels)
    Tensor* bias = nullptr;
    int32_t quantMode = 0;                 // 0 float, 1 or 2 quantised
    bool dequantizeOutput = false;         // set only by the fusion pass
    Tensor* quantTensors[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    void* scratchBuffers[4] = {nullptr, nullptr, nullptr, nullptr};  // owned, alignedCalloc
};

// Type "DepthwiseConv": a convolution with a group count.
class DepthwiseConv : public Conv {
public:
    DepthwiseConv(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);

    int32_t group = 1;  // params entry 10, 0 taken as 1
};

// Matrix view of a tensor: h x w when its layoutId is LayoutNchw, else w x c; row-major.
struct MatrixView {
    int32_t rows = 0, cols = 0;
};
MatrixView matrixView(const Tensor& t);

// The product a matrix layer computes, as its reshape established it: M rows of A with K
// values each times B, N outputs per row (the output holds N values, or M when N is 1).
// Fetching A's data converts a LayoutNchw input to the plain order, after which its view no
// longer reads as the rows reshape saw; every forward path works on this record instead.
struct GemmShape {
    int32_t M = 0, K = 0, N = 0;
    bool established = false;  // the last reshape succeeded
    // A's matrix is its first M*K floats (bytes) once A is in the plain order: false for a
    // LayoutNchw input of more than one channel, whose view is channel 0, spread by conversion.
    bool plainRows = false;

    bool computable() const { return established && plainRows; }
};

// Types "Gemm", "MatMul": vector by matrix. Input 0 -> output 1 of the tensor names.
class Gemm : public virtual Layer {
public:
    Gemm(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);
    // False unless vector-by-matrix or matrix-by-vector; records the shape in productShape.
    bool reshape() override;

    float alpha = 1.0f;  // params entry 16 as float
    float beta = 1.0f;   // params entry 17 as float
    int32_t transA = 0, transB = 0;  // params entries 0, 1
    int32_t quantized = 0;
    int32_t quantMode = 0;
    Tensor* weights = nullptr;  // matrix B
    Tensor* bias = nullptr;
    Tensor* quantTensors[3] = {nullptr, nullptr, nullptr};
    GemmShape productShape;  // set by reshape, read by the forward paths
};

// Types "MaxPool", "AveragePool", "GlobalAveragePool" (the kind is read from Layer::type).
class Pooling : public virtual Layer {
public:
    Pooling(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);
    bool reshape() override;
    std::string describe() const override;

    int32_t kernelW = 0, kernelH = 0;
    int32_t padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int32_t strideW = 0, strideH = 0;
    int32_t dilationW = 0, dilationH = 0;
    int32_t tag = 0;
};

// Type "Softmax": input 0 -> output 0 of the same shape.
class Softmax : public virtual Layer {
public:
    Softmax(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);
    bool reshape() override;
};

}  // namespace core
}  // namespace VexaMobile
