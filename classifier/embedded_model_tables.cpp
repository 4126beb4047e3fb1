// The embedded network: 70 weight records (sorted by name) and 85 layer records in
// execution order. Every weight array is binary16 in n, c, h, w order and starts on a
// 128-byte boundary of the weight area.
#include "classifier/embedded_model.h"

namespace VexaMobile {

// Most names share this prefix.
#define P "StatefulPartitionedCall/functional_1/"

// The columns are n, h, w, c, though the data runs in n, c, h, w order. Offsets count 16-bit
// elements, so a 128-byte boundary is a multiple of 64: W0 holds 72 * 16 = 1152 elements and W1
// starts at 1152; W1 holds 72, ends at 1224, and W2 starts at 1280. W69 ends at 370560 + 96 * 576
// = 425856 elements, which is the 851712 bytes of kEmbeddedWeightBytes. Depthwise weights have the
// channel count in n and 1 in c. Names are the keys that layer records use; a missing row would
// leave a zeroed record with a null name.
const WeightRecord embeddedWeightRecords[kEmbeddedWeightRecordCount] = {
    {"241", 72, 1, 1, 16, LayoutNchw, 1, embeddedWeightData + 0, 0},  // W0
    {"243", 1, 1, 1, 72, LayoutNchw, 1, embeddedWeightData + 1152, 0},  // W1
    {"245", 88, 1, 1, 24, LayoutNchw, 1, embeddedWeightData + 1280, 0},  // W2
    {"247", 1, 1, 1, 88, LayoutNchw, 1, embeddedWeightData + 3392, 0},  // W3
    {"249", 240, 1, 1, 40, LayoutNchw, 1, embeddedWeightData + 3520, 0},  // W4
    {"251", 1, 1, 1, 240, LayoutNchw, 1, embeddedWeightData + 13120, 0},  // W5
    {"253", 144, 1, 1, 48, LayoutNchw, 1, embeddedWeightData + 13376, 0},  // W6
    {"255", 1, 1, 1, 144, LayoutNchw, 1, embeddedWeightData + 20288, 0},  // W7
    {"257", 576, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 20480, 0},  // W8
    {"259", 1, 1, 1, 576, LayoutNchw, 1, embeddedWeightData + 75776, 0},  // W9
    {P "Conv/Conv2D_bias_fused_bn", 1, 1, 1, 16, LayoutNchw, 1, embeddedWeightData + 76352, 0},  // W10
    {P "Conv/Conv2D_weights_fused_bn", 16, 3, 3, 3, LayoutNchw, 1, embeddedWeightData + 76416, 0},  // W11
    {P "Conv_1_reduce/Conv2D_bias_fused_bn", 1, 1, 1, 576, LayoutNchw, 1, embeddedWeightData + 76864, 0},  // W12
    {P "Conv_1_reduce/Conv2D_weights_fused_bn", 576, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 77440, 0},  // W13
    {P "dense/BiasAdd/ReadVariableOp_0", 1, 1, 1, 3, LayoutNchw, 1, embeddedWeightData + 132736, 0},  // W14
    {P "dense/MatMul/ReadVariableOp_0", 1, 576, 3, 1, LayoutNchw, 1, embeddedWeightData + 132800, 0},  // W15
    {P "expanded_conv/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 16, LayoutNchw, 1, embeddedWeightData + 134528, 0},  // W16
    {P "expanded_conv/depthwise/depthwise_weights_fused_bn", 16, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 134592, 0},  // W17
    {P "expanded_conv/project/Conv2D_bias_fused_bn", 1, 1, 1, 16, LayoutNchw, 1, embeddedWeightData + 134784, 0},  // W18
    {P "expanded_conv/project/Conv2D_weights_fused_bn", 16, 1, 1, 16, LayoutNchw, 1, embeddedWeightData + 134848, 0},  // W19
    {P "expanded_conv_1/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 72, LayoutNchw, 1, embeddedWeightData + 135104, 0},  // W20
    {P "expanded_conv_1/depthwise/depthwise_weights_fused_bn", 72, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 135232, 0},  // W21
    {P "expanded_conv_1/project/Conv2D_bias_fused_bn", 1, 1, 1, 24, LayoutNchw, 1, embeddedWeightData + 135936, 0},  // W22
    {P "expanded_conv_1/project/Conv2D_weights_fused_bn", 24, 1, 1, 72, LayoutNchw, 1, embeddedWeightData + 136000, 0},  // W23
    {P "expanded_conv_10/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 576, LayoutNchw, 1, embeddedWeightData + 137728, 0},  // W24
    {P "expanded_conv_10/depthwise/depthwise_weights_fused_bn", 576, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 138304, 0},  // W25
    {P "expanded_conv_10/expand/Conv2D_bias_fused_bn", 1, 1, 1, 576, LayoutNchw, 1, embeddedWeightData + 143488, 0},  // W26
    {P "expanded_conv_10/expand/Conv2D_weights_fused_bn", 576, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 144064, 0},  // W27
    {P "expanded_conv_10/project/Conv2D_bias_fused_bn", 1, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 199360, 0},  // W28
    {P "expanded_conv_10/project/Conv2D_weights_fused_bn", 96, 1, 1, 576, LayoutNchw, 1, embeddedWeightData + 199488, 0},  // W29
    {P "expanded_conv_2/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 88, LayoutNchw, 1, embeddedWeightData + 254784, 0},  // W30
    {P "expanded_conv_2/depthwise/depthwise_weights_fused_bn", 88, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 254912, 0},  // W31
    {P "expanded_conv_2/project/Conv2D_bias_fused_bn", 1, 1, 1, 24, LayoutNchw, 1, embeddedWeightData + 255744, 0},  // W32
    {P "expanded_conv_2/project/Conv2D_weights_fused_bn", 24, 1, 1, 88, LayoutNchw, 1, embeddedWeightData + 255808, 0},  // W33
    {P "expanded_conv_3/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 257920, 0},  // W34
    {P "expanded_conv_3/depthwise/depthwise_weights_fused_bn", 96, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 258048, 0},  // W35
    {P "expanded_conv_3/expand/Conv2D_bias_fused_bn", 1, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 258944, 0},  // W36
    {P "expanded_conv_3/expand/Conv2D_weights_fused_bn", 96, 1, 1, 24, LayoutNchw, 1, embeddedWeightData + 259072, 0},  // W37
    {P "expanded_conv_3/project/Conv2D_bias_fused_bn", 1, 1, 1, 40, LayoutNchw, 1, embeddedWeightData + 261376, 0},  // W38
    {P "expanded_conv_3/project/Conv2D_weights_fused_bn", 40, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 261440, 0},  // W39
    {P "expanded_conv_4/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 240, LayoutNchw, 1, embeddedWeightData + 265280, 0},  // W40
    {P "expanded_conv_4/depthwise/depthwise_weights_fused_bn", 240, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 265536, 0},  // W41
    {P "expanded_conv_4/project/Conv2D_bias_fused_bn", 1, 1, 1, 40, LayoutNchw, 1, embeddedWeightData + 267712, 0},  // W42
    {P "expanded_conv_4/project/Conv2D_weights_fused_bn", 40, 1, 1, 240, LayoutNchw, 1, embeddedWeightData + 267776, 0},  // W43
    {P "expanded_conv_5/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 240, LayoutNchw, 1, embeddedWeightData + 277376, 0},  // W44
    {P "expanded_conv_5/depthwise/depthwise_weights_fused_bn", 240, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 277632, 0},  // W45
    {P "expanded_conv_5/expand/Conv2D_bias_fused_bn", 1, 1, 1, 240, LayoutNchw, 1, embeddedWeightData + 279808, 0},  // W46
    {P "expanded_conv_5/expand/Conv2D_weights_fused_bn", 240, 1, 1, 40, LayoutNchw, 1, embeddedWeightData + 280064, 0},  // W47
    {P "expanded_conv_5/project/Conv2D_bias_fused_bn", 1, 1, 1, 40, LayoutNchw, 1, embeddedWeightData + 289664, 0},  // W48
    {P "expanded_conv_5/project/Conv2D_weights_fused_bn", 40, 1, 1, 240, LayoutNchw, 1, embeddedWeightData + 289728, 0},  // W49
    {P "expanded_conv_6/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 120, LayoutNchw, 1, embeddedWeightData + 299328, 0},  // W50
    {P "expanded_conv_6/depthwise/depthwise_weights_fused_bn", 120, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 299456, 0},  // W51
    {P "expanded_conv_6/expand/Conv2D_bias_fused_bn", 1, 1, 1, 120, LayoutNchw, 1, embeddedWeightData + 300544, 0},  // W52
    {P "expanded_conv_6/expand/Conv2D_weights_fused_bn", 120, 1, 1, 40, LayoutNchw, 1, embeddedWeightData + 300672, 0},  // W53
    {P "expanded_conv_6/project/Conv2D_bias_fused_bn", 1, 1, 1, 48, LayoutNchw, 1, embeddedWeightData + 305472, 0},  // W54
    {P "expanded_conv_6/project/Conv2D_weights_fused_bn", 48, 1, 1, 120, LayoutNchw, 1, embeddedWeightData + 305536, 0},  // W55
    {P "expanded_conv_7/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 144, LayoutNchw, 1, embeddedWeightData + 311296, 0},  // W56
    {P "expanded_conv_7/depthwise/depthwise_weights_fused_bn", 144, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 311488, 0},  // W57
    {P "expanded_conv_7/project/Conv2D_bias_fused_bn", 1, 1, 1, 48, LayoutNchw, 1, embeddedWeightData + 312832, 0},  // W58
    {P "expanded_conv_7/project/Conv2D_weights_fused_bn", 48, 1, 1, 144, LayoutNchw, 1, embeddedWeightData + 312896, 0},  // W59
    {P "expanded_conv_8/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 288, LayoutNchw, 1, embeddedWeightData + 319808, 0},  // W60
    {P "expanded_conv_8/depthwise/depthwise_weights_fused_bn", 288, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 320128, 0},  // W61
    {P "expanded_conv_8/expand/Conv2D_bias_fused_bn", 1, 1, 1, 288, LayoutNchw, 1, embeddedWeightData + 322752, 0},  // W62
    {P "expanded_conv_8/expand/Conv2D_weights_fused_bn", 288, 1, 1, 48, LayoutNchw, 1, embeddedWeightData + 323072, 0},  // W63
    {P "expanded_conv_8/project/Conv2D_bias_fused_bn", 1, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 336896, 0},  // W64
    {P "expanded_conv_8/project/Conv2D_weights_fused_bn", 96, 1, 1, 288, LayoutNchw, 1, embeddedWeightData + 337024, 0},  // W65
    {P "expanded_conv_9/depthwise/depthwise_bias_fused_bn", 1, 1, 1, 576, LayoutNchw, 1, embeddedWeightData + 364672, 0},  // W66
    {P "expanded_conv_9/depthwise/depthwise_weights_fused_bn", 576, 3, 3, 1, LayoutNchw, 1, embeddedWeightData + 365248, 0},  // W67
    {P "expanded_conv_9/project/Conv2D_bias_fused_bn", 1, 1, 1, 96, LayoutNchw, 1, embeddedWeightData + 370432, 0},  // W68
    {P "expanded_conv_9/project/Conv2D_weights_fused_bn", 96, 1, 1, 576, LayoutNchw, 1, embeddedWeightData + 370560, 0},  // W69
};

// Tensor names list inputs first and the output last, and a record may only read what an earlier
// one wrote. Convolution parameters are kernel, left, right, top and bottom padding, strides, two
// ones, and for depthwise the channel count as group. Stride 2 with padding 0, 1 halves the side:
// (224 + 1 - 3) / 2 + 1 = 112 at L0, then 56, 28, 14 and 7 at L3, L8, L20 and L58. HardSigmoid and
// Mul pairs read the same tensor, forming a hard-swish. Add records such as L16 reread an older
// output (L10's), which must survive until then.
const LayerRecord embeddedLayerRecords[kEmbeddedLayerRecordCount] = {
    {P "Conv/BatchNorm/FusedBatchNormV3_0", "Conv", {3, 3, 0, 1, 0, 1, 2, 2, 1, 1}, nullptr,
     {"input_1", P "Conv/BatchNorm/FusedBatchNormV3_0"},
     {P "Conv/Conv2D_weights_fused_bn", P "Conv/Conv2D_bias_fused_bn"}},  // L0
    {"Max__17_0", "HardSigmoid", {8}, nullptr,
     {P "Conv/BatchNorm/FusedBatchNormV3_0", "Max__17_0"},
     {}},  // L1
    {P "activation/mul_1_0", "Mul", {}, nullptr,
     {P "Conv/BatchNorm/FusedBatchNormV3_0", "Max__17_0", P "activation/mul_1_0"},
     {}},  // L2
    {P "expanded_conv/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 0, 1, 0, 1, 2, 2, 1, 1, 16}, nullptr,
     {P "activation/mul_1_0", P "expanded_conv/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv/depthwise/depthwise_weights_fused_bn", P "expanded_conv/depthwise/depthwise_bias_fused_bn"}},  // L3
    {P "activation_1/Relu_0", "Relu", {1}, nullptr,
     {P "expanded_conv/depthwise/BatchNorm/FusedBatchNormV3_0", P "activation_1/Relu_0"},
     {}},  // L4
    {P "expanded_conv/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_1/Relu_0", P "expanded_conv/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv/project/Conv2D_weights_fused_bn", P "expanded_conv/project/Conv2D_bias_fused_bn"}},  // L5
    {P "expanded_conv_1/expand/Conv2D_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_1/expand/Conv2D_0"},
     {"241", "243"}},  // L6
    {P "activation_2/Relu_0", "Relu", {1}, nullptr,
     {P "expanded_conv_1/expand/Conv2D_0", P "activation_2/Relu_0"},
     {}},  // L7
    {P "expanded_conv_1/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 0, 1, 0, 1, 2, 2, 1, 1, 72}, nullptr,
     {P "activation_2/Relu_0", P "expanded_conv_1/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_1/depthwise/depthwise_weights_fused_bn", P "expanded_conv_1/depthwise/depthwise_bias_fused_bn"}},  // L8
    {P "activation_3/Relu_0", "Relu", {1}, nullptr,
     {P "expanded_conv_1/depthwise/BatchNorm/FusedBatchNormV3_0", P "activation_3/Relu_0"},
     {}},  // L9
    {P "expanded_conv_1/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_3/Relu_0", P "expanded_conv_1/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_1/project/Conv2D_weights_fused_bn", P "expanded_conv_1/project/Conv2D_bias_fused_bn"}},  // L10
    {P "expanded_conv_2/expand/Conv2D_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_1/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_2/expand/Conv2D_0"},
     {"245", "247"}},  // L11
    {P "activation_4/Relu_0", "Relu", {1}, nullptr,
     {P "expanded_conv_2/expand/Conv2D_0", P "activation_4/Relu_0"},
     {}},  // L12
    {P "expanded_conv_2/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 88}, nullptr,
     {P "activation_4/Relu_0", P "expanded_conv_2/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_2/depthwise/depthwise_weights_fused_bn", P "expanded_conv_2/depthwise/depthwise_bias_fused_bn"}},  // L13
    {P "activation_5/Relu_0", "Relu", {1}, nullptr,
     {P "expanded_conv_2/depthwise/BatchNorm/FusedBatchNormV3_0", P "activation_5/Relu_0"},
     {}},  // L14
    {P "expanded_conv_2/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_5/Relu_0", P "expanded_conv_2/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_2/project/Conv2D_weights_fused_bn", P "expanded_conv_2/project/Conv2D_bias_fused_bn"}},  // L15
    {P "expanded_conv_2/Add/add_0", "Add", {}, nullptr,
     {P "expanded_conv_1/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_2/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_2/Add/add_0"},
     {}},  // L16
    {P "expanded_conv_3/expand/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_2/Add/add_0", P "expanded_conv_3/expand/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_3/expand/Conv2D_weights_fused_bn", P "expanded_conv_3/expand/Conv2D_bias_fused_bn"}},  // L17
    {"Max__104_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_3/expand/BatchNorm/FusedBatchNormV3_0", "Max__104_0"},
     {}},  // L18
    {P "activation_6/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_3/expand/BatchNorm/FusedBatchNormV3_0", "Max__104_0", P "activation_6/mul_1_0"},
     {}},  // L19
    {P "expanded_conv_3/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 0, 1, 0, 1, 2, 2, 1, 1, 96}, nullptr,
     {P "activation_6/mul_1_0", P "expanded_conv_3/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_3/depthwise/depthwise_weights_fused_bn", P "expanded_conv_3/depthwise/depthwise_bias_fused_bn"}},  // L20
    {"Max__121_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_3/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__121_0"},
     {}},  // L21
    {P "activation_7/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_3/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__121_0", P "activation_7/mul_1_0"},
     {}},  // L22
    {P "expanded_conv_3/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_7/mul_1_0", P "expanded_conv_3/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_3/project/Conv2D_weights_fused_bn", P "expanded_conv_3/project/Conv2D_bias_fused_bn"}},  // L23
    {P "expanded_conv_4/expand/Conv2D_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_3/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_4/expand/Conv2D_0"},
     {"249", "251"}},  // L24
    {"Max__143_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_4/expand/Conv2D_0", "Max__143_0"},
     {}},  // L25
    {P "activation_8/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_4/expand/Conv2D_0", "Max__143_0", P "activation_8/mul_1_0"},
     {}},  // L26
    {P "expanded_conv_4/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 240}, nullptr,
     {P "activation_8/mul_1_0", P "expanded_conv_4/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_4/depthwise/depthwise_weights_fused_bn", P "expanded_conv_4/depthwise/depthwise_bias_fused_bn"}},  // L27
    {"Max__160_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_4/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__160_0"},
     {}},  // L28
    {P "activation_9/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_4/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__160_0", P "activation_9/mul_1_0"},
     {}},  // L29
    {P "expanded_conv_4/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_9/mul_1_0", P "expanded_conv_4/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_4/project/Conv2D_weights_fused_bn", P "expanded_conv_4/project/Conv2D_bias_fused_bn"}},  // L30
    {P "expanded_conv_4/Add/add_0", "Add", {}, nullptr,
     {P "expanded_conv_3/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_4/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_4/Add/add_0"},
     {}},  // L31
    {P "expanded_conv_5/expand/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_4/Add/add_0", P "expanded_conv_5/expand/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_5/expand/Conv2D_weights_fused_bn", P "expanded_conv_5/expand/Conv2D_bias_fused_bn"}},  // L32
    {"Max__182_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_5/expand/BatchNorm/FusedBatchNormV3_0", "Max__182_0"},
     {}},  // L33
    {P "activation_10/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_5/expand/BatchNorm/FusedBatchNormV3_0", "Max__182_0", P "activation_10/mul_1_0"},
     {}},  // L34
    {P "expanded_conv_5/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 240}, nullptr,
     {P "activation_10/mul_1_0", P "expanded_conv_5/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_5/depthwise/depthwise_weights_fused_bn", P "expanded_conv_5/depthwise/depthwise_bias_fused_bn"}},  // L35
    {"Max__199_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_5/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__199_0"},
     {}},  // L36
    {P "activation_11/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_5/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__199_0", P "activation_11/mul_1_0"},
     {}},  // L37
    {P "expanded_conv_5/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_11/mul_1_0", P "expanded_conv_5/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_5/project/Conv2D_weights_fused_bn", P "expanded_conv_5/project/Conv2D_bias_fused_bn"}},  // L38
    {P "expanded_conv_5/Add/add_0", "Add", {}, nullptr,
     {P "expanded_conv_4/Add/add_0", P "expanded_conv_5/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_5/Add/add_0"},
     {}},  // L39
    {P "expanded_conv_6/expand/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_5/Add/add_0", P "expanded_conv_6/expand/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_6/expand/Conv2D_weights_fused_bn", P "expanded_conv_6/expand/Conv2D_bias_fused_bn"}},  // L40
    {"Max__221_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_6/expand/BatchNorm/FusedBatchNormV3_0", "Max__221_0"},
     {}},  // L41
    {P "activation_12/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_6/expand/BatchNorm/FusedBatchNormV3_0", "Max__221_0", P "activation_12/mul_1_0"},
     {}},  // L42
    {P "expanded_conv_6/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 120}, nullptr,
     {P "activation_12/mul_1_0", P "expanded_conv_6/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_6/depthwise/depthwise_weights_fused_bn", P "expanded_conv_6/depthwise/depthwise_bias_fused_bn"}},  // L43
    {"Max__238_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_6/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__238_0"},
     {}},  // L44
    {P "activation_13/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_6/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__238_0", P "activation_13/mul_1_0"},
     {}},  // L45
    {P "expanded_conv_6/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_13/mul_1_0", P "expanded_conv_6/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_6/project/Conv2D_weights_fused_bn", P "expanded_conv_6/project/Conv2D_bias_fused_bn"}},  // L46
    {P "expanded_conv_7/expand/Conv2D_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_6/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_7/expand/Conv2D_0"},
     {"253", "255"}},  // L47
    {"Max__260_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_7/expand/Conv2D_0", "Max__260_0"},
     {}},  // L48
    {P "activation_14/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_7/expand/Conv2D_0", "Max__260_0", P "activation_14/mul_1_0"},
     {}},  // L49
    {P "expanded_conv_7/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 144}, nullptr,
     {P "activation_14/mul_1_0", P "expanded_conv_7/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_7/depthwise/depthwise_weights_fused_bn", P "expanded_conv_7/depthwise/depthwise_bias_fused_bn"}},  // L50
    {"Max__277_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_7/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__277_0"},
     {}},  // L51
    {P "activation_15/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_7/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__277_0", P "activation_15/mul_1_0"},
     {}},  // L52
    {P "expanded_conv_7/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_15/mul_1_0", P "expanded_conv_7/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_7/project/Conv2D_weights_fused_bn", P "expanded_conv_7/project/Conv2D_bias_fused_bn"}},  // L53
    {P "expanded_conv_7/Add/add_0", "Add", {}, nullptr,
     {P "expanded_conv_6/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_7/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_7/Add/add_0"},
     {}},  // L54
    {P "expanded_conv_8/expand/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_7/Add/add_0", P "expanded_conv_8/expand/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_8/expand/Conv2D_weights_fused_bn", P "expanded_conv_8/expand/Conv2D_bias_fused_bn"}},  // L55
    {"Max__299_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_8/expand/BatchNorm/FusedBatchNormV3_0", "Max__299_0"},
     {}},  // L56
    {P "activation_16/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_8/expand/BatchNorm/FusedBatchNormV3_0", "Max__299_0", P "activation_16/mul_1_0"},
     {}},  // L57
    {P "expanded_conv_8/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 0, 1, 0, 1, 2, 2, 1, 1, 288}, nullptr,
     {P "activation_16/mul_1_0", P "expanded_conv_8/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_8/depthwise/depthwise_weights_fused_bn", P "expanded_conv_8/depthwise/depthwise_bias_fused_bn"}},  // L58
    {"Max__316_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_8/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__316_0"},
     {}},  // L59
    {P "activation_17/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_8/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__316_0", P "activation_17/mul_1_0"},
     {}},  // L60
    {P "expanded_conv_8/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_17/mul_1_0", P "expanded_conv_8/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_8/project/Conv2D_weights_fused_bn", P "expanded_conv_8/project/Conv2D_bias_fused_bn"}},  // L61
    {P "expanded_conv_9/expand/Conv2D_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_8/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_9/expand/Conv2D_0"},
     {"257", "259"}},  // L62
    {"Max__338_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_9/expand/Conv2D_0", "Max__338_0"},
     {}},  // L63
    {P "activation_18/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_9/expand/Conv2D_0", "Max__338_0", P "activation_18/mul_1_0"},
     {}},  // L64
    {P "expanded_conv_9/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 576}, nullptr,
     {P "activation_18/mul_1_0", P "expanded_conv_9/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_9/depthwise/depthwise_weights_fused_bn", P "expanded_conv_9/depthwise/depthwise_bias_fused_bn"}},  // L65
    {"Max__355_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_9/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__355_0"},
     {}},  // L66
    {P "activation_19/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_9/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__355_0", P "activation_19/mul_1_0"},
     {}},  // L67
    {P "expanded_conv_9/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_19/mul_1_0", P "expanded_conv_9/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_9/project/Conv2D_weights_fused_bn", P "expanded_conv_9/project/Conv2D_bias_fused_bn"}},  // L68
    {P "expanded_conv_9/Add/add_0", "Add", {}, nullptr,
     {P "expanded_conv_8/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_9/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_9/Add/add_0"},
     {}},  // L69
    {P "expanded_conv_10/expand/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_9/Add/add_0", P "expanded_conv_10/expand/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_10/expand/Conv2D_weights_fused_bn", P "expanded_conv_10/expand/Conv2D_bias_fused_bn"}},  // L70
    {"Max__377_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_10/expand/BatchNorm/FusedBatchNormV3_0", "Max__377_0"},
     {}},  // L71
    {P "activation_20/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_10/expand/BatchNorm/FusedBatchNormV3_0", "Max__377_0", P "activation_20/mul_1_0"},
     {}},  // L72
    {P "expanded_conv_10/depthwise/BatchNorm/FusedBatchNormV3_0", "DepthwiseConv", {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 576}, nullptr,
     {P "activation_20/mul_1_0", P "expanded_conv_10/depthwise/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_10/depthwise/depthwise_weights_fused_bn", P "expanded_conv_10/depthwise/depthwise_bias_fused_bn"}},  // L73
    {"Max__394_0", "HardSigmoid", {8}, nullptr,
     {P "expanded_conv_10/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__394_0"},
     {}},  // L74
    {P "activation_21/mul_1_0", "Mul", {}, nullptr,
     {P "expanded_conv_10/depthwise/BatchNorm/FusedBatchNormV3_0", "Max__394_0", P "activation_21/mul_1_0"},
     {}},  // L75
    {P "expanded_conv_10/project/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "activation_21/mul_1_0", P "expanded_conv_10/project/BatchNorm/FusedBatchNormV3_0"},
     {P "expanded_conv_10/project/Conv2D_weights_fused_bn", P "expanded_conv_10/project/Conv2D_bias_fused_bn"}},  // L76
    {P "expanded_conv_10/Add/add_0", "Add", {}, nullptr,
     {P "expanded_conv_9/Add/add_0", P "expanded_conv_10/project/BatchNorm/FusedBatchNormV3_0", P "expanded_conv_10/Add/add_0"},
     {}},  // L77
    {P "Conv_1_reduce/BatchNorm/FusedBatchNormV3_0", "Conv", {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, nullptr,
     {P "expanded_conv_10/Add/add_0", P "Conv_1_reduce/BatchNorm/FusedBatchNormV3_0"},
     {P "Conv_1_reduce/Conv2D_weights_fused_bn", P "Conv_1_reduce/Conv2D_bias_fused_bn"}},  // L78
    {"Max__416_0", "HardSigmoid", {8}, nullptr,
     {P "Conv_1_reduce/BatchNorm/FusedBatchNormV3_0", "Max__416_0"},
     {}},  // L79
    {P "activation_22/mul_1_0", "Mul", {}, nullptr,
     {P "Conv_1_reduce/BatchNorm/FusedBatchNormV3_0", "Max__416_0", P "activation_22/mul_1_0"},
     {}},  // L80
    {P "global_average_pooling2d/Mean_0", "GlobalAveragePool", {}, nullptr,
     {P "activation_22/mul_1_0", P "global_average_pooling2d/Mean_0"},
     {}},  // L81
    {P "dense/MatMul_0", "MatMul", {}, nullptr,
     {P "global_average_pooling2d/Mean_0", P "dense/MatMul_0"},
     {P "dense/MatMul/ReadVariableOp_0"}},  // L82
    {"dense", "Add", {}, nullptr,
     {P "dense/MatMul_0", "dense"},
     {P "dense/BiasAdd/ReadVariableOp_0"}},  // L83
    {"activation_softmax", "Softmax", {}, nullptr,
     {"dense", "output"},
     {}},  // L84
};

#undef P

}  // namespace VexaMobile
