// The graph-fusion pass of the x86 run environment: folds activations into their producers,
// turns sigmoid-times-input pairs into in-place swish layers, lets additions and
// multiplications overwrite an operand, and folds a dequantisation into a convolution.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core_layers.h"
#include "engine/net.h"
#include "engine/run_env.h"

namespace VexaMobile {
namespace x86 {

namespace {

ConvTypeTest& convTypeTest() {
    static ConvTypeTest test = nullptr;
    return test;
}

// Everything one rule looks at, copied when the layer's turn comes.
struct Candidate {
    Layer* layer;
    std::string type;
    std::vector<Tensor*> ins, outs;
    std::vector<Layer*> inCons, outCons;
    core::Activation* activation;
};

class FusionPass {
public:
    explicit FusionPass(Net* net) : net_(net) {
        for (const std::string& name : net->outputNames) {
            auto it = net->blobs.find(name);
            if (it != net->blobs.end()) declaredOutputs_.insert(&it->second);
        }
    }

    void run() {
        std::vector<Layer*>& layers = net_->layers;
        for (size_t i = 0; i < layers.size(); ++i) {
            if (!layers[i]) continue;
            layers[i]->reshape();
            layers[i]->index = static_cast<int32_t>(i);
        }
        for (Layer* layer : layers) {
            if (!layer || layer->inputs.empty() || layer->outputs.empty() || !layer->inputs[0] ||
                !layer->outputs[0])
                continue;
            Candidate c{layer,
                        layer->type,
                        layer->inputs,
                        layer->outputs,
                        layer->inputs[0]->consumers,
                        layer->outputs[0]->consumers,
                        dynamic_cast<core::Activation*>(layer)};
            // The first rule whose entry condition holds decides, even if it changes nothing.
            if (c.inCons.size() == 1 && c.activation) {
                fuseIntoProducer(c);
            } else if (c.inCons.size() == 2 && (c.type == "Sigmoid" || c.type == "HardSigmoid") &&
                       !layer->visited) {
                makeSwish(c);
            } else if ((c.type == "Add" || c.type == "Mul") && !layer->visited) {
                workInPlace(c);
            } else if (c.inCons.size() == 1 && c.type == "Dequantize") {
                foldDequantize(c);
            }
        }
        for (Layer* layer : layers)
            if (layer) layer->visited = false;
    }

private:
    bool declared(const Tensor* tensor) const { return declaredOutputs_.count(tensor) != 0; }

    // The readers of `from` read `to` instead, and are listed among `to`'s consumers, so that a
    // later in-place layer does not overwrite `to` while a rerouted reader still needs it.
    static void rerouteReaders(std::vector<Layer*> readers, Tensor* from, Tensor* to) {
        for (Layer* reader : readers) {
            if (!reader) continue;
            reader->replaceInput(from, to);
            if (std::find(to->consumers.begin(), to->consumers.end(), reader) ==
                to->consumers.end())
                to->addConsumer(reader);
        }
    }

    // Rule a: the activation's producer writes straight into the activation's output, and the
    // activation works in place on it (or is applied by the producer's kernel).
    void fuseIntoProducer(const Candidate& c) {
        Tensor* in = c.ins[0];
        Tensor* out = c.outs[0];
        if (in == out) return;
        Layer* producer = in->producer;
        if (!producer) return;
        // A declared network output must keep being written.
        if (declared(in)) return;
        // Another layer already works in place on the input (an activation fused earlier):
        // moving the producer's output away would leave that layer on a tensor nobody writes.
        for (Layer* fused : producer->fusedActivations)
            if (fused != c.layer &&
                std::find(fused->outputs.begin(), fused->outputs.end(), in) != fused->outputs.end())
                return;
        producer->addFusedActivation(c.layer);
        producer->replaceOutput(in, out);
        c.layer->replaceInput(in, out);
        out->producer = producer;
        c.layer->visited = true;
    }

    // Rule b: x -> Sigmoid -> s and Mul(x, s) -> y become one in-place Swish on x; readers of y
    // read x.
    void makeSwish(const Candidate& c) {
        Tensor* x = c.ins[0];
        Tensor* s = c.outs[0];
        if (x == s) return;
        Layer* mul = c.inCons[0] != c.layer ? c.inCons[0] : c.inCons[1];
        // The Mul must be the only reader of s: another reader would be left on a tensor
        // nobody writes any more.
        if (c.outCons.size() != 1 || c.outCons[0] != mul) return;
        if (!mul || mul->type != "Mul" || mul->visited || mul->outputs.empty() ||
            !mul->outputs[0])
            return;
        Tensor* product = mul->outputs[0];
        if (declared(x) || declared(s) || declared(product)) return;

        mul->removed = true;
        c.layer->replaceOutput(s, x);
        if (c.activation) {
            const bool hard = c.type == "HardSigmoid";
            c.activation->activationType = hard ? ActivationHardSwish : ActivationSwish;
            c.layer->setType(hard ? "HardSwish" : "Swish");
        }
        rerouteReaders(product->consumers, product, x);
        mul->visited = true;
        c.layer->visited = true;
    }

    // Rule c: an Add or Mul overwrites the first operand that no later layer reads and that has
    // the output's shape.
    void workInPlace(const Candidate& c) {
        Tensor* out = c.outs[0];
        if (declared(out)) return;
        Tensor* target = nullptr;
        for (Tensor* in : c.ins) {
            if (!in || !in->producer || declared(in)) continue;
            bool laterReader = false;
            for (const Layer* reader : in->consumers)
                if (reader && reader->index > c.layer->index) laterReader = true;
            if (laterReader) continue;
            if (in->w != out->w || in->h != out->h || in->c != out->c) continue;
            target = in;
            break;
        }
        if (!target) return;
        rerouteReaders(c.outCons, out, target);
        c.layer->replaceOutput(out, target);
        target->producer = c.layer;
        c.layer->visited = true;
    }

    // Rule d: a dequantisation after an x86 convolution becomes a flag of the convolution.
    void foldDequantize(const Candidate& c) {
        Tensor* in = c.ins[0];
        Tensor* out = c.outs[0];
        const ConvTypeTest test = convTypeTest();
        core::Conv* conv = in->producer && test ? test(in->producer) : nullptr;
        if (!conv) return;
        conv->dequantizeOutput = true;
        conv->replaceOutput(in, out);
        out->producer = conv;
        c.layer->replaceOutput(out, in);
        c.layer->removed = true;
    }

    Net* net_;
    std::set<const Tensor*> declaredOutputs_;
};

}  // namespace

ConvTypeTest setConvTypeTest(ConvTypeTest test) {
    const ConvTypeTest previous = convTypeTest();
    convTypeTest() = test;
    return previous;
}

bool RunEnv::optimize(Net* net) {
    if (net) FusionPass(net).run();
    return true;
}

}  // namespace x86
}  // namespace VexaMobile
