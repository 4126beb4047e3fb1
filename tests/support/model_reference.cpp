/*
 * Evaluates a small convolutional image classifier in double precision with direct loops, giving
 * three softmax scores per input. makeLayers lists the layers in running order with their weight
 * names and shapes; referenceScores walks that list, fetches the weights of each layer through a
 * callback and applies referenceApply, then referenceActivate, then the residual sum where one is
 * marked. All inputs pass through one layer before the next layer starts. The output shape of a
 * layer must match what the next expects, as the loops do not check it.
 */
#include "tests/support/model_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

const std::string kPrefix = "StatefulPartitionedCall/functional_1/";

RefLayerSpec conv(std::string weight, std::string bias, int inC, int outC, int kernel, int stride,
                  RefLayerSpec::Act act, RefLayerSpec::Kind kind = RefLayerSpec::Conv) {
    RefLayerSpec s{kind, std::move(weight), std::move(bias), inC, outC, kernel, stride};
    // The single extra row and column at the bottom right turn 224 into (224 + 1 - 3) / 2 + 1 =
    // 112.
    if (kernel == 3 && stride == 2) {
        s.padR = s.padB = 1;  // "same" padding of a stride-2 3x3 window on an even input
    } else if (kernel == 3) {
        // One pixel on each side keeps the size, which the residual sum in referenceScores relies
        // on.
        s.padL = s.padR = s.padT = s.padB = 1;
    }
    s.act = act;
    return s;
}

std::vector<RefLayerSpec> makeLayers() {
    using A = RefLayerSpec;
    std::vector<RefLayerSpec> layers;
    layers.push_back(conv(kPrefix + "Conv/Conv2D_weights_fused_bn", kPrefix + "Conv/Conv2D_bias_fused_bn", 3, 16, 3,
                          2, A::HardSwish));
    struct Block {
        int expandC, outC, stride;
        A::Act act;
        const char* expandWeight;  // numbered names of the expansions without batch norm
        const char* expandBias;
    };
    const Block blocks[] = {
        {0, 16, 2, A::Relu, nullptr, nullptr},        {72, 24, 2, A::Relu, "241", "243"},
        {88, 24, 1, A::Relu, "245", "247"},           {96, 40, 2, A::HardSwish, nullptr, nullptr},
        {240, 40, 1, A::HardSwish, "249", "251"},     {240, 40, 1, A::HardSwish, nullptr, nullptr},
        {120, 48, 1, A::HardSwish, nullptr, nullptr}, {144, 48, 1, A::HardSwish, "253", "255"},
        {288, 96, 2, A::HardSwish, nullptr, nullptr}, {576, 96, 1, A::HardSwish, "257", "259"},
        {576, 96, 1, A::HardSwish, nullptr, nullptr},
    };
    int c = 16;
    for (int b = 0; b < 11; ++b) {
        const Block& k = blocks[b];
        const std::string base = kPrefix + (b == 0 ? std::string("expanded_conv") : "expanded_conv_" + std::to_string(b));
        int mid = c;
        const size_t first = layers.size();
        // With expandC 0 the block begins with its depthwise layer, and blockStart lands on that
        // one.
        if (k.expandC) {
            std::string w = k.expandWeight ? k.expandWeight : base + "/expand/Conv2D_weights_fused_bn";
            std::string bi = k.expandBias ? k.expandBias : base + "/expand/Conv2D_bias_fused_bn";
            layers.push_back(conv(w, bi, c, k.expandC, 1, 1, k.act));
            mid = k.expandC;
        }
        layers.push_back(conv(base + "/depthwise/depthwise_weights_fused_bn", base + "/depthwise/depthwise_bias_fused_bn",
                              mid, mid, 3, k.stride, k.act, A::Depthwise));
        layers.push_back(conv(base + "/project/Conv2D_weights_fused_bn", base + "/project/Conv2D_bias_fused_bn", mid,
                              k.outC, 1, 1, A::None));
        layers[first].blockStart = true;
        // The sum needs equal shapes on both ends. Block 4 keeps 40 channels at stride 1 and
        // qualifies; block 6 goes from 40 to 48 and does not.
        layers.back().residual = k.stride == 1 && c == k.outC;
        c = k.outC;
    }
    // Five strides of 2 have brought 224 down to 7 by now, so this layer runs on 7 x 7 x 96. The
    // 96 must equal the outC of the last block.
    layers.push_back(conv(kPrefix + "Conv_1_reduce/Conv2D_weights_fused_bn", kPrefix + "Conv_1_reduce/Conv2D_bias_fused_bn",
                          96, 576, 1, 1, A::HardSwish));
    layers.push_back(conv(kPrefix + "dense/MatMul/ReadVariableOp_0", kPrefix + "dense/BiasAdd/ReadVariableOp_0", 576, 3, 1,
                          1, A::None, A::Dense));
    return layers;
}

size_t weightCount(const RefLayerSpec& s) {
    switch (s.kind) {
        case RefLayerSpec::Conv: return size_t(s.outC) * s.inC * s.kernel * s.kernel;
        // The 9 assumes a 3x3 kernel, which every depthwise layer in makeLayers has.
        case RefLayerSpec::Depthwise: return size_t(s.outC) * 9;
        case RefLayerSpec::Dense: return size_t(s.inC) * s.outC;
    }
    return 0;
}

}  // namespace

const std::vector<RefLayerSpec>& referenceLayers() {
    // Built on the first call and then shared. That call must come after kPrefix is constructed,
    // so not from a static initialiser in another source file.
    static const std::vector<RefLayerSpec> layers = makeLayers();
    return layers;
}

RefTensor referenceInput(const uint8_t* rgb) {
    float scale;
    const uint32_t bits = 0x3C008081u;  // the float nearest 1/127.5, as the network uses it
    std::memcpy(&scale, &bits, 4);
    // Needs 224 * 224 * 3 = 150528 readable bytes at rgb. Byte 0 maps to about -1 and 255 to about
    // 1.
    RefTensor t{224, 224, 3, std::vector<double>(224 * 224 * 3)};
    for (size_t i = 0; i < t.v.size(); ++i) t.v[i] = (double(rgb[i]) - 127.5) * double(scale);
    return t;
}

RefTensor referenceApply(const RefLayerSpec& s, const RefTensor& in, const float* w, const float* b) {
    if (s.kind == RefLayerSpec::Dense) {
        // The pooled vector times a matrix stored as inC rows of outC values.
        RefTensor out{1, 1, s.outC, std::vector<double>(s.outC)};
        for (int j = 0; j < s.outC; ++j) {
            double acc = b ? b[j] : 0.0;
            for (int i = 0; i < s.inC; ++i) acc += in.v[i] * double(w[size_t(i) * s.outC + j]);
            out.v[j] = acc;
        }
        return out;
    }
    const int k = s.kernel;
    const int oh = (in.h + s.padT + s.padB - k) / s.stride + 1;
    const int ow = (in.w + s.padL + s.padR - k) / s.stride + 1;
    RefTensor out{oh, ow, s.outC, std::vector<double>(size_t(oh) * ow * s.outC)};
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            for (int o = 0; o < s.outC; ++o) {
                double acc = b ? b[o] : 0.0;
                for (int ky = 0; ky < k; ++ky) {
                    // Positions in the padding are skipped, which equals reading zeros: with padT
                    // = 1, y = 0 and ky = 0 give iy = -1.
                    const int iy = y * s.stride - s.padT + ky;
                    if (iy < 0 || iy >= in.h) continue;
                    for (int kx = 0; kx < k; ++kx) {
                        const int ix = x * s.stride - s.padL + kx;
                        if (ix < 0 || ix >= in.w) continue;
                        // Output o reads input channel o only, and its weights are stored as k
                        // rows of k values per channel.
                        if (s.kind == RefLayerSpec::Depthwise) {
                            acc += in.at(iy, ix, o) * double(w[(size_t(o) * k + ky) * k + kx]);
                        } else {
                            // Weights are ordered by output channel, input channel, kernel row and
                            // kernel column.
                            for (int i = 0; i < s.inC; ++i)
                                acc += in.at(iy, ix, i) * double(w[((size_t(o) * s.inC + i) * k + ky) * k + kx]);
                        }
                    }
                }
                out.at(y, x, o) = acc;
            }
        }
    }
    return out;
}

void referenceActivate(RefLayerSpec::Act act, RefTensor& t) {
    for (double& v : t.v) {
        if (act == RefLayerSpec::Relu) v = v > 0 ? v : 0;
        // The factor is 0 up to -2.5 and 1 from 2.5 on; in between, 1 becomes 0.7 and -1 becomes
        // -0.3.
        if (act == RefLayerSpec::HardSwish) v = v * std::min(std::max(0.2 * v + 0.5, 0.0), 1.0);
    }
}

std::vector<std::array<double, 3>> referenceScores(const std::vector<RefTensor>& inputs, const RefWeights& weights,
                                                   const RefLayerHook& hook) {
    const auto& layers = referenceLayers();
    std::vector<RefTensor> cur = inputs;
    std::vector<RefTensor> blockInput;
    for (size_t li = 0; li < layers.size(); ++li) {
        const RefLayerSpec& s = layers[li];
        if (s.kind == RefLayerSpec::Dense) {
            // Global average pooling in front of the dense layer.
            for (RefTensor& t : cur) {
                RefTensor p{1, 1, t.c, std::vector<double>(t.c, 0.0)};
                for (int y = 0; y < t.h; ++y)
                    for (int x = 0; x < t.w; ++x)
                        for (int ch = 0; ch < t.c; ++ch) p.v[ch] += t.at(y, x, ch);
                for (double& v : p.v) v /= double(t.h * t.w);
                t = std::move(p);
            }
        }
        // The hook sees the input of the layer, already pooled for the dense one, before its
        // weights are requested.
        if (hook) hook(s, cur);
        const float* w = weights(s.weight, weightCount(s));
        // The provider must keep w valid while it returns b, since both are used together.
        const float* b = weights(s.bias, size_t(s.outC));
        if (!w || !b) throw std::runtime_error("missing weight " + s.weight);
        // This copy must be taken before cur is replaced below; the last layer of a residual block
        // adds it back.
        if (s.blockStart) blockInput = cur;
        std::vector<RefTensor> next;
        next.reserve(cur.size());
        for (size_t i = 0; i < cur.size(); ++i) {
            RefTensor o = referenceApply(s, cur[i], w, b);
            referenceActivate(s.act, o);
            if (s.residual)
                for (size_t j = 0; j < o.v.size(); ++j) o.v[j] += blockInput[i].v[j];
            next.push_back(std::move(o));
        }
        cur = std::move(next);
    }
    std::vector<std::array<double, 3>> scores;
    for (const RefTensor& t : cur) {
        // Subtracting the largest value keeps exp at or below 1 without changing the ratios.
        // Values 1000, 999 and 0 give about 0.731, 0.269 and 0 instead of an overflow.
        const double m = std::max({t.v[0], t.v[1], t.v[2]});
        double e[3], sum = 0;
        for (int j = 0; j < 3; ++j) sum += e[j] = std::exp(t.v[j] - m);
        scores.push_back({e[0] / sum, e[1] / sum, e[2] / sum});
    }
    return scores;
}

}  // namespace testsupport
