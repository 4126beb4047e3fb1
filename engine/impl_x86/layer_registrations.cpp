// The built-in layer types of the x86 backend (id 2), registered at load in this order. Ten
// creators serve the twenty type names; classes that serve several names tell them apart by the
// record's parameters or by the type name.
#include <new>

#include "engine/impl_x86/x86_activation.h"
#include "engine/impl_x86/x86_concat.h"
#include "engine/impl_x86/x86_conv.h"
#include "engine/impl_x86/x86_depthwise_conv.h"
#include "engine/impl_x86/x86_gemm.h"
#include "engine/layer_registry.h"
#include "engine/run_env.h"
#include "engine/simd/activation.h"
#include "engine/simd/binary_op.h"
#include "engine/simd/gemm.h"
#include "engine/simd/pooling.h"
#include "engine/simd/softmax.h"

namespace VexaMobile {

namespace {

Layer* createSimdActivation(const LayerRecord* r, TensorMap* b, TensorMap* w) {
    return createLayerOf<simd::Activation>(r, b, w);
}
Layer* createX86Activation(const LayerRecord* r, TensorMap* b, TensorMap* w) {
    return createLayerOf<x86::Activation>(r, b, w);
}
Layer* createX86Concat(const LayerRecord* r, TensorMap* b, TensorMap* w) { return createLayerOf<x86::Concat>(r, b, w); }
Layer* createX86Conv(const LayerRecord* r, TensorMap* b, TensorMap* w) { return createLayerOf<x86::Conv>(r, b, w); }
Layer* createX86DepthwiseConv(const LayerRecord* r, TensorMap* b, TensorMap* w) {
    auto* layer = new (std::nothrow) x86::DepthwiseConv(r, b, w);
    if (layer) layer->group = r->params[10] == 0 ? 1 : r->params[10];
    return layer;
}
Layer* createSimdGemm(const LayerRecord* r, TensorMap* b, TensorMap* w) { return createLayerOf<simd::Gemm>(r, b, w); }
Layer* createSimdSoftmax(const LayerRecord* r, TensorMap* b, TensorMap* w) {
    return createLayerOf<simd::Softmax>(r, b, w);
}
// The int8 packing state of a new x86::Gemm starts empty (its constructor sees to that).
Layer* createX86Gemm(const LayerRecord* r, TensorMap* b, TensorMap* w) { return createLayerOf<x86::Gemm>(r, b, w); }
Layer* createSimdPooling(const LayerRecord* r, TensorMap* b, TensorMap* w) {
    return createLayerOf<simd::Pooling>(r, b, w);
}
Layer* createSimdBinaryOp(const LayerRecord* r, TensorMap* b, TensorMap* w) {
    return createLayerOf<simd::BinaryOp>(r, b, w);
}

// One static object registers all twenty, so that their order is the order below.
struct BuiltinLayers {
    BuiltinLayers() {
        const struct {
            const char* type;
            LayerCreator creator;
        } builtins[] = {
            {"Activation", createSimdActivation},
            {"Relu", createX86Activation},
            {"PRelu", createX86Activation},
            {"Sigmoid", createX86Activation},
            {"LeakyRelu", createSimdActivation},
            {"Swish", createSimdActivation},
            {"HardSigmoid", createSimdActivation},
            {"HardSwish", createSimdActivation},
            {"Concat", createX86Concat},
            {"Conv", createX86Conv},
            {"DepthwiseConv", createX86DepthwiseConv},
            {"Gemm", createSimdGemm},
            {"Softmax", createSimdSoftmax},
            {"MatMul", createX86Gemm},
            {"MaxPool", createSimdPooling},
            {"AveragePool", createSimdPooling},
            {"GlobalAveragePool", createSimdPooling},
            {"BinaryOp", createSimdBinaryOp},
            {"Mul", createSimdBinaryOp},
            {"Add", createSimdBinaryOp},
        };
        for (const auto& b : builtins) registerLayerCreator(kX86BackendId, b.type, b.creator);
        // The fusion pass folds dequantisation into x86 convolutions only.
        x86::setConvTypeTest([](Layer* layer) -> core::Conv* { return dynamic_cast<x86::Conv*>(layer); });
    }
};

const BuiltinLayers builtinLayers;

}  // namespace

}  // namespace VexaMobile
