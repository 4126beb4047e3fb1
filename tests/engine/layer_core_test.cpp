// The core layer classes: wiring from records, parameters, shape inference and shape strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core_layers.h"
#include "tests/engine/layer_test_support.h"

using namespace VexaMobile;
using namespace layertest;

namespace {

// Looks for the layer by address, so another layer with the same name does not count.
bool consumes(const Tensor& tensor, const Layer* layer) {
    for (const Layer* c : tensor.consumers)
        if (c == layer) return true;
    return false;
}

// The network has no run environment: wiring and shape inference are tested without one.
class CoreLayers : public ::testing::Test {
protected:
    Net net{nullptr};
    RecordStore store;
};

TEST_F(CoreLayers, BinaryOpCodeFromTypeAndParams) {
    struct Case {
        const char* type;
        int32_t param0;
        int32_t expected;
    };
    // The type "Mul" forces code 2 whatever parameter 0 says, as the rows with 0 and 7 show. The
    // other types take parameter 0 as it is, and parameter 1 sets withRelu.
    const Case cases[] = {{"Mul", 0, 2}, {"BinaryOp", 2, 2}, {"Add", 0, 0}, {"BinaryOp", 5, 5},
                          {"Mul", 7, 2}};
    for (const Case& c : cases) {
        auto* op = addLayer<ProbeBinaryOp>(net, store, "b", c.type, {"p", "q", "r"}, {}, {c.param0, 1});
        EXPECT_EQ(op->op, c.expected) << c.type << " " << c.param0;
        EXPECT_EQ(op->withRelu, 1);
        EXPECT_EQ(op->type, c.type);
        EXPECT_TRUE(op->isPointwise());
    }
}

TEST_F(CoreLayers, BinaryOpWiresInputsOutputAndConstants) {
    addWeight(net, "bias", 1, 1, 1, 3);
    auto* add = addLayer<ProbeBinaryOp>(net, store, "add", "Add", {"p", "q", "sum"}, {"bias"});
    Tensor& p = net.blobs["p"];
    Tensor& q = net.blobs["q"];
    Tensor& sum = net.blobs["sum"];
    Tensor& bias = net.weights["bias"];
    // The last tensor name is the output and those before it are inputs. Constants from the weight
    // list are appended behind them, which gives p, q, bias.
    ASSERT_EQ(add->inputs.size(), 3u);
    EXPECT_EQ(add->inputs[0], &p);
    EXPECT_EQ(add->inputs[1], &q);
    EXPECT_EQ(add->inputs[2], &bias);
    EXPECT_TRUE(consumes(p, add) && consumes(q, add));
    EXPECT_TRUE(bias.consumers.empty());  // constants get no consumer link
    ASSERT_EQ(add->outputs.size(), 1u);
    EXPECT_EQ(add->outputs[0], &sum);
    EXPECT_EQ(sum.producer, add);
    EXPECT_EQ(sum.name, "sum");

    // A record naming only its output still gets it.
    auto* lone = addLayer<ProbeBinaryOp>(net, store, "lone", "BinaryOp", {"only"});
    EXPECT_TRUE(lone->inputs.empty());
    EXPECT_EQ(lone->outputs[0], &net.blobs["only"]);
}

TEST_F(CoreLayers, ConvWeightsBiasAndGeometryFromTheRecord) {
    addWeight(net, "w", 16, 3, 3, 3);
    addWeight(net, "b", 1, 1, 1, 16);
    // Slots 0 and 1 hold the kernel, 2 to 5 the pads, 6 and 7 the strides, 8 and 9 the dilations,
    // and 13 the tag.
    auto* both = addLayer<ProbeConv>(net, store, "c0", "Conv", {"in", "out0"}, {"w", "b"},
                                     {3, 3, 0, 1, 0, 1, 2, 2, 0, 0, 0, 0, 0, 77});
    EXPECT_EQ(both->weights, &net.weights["w"]);
    EXPECT_EQ(both->bias, &net.weights["b"]);
    EXPECT_EQ(both->quantMode, 0);
    // The record holds 0 for both dilations, and the layer turns that into 1, the value for an
    // undilated kernel.
    EXPECT_EQ(both->dilationW, 1);
    EXPECT_EQ(both->dilationH, 1);
    EXPECT_EQ(both->padRight, 1);
    EXPECT_EQ(both->padBottom, 1);
    EXPECT_EQ(both->strideW, 2);
    EXPECT_EQ(both->tag, 77);
    // The tag is passed on to the output tensor as well as kept in the layer.
    EXPECT_EQ(net.blobs["out0"].tag, 77);
    EXPECT_EQ(both->inputs[0], &net.blobs["in"]);
    EXPECT_TRUE(consumes(net.blobs["in"], both));
    EXPECT_EQ(net.blobs["out0"].producer, both);
    EXPECT_FALSE(both->isPointwise());
    EXPECT_FALSE(both->dequantizeOutput);

    // A weight without a bias reads the network's zero tensor.
    auto* weightOnly = addLayer<ProbeConv>(net, store, "c1", "Conv", {"in", "out1"}, {"w"},
                                           {1, 1, 0, 0, 0, 0, 1, 1, 3, 2});
    EXPECT_EQ(weightOnly->bias, &net.weights[kDummyZeroTensorName]);
    // Slots 8 and 9 are width first, then height; the uneven pair 3 and 2 would expose a swap.
    EXPECT_EQ(weightOnly->dilationW, 3);
    EXPECT_EQ(weightOnly->dilationH, 2);
    EXPECT_TRUE(weightOnly->isPointwise());

    // Three tensor names: two inputs, then the output.
    auto* three = addLayer<ProbeConv>(net, store, "c2", "Conv", {"in", "extra", "out2"}, {"w"});
    ASSERT_EQ(three->inputs.size(), 2u);
    EXPECT_EQ(three->inputs[1], &net.blobs["extra"]);
    EXPECT_EQ(three->outputs[0], &net.blobs["out2"]);

    // No weights at all.
    auto* none = addLayer<ProbeConv>(net, store, "c3", "Conv", {"in", "out3"}, {"missing"});
    // A name that is not in the weight map counts as no weight. The bias then stays null too: the
    // zero tensor stands in only where a weight exists.
    EXPECT_EQ(none->weights, nullptr);
    EXPECT_EQ(none->bias, nullptr);
}

TEST_F(CoreLayers, ConvQuantisedWeightLists) {
    for (const char* name : {"q0", "q1", "q2", "q3", "q4", "q5", "w", "b"}) addWeight(net, name, 8, 1, 1, 8);
    // Eight names are six quantisation tensors followed by weight and bias, which selects mode 2.
    auto* mode2 = addLayer<ProbeConv>(net, store, "m2", "Conv", {"in", "o2"},
                                      {"q0", "q1", "q2", "q3", "q4", "q5", "w", "b"});
    EXPECT_EQ(mode2->quantMode, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mode2->quantTensors[i], &net.weights["q" + std::to_string(i)]);
    EXPECT_EQ(mode2->weights, &net.weights["w"]);
    EXPECT_EQ(mode2->bias, &net.weights["b"]);

    // Four names are three quantisation tensors and the weight, which selects mode 1. The three go
    // to slots 0, 2 and 4, so code that reads slot 1 must expect null in this mode. With no fifth
    // name the bias falls back to the zero tensor.
    auto* mode1 = addLayer<ProbeConv>(net, store, "m1", "Conv", {"in", "o1"}, {"q0", "q1", "q2", "w"});
    EXPECT_EQ(mode1->quantMode, 1);
    EXPECT_EQ(mode1->quantTensors[0], &net.weights["q0"]);
    EXPECT_EQ(mode1->quantTensors[1], nullptr);
    EXPECT_EQ(mode1->quantTensors[2], &net.weights["q1"]);
    EXPECT_EQ(mode1->quantTensors[4], &net.weights["q2"]);
    EXPECT_EQ(mode1->weights, &net.weights["w"]);
    EXPECT_EQ(mode1->bias, &net.weights[kDummyZeroTensorName]);
}

TEST_F(CoreLayers, DepthwiseGroupZeroBecomesOne) {
    addWeight(net, "dw", 16, 3, 3, 1);
    // Slot 10 is the group count, after the ten geometry slots shared with the plain convolution.
    auto* zero = addLayer<ProbeDepthwiseConv>(net, store, "d0", "DepthwiseConv", {"in", "o0"}, {"dw"},
                                              {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0});
    EXPECT_EQ(zero->group, 1);
    auto* sixteen = addLayer<ProbeDepthwiseConv>(net, store, "d1", "DepthwiseConv", {"in", "o1"}, {"dw"},
                                                 {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 16});
    EXPECT_EQ(sixteen->group, 16);
    core::Conv* asConv = sixteen;  // a depthwise convolution is a convolution
    EXPECT_EQ(asConv->kernelW, 3);
}

TEST_F(CoreLayers, ActivationParametersAndWiring) {
    addWeight(net, "slopes", 1, 1, 1, 8);
    LayerRecord record = store.make("leaky", "LeakyRelu", {"a", "b"}, {"slopes"}, {6});
    // One float slot feeds both cap and alpha. It has to be set before the layer is built, as the
    // constructor reads the record; hence the direct construction instead of addLayer.
    setParamFloat(record, 16, 0.25f);
    ProbeActivation leaky(&record, &net.blobs, &net.weights);
    EXPECT_EQ(leaky.activationType, 6);
    EXPECT_EQ(leaky.cap, 0.25f);
    EXPECT_EQ(leaky.alpha, 0.25f);
    EXPECT_EQ(leaky.slopes, &net.weights["slopes"]);
    EXPECT_EQ(leaky.inputs[0], &net.blobs["a"]);
    EXPECT_EQ(leaky.outputs[0], &net.blobs["b"]);
    EXPECT_TRUE(consumes(net.blobs["a"], &leaky));
    EXPECT_EQ(net.blobs["b"].producer, &leaky);

    // The type name does not set the kind.
    auto* relu = addLayer<ProbeActivation>(net, store, "r", "Relu", {"a", "c"});
    // The record has no parameters, so the kind reads as 0 although the type says Relu.
    EXPECT_EQ(relu->activationType, 0);
    EXPECT_EQ(relu->slopes, nullptr);
}

TEST_F(CoreLayers, InPlaceActivationIsHandedToTheProducer) {
    addWeight(net, "w", 8, 1, 1, 8);
    auto* conv = addLayer<ProbeConv>(net, store, "conv", "Conv", {"in", "t"}, {"w"});
    Tensor& t = net.blobs["t"];
    // A copy taken before the relu exists, to show that an in-place activation does not register
    // as a consumer. The conv also stays the producer, so the tensor never looks as if it were
    // written and read by the relu itself.
    const std::vector<Layer*> consumersBefore = t.consumers;
    auto* relu = addLayer<ProbeActivation>(net, store, "relu", "Relu", {"t", "t"}, {}, {1});
    ASSERT_EQ(conv->fusedActivations.size(), 1u);
    EXPECT_EQ(conv->fusedActivations[0], relu);
    EXPECT_EQ(relu->inputs[0], &t);
    EXPECT_EQ(relu->outputs[0], &t);
    EXPECT_EQ(t.producer, conv);
    EXPECT_EQ(t.consumers, consumersBefore);

    // In place on a tensor nobody writes: nothing to hand over, nothing breaks.
    auto* orphan = addLayer<ProbeActivation>(net, store, "o", "Relu", {"free", "free"}, {}, {1});
    EXPECT_EQ(orphan->inputs[0], &net.blobs["free"]);
    EXPECT_EQ(net.blobs["free"].producer, nullptr);
}

// One row gives the input size, the record parameters and the expected output. The string reads
// kernel height x width, stride height x width, then output channels, height and width, and last
// the input channels.
struct ConvShapeCase {
    int32_t inH, inW, inC;
    std::vector<int32_t> params;
    int32_t outC, outH, outW;
    std::string describe;
};

class CoreConvShapes : public CoreLayers, public ::testing::WithParamInterface<ConvShapeCase> {};

TEST_P(CoreConvShapes, OutputShapeFlopsAndShapeString) {
    const ConvShapeCase& c = GetParam();
    // The weight is laid out as filters, kernel height, kernel width, input channels. The number
    // of output channels appears nowhere in the record and comes from the filter count.
    addWeight(net, "w", c.outC, c.params[1], c.params[0], c.inC);
    Tensor* in = shapeBlob(net, "in", c.inH, c.inW, c.inC);
    in->layoutId = LayoutNhwc;
    auto* conv = addLayer<ProbeConv>(net, store, "conv", "Conv", {"in", "out"}, {"w"}, c.params);
    ASSERT_TRUE(conv->reshape());
    const Tensor& out = net.blobs["out"];
    EXPECT_EQ(out.n, 1);
    EXPECT_EQ(out.h, c.outH);
    EXPECT_EQ(out.w, c.outW);
    EXPECT_EQ(out.c, c.outC);
    EXPECT_EQ(out.layoutId, LayoutNhwc);
    // Two operations per weight and output position. The first row gives 16 * 3 * 3 * 3 = 432
    // weights and 2 * 432 * 112 * 112 = 10838016; the 64-bit type keeps larger products from
    // overflowing.
    const int64_t weightCount = int64_t(c.outC) * c.params[1] * c.params[0] * c.inC;
    EXPECT_EQ(conv->flops, 2 * weightCount * c.outH * c.outW);
    EXPECT_EQ(conv->describe(), c.describe);
}

// Each size is (input + pads - dilation * (kernel - 1) - 1) / stride + 1, rounded down. The first
// row gives (224 + 1 - 2 - 1) / 2 + 1 = 112. In the last row the height is 14 / 3 + 1 = 5 and the
// width 12 / 2 + 1 = 7.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreConvShapes,
    ::testing::Values(
        // 224x224, 3x3 stride 2, pads right and bottom 1 only: 112x112.
        ConvShapeCase{224, 224, 3, {3, 3, 0, 1, 0, 1, 2, 2, 1, 1}, 16, 112, 112, "3x3_s2x2_16x112x112x3"},
        // Pads summing to kernel - 1 at stride 1 keep the size.
        ConvShapeCase{56, 56, 16, {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, 24, 56, 56, "1x1_24x56x56x16"},
        ConvShapeCase{13, 9, 8, {3, 3, 1, 1, 1, 1, 1, 1, 1, 1}, 8, 13, 9, "3x3_s1x1_8x13x9x8"},
        ConvShapeCase{13, 9, 8, {5, 5, 0, 4, 4, 0, 1, 1, 0, 0}, 8, 13, 9, "5x5_s1x1_8x13x9x8"},
        // Dilation 2 widens a 3x3 window to 5x5; non-square strides.
        ConvShapeCase{20, 20, 4, {3, 3, 0, 0, 0, 0, 1, 1, 2, 2}, 4, 16, 16, "3x3_s1x1_4x16x16x4"},
        ConvShapeCase{15, 15, 4, {3, 1, 0, 0, 0, 0, 2, 3, 1, 1}, 6, 5, 7, "1x3_s3x2_6x5x7x4"}));

TEST_F(CoreLayers, ConvPrepareAnswersTrueEvenWhenReshapeFails) {
    shapeBlob(net, "in", 8, 8, 4);
    auto* noWeights = addLayer<ProbeConv>(net, store, "c", "Conv", {"in", "out"});
    EXPECT_FALSE(noWeights->reshape());
    // Differs from the base class, whose prepare returns the answer of reshape. A true here does
    // not mean that the output has a shape.
    EXPECT_TRUE(noWeights->prepare(nullptr));

    // A stride of 0 cannot divide: reshape refuses and leaves the output as it was.
    addWeight(net, "w", 4, 3, 3, 4);
    auto* zeroStride = addLayer<ProbeConv>(net, store, "z", "Conv", {"in", "zout"}, {"w"},
                                           {3, 3, 0, 0, 0, 0, 0, 1, 1, 1});
    EXPECT_FALSE(zeroStride->reshape());
    EXPECT_EQ(net.blobs["zout"].h, 0);
}

TEST_F(CoreLayers, GemmVectorByMatrix) {
    // B is 576 rows by 3 columns in height and width, and a holds its 576 values as channels. The
    // product of 1x576 and 576x3 is 1x3, and the length 3 lands in the channels of y.
    Tensor* b = addWeight(net, "B", 1, 576, 3, 1);
    b->layoutId = LayoutNchw;
    Tensor* a = shapeBlob(net, "a", 1, 1, 576);
    a->layoutId = LayoutNhwc;
    LayerRecord record = store.make("mm", "MatMul", {"a", "y"}, {"B"});
    ProbeGemm gemm(&record, &net.blobs, &net.weights);
    EXPECT_EQ(gemm.weights, b);
    // Unlike a convolution, a missing bias stays null here and is not replaced by the zero tensor.
    EXPECT_EQ(gemm.bias, nullptr);
    EXPECT_EQ(gemm.quantized, 0);
    EXPECT_EQ(gemm.alpha, 0.0f);  // a record without them reads 0.0
    EXPECT_EQ(gemm.beta, 0.0f);
    ASSERT_TRUE(gemm.reshape());
    // A reference, so the checks after the later reshapes see the updated tensor.
    const Tensor& y = net.blobs["y"];
    EXPECT_EQ(y.n, 1);
    EXPECT_EQ(y.h, 1);
    EXPECT_EQ(y.w, 1);
    EXPECT_EQ(y.c, 3);
    EXPECT_FALSE(gemm.isPointwise());
    // The shape the forward paths work on is the one reshape saw.
    EXPECT_EQ(gemm.productShape.M, 1);
    EXPECT_EQ(gemm.productShape.K, 576);
    EXPECT_EQ(gemm.productShape.N, 3);
    EXPECT_TRUE(gemm.productShape.computable());

    // Input in another layout: the length goes to w. The shape is the view reshape saw (one
    // row of 576), computable only while that row is the input's one channel: the conversion
    // to the plain order spreads channel 0 of a wider input.
    a->layoutId = LayoutNchw;
    // Only height and width change; the channel count is still 576 from the first half, which is
    // what makes the shape established but not computable.
    a->h = 1;
    a->w = 576;
    ASSERT_TRUE(gemm.reshape());
    EXPECT_EQ(y.w, 3);
    EXPECT_EQ(y.c, 1);
    EXPECT_EQ(y.layoutId, LayoutNchw);
    EXPECT_EQ(gemm.productShape.M, 1);
    EXPECT_EQ(gemm.productShape.K, 576);
    EXPECT_TRUE(gemm.productShape.established);
    EXPECT_FALSE(gemm.productShape.computable()) << "576 channels";
    a->c = 1;
    ASSERT_TRUE(gemm.reshape());
    EXPECT_TRUE(gemm.productShape.computable());
}

TEST_F(CoreLayers, GemmMatrixByMatrixIsRefused) {
    addWeight(net, "B", 1, 1, 4, 5);  // 4x5 in plain layout
    Tensor* a = shapeBlob(net, "a", 1, 3, 4);  // 3x4
    LayerRecord record = store.make("g", "Gemm", {"a", "y"}, {"B"}, {0, 0});
    setParamFloat(record, 16, 2.0f);
    setParamFloat(record, 17, 0.5f);
    ProbeGemm gemm(&record, &net.blobs, &net.weights);
    EXPECT_EQ(gemm.alpha, 2.0f);
    EXPECT_EQ(gemm.beta, 0.5f);
    // The inner sizes agree, 3x4 by 4x5, but M is 3. Only a single row is accepted, so reshape
    // refuses, and prepare passes the refusal on, unlike that of a convolution.
    EXPECT_FALSE(gemm.reshape());
    EXPECT_FALSE(gemm.prepare(nullptr));
    EXPECT_EQ(net.blobs["y"].c, 0);  // untouched
    EXPECT_FALSE(gemm.productShape.established);

    // With transA a 4x1 A gives M = its columns = 1: a vector again.
    a->w = 4;
    a->c = 1;  // 4x1
    LayerRecord transposed = store.make("g2", "Gemm", {"a", "y2"}, {"B"}, {1, 0});
    ProbeGemm gemm2(&transposed, &net.blobs, &net.weights);
    EXPECT_EQ(gemm2.transA, 1);
    // Transposing turns the 4x1 input into 1x4, which fits the four rows of B and gives five
    // values.
    ASSERT_TRUE(gemm2.reshape());  // M = cols of A = 1, N = 5
    EXPECT_EQ(net.blobs["y2"].c, 5);
}

TEST_F(CoreLayers, GemmQuantisedWeightList) {
    for (const char* name : {"s0", "s1", "s2", "B", "bias"}) addWeight(net, name, 1, 1, 4, 1);
    // Five names mark the layer as quantised: three quantisation tensors, then the weight and the
    // bias. The third tensor sits in slot 2, not in slot 4 as for a convolution with three of
    // them.
    auto* gemm = addLayer<ProbeGemm>(net, store, "g", "MatMul", {"a", "y"}, {"s0", "s1", "s2", "B", "bias"});
    EXPECT_EQ(gemm->quantized, 1);
    EXPECT_EQ(gemm->quantMode, 2);
    EXPECT_EQ(gemm->quantTensors[2], &net.weights["s2"]);
    EXPECT_EQ(gemm->weights, &net.weights["B"]);
    EXPECT_EQ(gemm->bias, &net.weights["bias"]);
}

TEST_F(CoreLayers, PoolingShapes) {
    shapeBlob(net, "in", 7, 7, 576);
    // The record asks for a 2x2 kernel, pads of 1 and stride 3. Global pooling ignores them all
    // and takes the 7x7 input size as its kernel, with no pads and stride 1.
    auto* gap = addLayer<ProbePooling>(net, store, "gap", "GlobalAveragePool", {"in", "g"}, {},
                                       {2, 2, 1, 1, 1, 1, 3, 3, 0, 0});
    ASSERT_TRUE(gap->reshape());
    EXPECT_EQ(gap->kernelW, 7);
    EXPECT_EQ(gap->kernelH, 7);
    EXPECT_EQ(gap->padLeft + gap->padRight + gap->padTop + gap->padBottom, 0);
    EXPECT_EQ(gap->strideW, 1);
    EXPECT_EQ(gap->dilationH, 1);
    const Tensor& g = net.blobs["g"];
    EXPECT_EQ(g.h, 1);
    EXPECT_EQ(g.w, 1);
    EXPECT_EQ(g.c, 576);
    EXPECT_EQ(gap->describe(), "7x7_s1x1_576x1x1x576");
    EXPECT_EQ(gap->flops, 0);

    shapeBlob(net, "in2", 112, 112, 16);
    auto* max = addLayer<ProbePooling>(net, store, "max", "MaxPool", {"in2", "m"}, {},
                                       {3, 3, 0, 1, 0, 1, 2, 2, 0, 0, 0, 0, 0, 9});
    ASSERT_TRUE(max->reshape());
    EXPECT_EQ(max->tag, 9);
    // (112 + 1 - 2 - 1) / 2 + 1 = 56, with the dilation of 0 in the record read as 1.
    EXPECT_EQ(net.blobs["m"].h, 56);
    EXPECT_EQ(net.blobs["m"].w, 56);
    EXPECT_EQ(max->describe(), "3x3_s2x2_16x56x56x16");
}

TEST_F(CoreLayers, ElementwiseConcatAndCopyShapes) {
    shapeBlob(net, "a", 4, 5, 8);
    shapeBlob(net, "b", 1, 1, 8);
    // b is 1x1x8 and is stretched over the 4x5 positions of a, so the sum takes the larger size.
    auto* add = addLayer<ProbeBinaryOp>(net, store, "add", "Add", {"a", "b", "s"});
    ASSERT_TRUE(add->reshape());
    EXPECT_EQ(net.blobs["s"].h, 4);
    EXPECT_EQ(net.blobs["s"].w, 5);
    EXPECT_EQ(net.blobs["s"].c, 8);

    shapeBlob(net, "c", 4, 5, 3);
    auto* cat = addLayer<ProbeConcat>(net, store, "cat", "Concat", {"a", "c", "a", "cc"});
    ASSERT_TRUE(cat->reshape());
    // The same tensor may be listed twice and counts twice: 8 + 3 + 8 = 19 channels. Height and
    // width come from the inputs unchanged.
    EXPECT_EQ(net.blobs["cc"].c, 19);
    EXPECT_EQ(net.blobs["cc"].h, 4);
    EXPECT_TRUE(cat->isPointwise());

    auto* soft = addLayer<ProbeSoftmax>(net, store, "sm", "Softmax", {"c", "p"});
    // Set after the layer was built, so the output can follow it only if reshape reads the layout
    // at the time of the call.
    net.blobs["c"].layoutId = LayoutNchw;
    ASSERT_TRUE(soft->reshape());
    EXPECT_EQ(net.blobs["p"].c, 3);
    EXPECT_EQ(net.blobs["p"].layoutId, LayoutNchw);
    EXPECT_EQ(soft->describe(), "");
}

}  // namespace
