// The graph-fusion pass of the x86 run environment, on small graphs of probe layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core_layers.h"
#include "engine/net.h"
#include "engine/run_env.h"
#include "tests/engine/layer_test_support.h"

using namespace VexaMobile;
using namespace layertest;

namespace {

// Gives each test a network on the x86 environment with a 4x4x8 input x and a 1x1 weight w of 8
// filters. Layers run in the order the helpers add them, and several rules ask whether a later
// layer reads a tensor, so the order of the calls in a test is part of its case.
class GraphFusion : public ::testing::Test {
protected:
    GraphFusion() : net(new x86::RunEnv) {
        shapeBlob(net, "x", 4, 4, 8);
        addWeight(net, "w", 8, 1, 1, 8);
    }
    // Indexing the map creates a missing entry, so a misspelt name yields a fresh tensor and a
    // failed comparison, not an error.
    Tensor* t(const std::string& name) { return &net.blobs[name]; }
    // A 1x1 convolution keeping 4x4x8.
    ProbeConv* conv(const std::string& name, const std::string& in, const std::string& out) {
        return addLayer<ProbeConv>(net, store, name, "Conv", {in, out}, {"w"},
                                   {1, 1, 0, 0, 0, 0, 1, 1, 1, 1});
    }
    ProbeActivation* act(const std::string& name, const std::string& type, const std::string& in,
                         const std::string& out, int32_t kind) {
        // The kind is passed next to the type because the layer takes it from parameter 0 and not
        // from the type name.
        return addLayer<ProbeActivation>(net, store, name, type, {in, out}, {}, {kind});
    }
    ProbeBinaryOp* binary(const std::string& name, const std::string& type, const std::string& a,
                          const std::string& b, const std::string& out) {
        return addLayer<ProbeBinaryOp>(net, store, name, type, {a, b, out});
    }
    // A Softmax stands for any plain consumer: none of the rules tested here applies to it. The
    // rule d tests turn it into something else by changing its type.
    Layer* reader(const std::string& name, const std::string& in, const std::string& out) {
        return addTyped(net, store, name, "Softmax", {in, out});
    }
    // Runs the pass and checks what every run leaves: no marks, indices equal positions.
    void optimize() {
        EXPECT_TRUE(net.runEnv->optimize(&net));
        for (size_t i = 0; i < net.layers.size(); ++i) {
            EXPECT_FALSE(net.layers[i]->visited) << net.layers[i]->name;
            EXPECT_EQ(net.layers[i]->index, static_cast<int32_t>(i));
        }
    }
    // Searches the output lists of the layers instead of asking Tensor::producer, since a tensor
    // that lost its writer can still name the old one.
    bool anyLayerWrites(Tensor* tensor) {
        for (Layer* layer : net.layers)
            if (std::find(layer->outputs.begin(), layer->outputs.end(), tensor) != layer->outputs.end())
                return true;
        return false;
    }
    RecordStore store;
    Net net;
};

// ---- Rule a: an activation into its producer ----

TEST_F(GraphFusion, ASingleReaderReluIsFusedIntoItsConv) {
    ProbeConv* c = conv("conv", "x", "c");
    ProbeActivation* relu = act("relu", "Relu", "c", "r", 1);
    Layer* next = reader("next", "r", "n");
    optimize();
    ASSERT_EQ(c->fusedActivations.size(), 1u);
    EXPECT_EQ(c->fusedActivations[0], relu);
    // The conv moves its output from c to r and the relu then works in place on r. The next layer
    // read r from the start, so it needs no change.
    EXPECT_EQ(c->outputs[0], t("r"));
    EXPECT_EQ(relu->inputs[0], t("r"));
    EXPECT_EQ(relu->outputs[0], t("r"));
    EXPECT_EQ(t("r")->producer, c);
    EXPECT_FALSE(anyLayerWrites(t("c")));
    EXPECT_EQ(t("c")->producer, c);  // the old tensor still names the conv
    EXPECT_EQ(next->inputs[0], t("r"));
    // Fusing changes only tensors and the conv's list; the relu stays in the network under its own
    // type.
    EXPECT_EQ(relu->type, "Relu");
    EXPECT_FALSE(relu->removed);
}

TEST_F(GraphFusion, ActivationsThatRuleADoesNotTouch) {
    // Input read by two layers.
    ProbeConv* c1 = conv("c1", "x", "a");
    ProbeActivation* twoReaders = act("r1", "Relu", "a", "ra", 1);
    reader("other", "a", "o");
    // Already in place (handed to its producer when it was built).
    ProbeConv* c2 = conv("c2", "x", "b");
    ProbeActivation* inPlace = act("r2", "Relu", "b", "b", 1);
    // On the network input: no producer.
    ProbeActivation* onInput = act("r3", "Relu", "x", "rx", 1);
    optimize();
    EXPECT_TRUE(c1->fusedActivations.empty());
    // The layer "other" needs the values before the relu. Had the conv moved to ra, nobody would
    // write a.
    EXPECT_EQ(c1->outputs[0], t("a"));
    EXPECT_EQ(twoReaders->inputs[0], t("a"));
    EXPECT_EQ(twoReaders->outputs[0], t("ra"));
    // This entry dates from the construction of the layer; the pass must neither drop it nor add a
    // second one.
    EXPECT_EQ(c2->fusedActivations, std::vector<Layer*>{inPlace});
    EXPECT_EQ(c2->outputs[0], t("b"));
    EXPECT_EQ(inPlace->inputs[0], t("b"));
    EXPECT_EQ(onInput->inputs[0], t("x"));
    EXPECT_EQ(onInput->outputs[0], t("rx"));
    EXPECT_EQ(t("rx")->producer, onInput);
}

TEST_F(GraphFusion, ADeclaredOutputKeepsItsWriter) {
    ProbeConv* c = conv("conv", "x", "c");
    ProbeActivation* relu = act("relu", "Relu", "c", "r", 1);
    // Fusing would move the conv's output to r and leave c, which the caller asks for, without a
    // writer. The names must be set before the pass runs.
    net.outputNames = {"c"};
    optimize();
    EXPECT_EQ(c->outputs[0], t("c"));
    EXPECT_TRUE(c->fusedActivations.empty());
    EXPECT_EQ(relu->inputs[0], t("c"));
}

TEST_F(GraphFusion, AChainedActivationDoesNotStrandTheFirstOne) {
    // conv -> relu -> sigmoid: the relu is fused and works in place on r; moving the conv's
    // output again for the sigmoid would leave the relu on a tensor nobody writes.
    ProbeConv* c = conv("conv", "x", "c");
    ProbeActivation* relu = act("relu", "Relu", "c", "r", 1);
    ProbeActivation* sigmoid = act("sig", "Sigmoid", "r", "s", 5);
    reader("next", "s", "n");
    optimize();
    EXPECT_EQ(c->fusedActivations, std::vector<Layer*>{relu});
    EXPECT_EQ(c->outputs[0], t("r"));
    EXPECT_EQ(relu->outputs[0], t("r"));
    EXPECT_EQ(sigmoid->inputs[0], t("r"));
    EXPECT_EQ(sigmoid->outputs[0], t("s"));
}

// ---- Rule b: sigmoid times input becomes swish ----

struct SwishCase {
    const char* type;
    int32_t kind;
    const char* renamed;
    int32_t renamedKind;
};

// WithParamInterface adds GetParam to the existing fixture, so the parameterised tests keep its
// helpers.
class GraphFusionSwish : public GraphFusion, public ::testing::WithParamInterface<SwishCase> {};

// Before the pass, sig turns y0 into s and mul computes y0 * s into prod. Afterwards sig alone
// computes the swish in place on y0. Overwriting y0 is allowed because its only readers were sig
// and the Mul, and the Mul is gone.
TEST_P(GraphFusionSwish, SigmoidAndMulBecomeOneInPlaceLayer) {
    const SwishCase& p = GetParam();
    conv("stem", "x", "y0");
    ProbeActivation* sig = act("sig", p.type, "y0", "s", p.kind);
    ProbeBinaryOp* mul = binary("mul", "Mul", "y0", "s", "prod");
    ProbeConv* next = conv("next", "prod", "z");
    optimize();
    EXPECT_EQ(sig->type, p.renamed);
    EXPECT_EQ(sig->activationType, p.renamedKind);
    EXPECT_EQ(sig->inputs[0], t("y0"));
    EXPECT_EQ(sig->outputs[0], t("y0"));
    EXPECT_TRUE(mul->removed);
    EXPECT_EQ(mul->outputs[0], t("prod"));  // the removed Mul is left alone afterwards
    // The reader of prod has to be rerouted, as nothing writes prod once the Mul is removed.
    EXPECT_EQ(next->inputs[0], t("y0"));
    EXPECT_FALSE(sig->removed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GraphFusionSwish,
                         ::testing::Values(SwishCase{"Sigmoid", 5, "Swish", 7},
                                           SwishCase{"HardSigmoid", 8, "HardSwish", 9}));

// An in-place swish would overwrite y0 before the third reader gets to it, so the whole rewrite is
// refused.
TEST_F(GraphFusion, AThirdReaderOfTheInputKeepsTheSigmoid) {
    conv("stem", "x", "y0");
    ProbeActivation* sig = act("sig", "Sigmoid", "y0", "s", 5);
    ProbeBinaryOp* mul = binary("mul", "Mul", "y0", "s", "prod");
    reader("third", "y0", "o");
    conv("next", "prod", "z");
    optimize();
    EXPECT_EQ(sig->type, "Sigmoid");
    EXPECT_EQ(sig->outputs[0], t("s"));
    EXPECT_FALSE(mul->removed);
    // The Mul is treated as any Mul: y0 is read later, s is not, so it overwrites s.
    EXPECT_EQ(mul->outputs[0], t("s"));
    // Layers count in the order added: stem 0, sig 1, mul 2, third 3, next 4. The last one follows
    // the product into s.
    EXPECT_EQ(net.layers[4]->inputs[0], t("s"));
}

struct SigmoidReadersCase {
    const char* label;
    bool otherReaderFirst;  // another layer reads s before the Mul
    bool otherReaderAfter;  // another layer reads s after the Mul
};

class GraphFusionSigmoidReaders : public GraphFusion,
                                  public ::testing::WithParamInterface<SigmoidReadersCase> {};

// The rewrite stops writing s, so a second reader on either side of the Mul would be left with a
// tensor nobody fills. Both positions are tried because looking only at layers after the Mul would
// miss the first.
TEST_P(GraphFusionSigmoidReaders, TheMulMustBeTheOnlyReaderOfTheSigmoid) {
    const SigmoidReadersCase& p = GetParam();
    conv("stem", "x", "y0");
    ProbeActivation* sig = act("sig", "Sigmoid", "y0", "s", 5);
    if (p.otherReaderFirst) reader("before", "s", "o1");
    ProbeBinaryOp* mul = binary("mul", "Mul", "y0", "s", "prod");
    Layer* after = p.otherReaderAfter ? reader("after", "s", "o2") : nullptr;
    optimize();
    EXPECT_EQ(sig->type, "Sigmoid");
    EXPECT_EQ(sig->activationType, 5);
    EXPECT_EQ(sig->outputs[0], t("s"));
    EXPECT_FALSE(mul->removed);
    EXPECT_TRUE(anyLayerWrites(t("s")));
    if (after) {
        EXPECT_EQ(after->inputs[0], t("s"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GraphFusionSigmoidReaders,
                         ::testing::Values(SigmoidReadersCase{"OtherFirst", true, false},
                                           SigmoidReadersCase{"OtherAfter", false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// Here y0 has two readers, as in the swish pattern, but the second is not a Mul and s has no
// reader at all. The pass must cope with that empty set.
TEST_F(GraphFusion, ASigmoidWithoutReadersIsLeftAlone) {
    conv("stem", "x", "y0");
    ProbeActivation* sig = act("sig", "Sigmoid", "y0", "s", 5);
    reader("other", "y0", "o");
    optimize();
    EXPECT_EQ(sig->type, "Sigmoid");
    EXPECT_EQ(sig->outputs[0], t("s"));
}

// Each name blocks the rewrite for its own reason: prod and s would lose their writers, and y0
// would hold the swish instead of the stem's result.
TEST_F(GraphFusion, SwishRewritingKeepsDeclaredOutputsWritten) {
    for (const char* declared : {"prod", "s", "y0"}) {
        // The pass changes the graph it runs on, so each declared name gets a network of its own.
        Net local(new x86::RunEnv);
        shapeBlob(local, "x", 4, 4, 8);
        addWeight(local, "w", 8, 1, 1, 8);
        addLayer<ProbeConv>(local, store, "stem", "Conv", {"x", "y0"}, {"w"}, {1, 1, 0, 0, 0, 0, 1, 1});
        Layer* sig = addTyped(local, store, "sig", "HardSigmoid", {"y0", "s"}, {}, {8});
        Layer* mul = addTyped(local, store, "mul", "Mul", {"y0", "s", "prod"});
        local.outputNames = {declared};
        local.runEnv->optimize(&local);
        EXPECT_EQ(sig->type, "HardSigmoid") << declared;
        EXPECT_FALSE(mul->removed) << declared;
        EXPECT_EQ(sig->outputs[0], &local.blobs["s"]) << declared;
    }
}

// ---- Rule c: Add or Mul in place ----

TEST_F(GraphFusion, AnAddOverwritesTheFirstOperandNoLaterLayerReads) {
    conv("ca", "x", "a");
    conv("cb", "x", "b");
    ProbeBinaryOp* add = binary("add", "Add", "a", "b", "sum");
    ProbeConv* user = conv("user", "sum", "u");
    reader("late", "a", "l");  // a is needed after the Add
    optimize();
    // The first operand a is ruled out by the late reader, so the sum goes into b. The reader of
    // sum is moved to b, while the Add keeps both inputs in their order.
    EXPECT_EQ(add->outputs[0], t("b"));
    EXPECT_EQ(t("b")->producer, add);
    EXPECT_EQ(user->inputs[0], t("b"));
    EXPECT_EQ(add->inputs[0], t("a"));
    EXPECT_EQ(add->inputs[1], t("b"));
}

TEST_F(GraphFusion, AddsThatKeepTheirOwnOutput) {
    // A broadcast: neither operand has the output's shape.
    shapeBlob(net, "row", 4, 1, 8);
    shapeBlob(net, "col", 1, 4, 8);
    // The operands go through a layer so that they have a producer. Their shapes, 4x1x8 and 1x4x8
    // against a 4x4x8 sum, are then the only reason left to refuse.
    addLayer<ProbeSoftmax>(net, store, "pr", "Softmax", {"row", "r2"});
    addLayer<ProbeSoftmax>(net, store, "pc", "Softmax", {"col", "c2"});
    ProbeBinaryOp* broadcast = binary("bc", "Add", "r2", "c2", "s1");
    // Operands without producers (the network input) do not qualify either.
    ProbeBinaryOp* onInput = binary("in", "Mul", "x", "x", "s2");
    optimize();
    EXPECT_EQ(broadcast->outputs[0], t("s1"));
    // The test never calls reshape itself; the pass works out shapes because it needs them to spot
    // the broadcast.
    EXPECT_EQ(t("s1")->h, 4);
    EXPECT_EQ(t("s1")->w, 4);
    EXPECT_EQ(onInput->outputs[0], t("s2"));
}

TEST_F(GraphFusion, InPlaceAddsLeaveDeclaredOutputsAlone) {
    conv("ca", "x", "a");
    conv("cb", "x", "b");
    ProbeBinaryOp* declaredSum = binary("add1", "Add", "a", "b", "sum");
    conv("cc", "x", "c");
    conv("cd", "x", "d");
    ProbeBinaryOp* declaredOperand = binary("add2", "Add", "c", "d", "sum2");
    // The two names cover both sides of the rule: a declared result must stay in its own tensor,
    // and a declared operand must not be overwritten.
    net.outputNames = {"sum", "c"};
    optimize();
    EXPECT_EQ(declaredSum->outputs[0], t("sum"));
    EXPECT_EQ(declaredOperand->outputs[0], t("d"));  // c is declared, d is taken
}

TEST_F(GraphFusion, ARereadOperandIsNotOverwrittenByALaterAdd) {
    // add1 works in place on a, so its readers (add2 and late) now read a. add2 must not
    // overwrite a as well: late still needs add1's sum.
    conv("ca", "x", "a");
    conv("cb", "x", "b");
    ProbeBinaryOp* add1 = binary("add1", "Add", "a", "b", "s");
    conv("cc", "x", "c");
    ProbeBinaryOp* add2 = binary("add2", "Add", "s", "c", "t");
    Layer* late = reader("late", "s", "u");
    optimize();
    // With s replaced by a, add2 becomes a + c. As late reads a after it, a is taken and the sum
    // goes to c, which has no later reader.
    EXPECT_EQ(add1->outputs[0], t("a"));
    EXPECT_EQ(add2->inputs[0], t("a"));
    EXPECT_EQ(late->inputs[0], t("a"));
    EXPECT_EQ(add2->outputs[0], t("c"));
    EXPECT_EQ(t("a")->producer, add1);
}

TEST_F(GraphFusion, AReaderReroutedBySwishIsSeenByALaterAdd) {
    // After the swish rewrite, add and late read y0 in place of the product; the Add must not
    // overwrite y0 while late still needs it.
    conv("stem", "x", "y0");
    act("hs", "HardSigmoid", "y0", "s", 8);
    ProbeBinaryOp* mul = binary("mul", "Mul", "y0", "s", "prod");
    conv("cz", "x", "z");
    ProbeBinaryOp* add = binary("add", "Add", "prod", "z", "sum");
    Layer* late = reader("late", "prod", "u");
    optimize();
    EXPECT_TRUE(mul->removed);
    // Reader information gathered before the rewrite would list late under prod only, and y0 would
    // look free to overwrite. The Add therefore has to take z.
    EXPECT_EQ(add->inputs[0], t("y0"));
    EXPECT_EQ(late->inputs[0], t("y0"));
    EXPECT_EQ(add->outputs[0], t("z"));
}

// ---- Rule d: a dequantisation folded into an x86 convolution ----

class QualifyingConv : public ProbeConv {
public:
    using ProbeConv::ProbeConv;
};

// Answers null for any layer of another class, including a plain ProbeConv, which is how the pass
// tells the convolutions apart.
core::Conv* asQualifyingConv(Layer* layer) { return dynamic_cast<QualifyingConv*>(layer); }

// The type test is one setting shared by the whole process. Restoring the previous one in the
// destructor keeps it from leaking into later tests, even when an assertion leaves the test early.
class ScopedConvTypeTest {
public:
    explicit ScopedConvTypeTest(x86::ConvTypeTest test) : previous_(x86::setConvTypeTest(test)) {}
    ~ScopedConvTypeTest() { x86::setConvTypeTest(previous_); }

private:
    x86::ConvTypeTest previous_;
};

TEST_F(GraphFusion, ADequantizeIsFoldedOnlyIntoTheQualifyingConvolution) {
    ScopedConvTypeTest installed(&asQualifyingConv);
    auto* qc = addLayer<QualifyingConv>(net, store, "qc", "Conv", {"x", "q"}, {"w"},
                                        {1, 1, 0, 0, 0, 0, 1, 1});
    Layer* dq = reader("dq", "q", "f");
    // The pass goes by the type string, so a Softmax object renamed like this counts as a
    // dequantisation.
    dq->setType("Dequantize");
    ProbeConv* plain = conv("plain", "x", "p");
    Layer* dq2 = reader("dq2", "p", "g");
    dq2->setType("Dequantize");
    optimize();
    EXPECT_TRUE(qc->dequantizeOutput);
    // The convolution skips q and writes the float result f itself.
    EXPECT_EQ(qc->outputs[0], t("f"));
    EXPECT_EQ(t("f")->producer, qc);
    // The removed layer is pointed back at q, so qc is the one layer left with f as its output.
    EXPECT_EQ(dq->outputs[0], t("q"));
    EXPECT_TRUE(dq->removed);

    // The same pair of layers in the same network, but the type test answers null for this
    // convolution, so nothing moves.
    EXPECT_FALSE(plain->dequantizeOutput);
    EXPECT_EQ(plain->outputs[0], t("p"));
    EXPECT_FALSE(dq2->removed);
}

TEST_F(GraphFusion, WithoutATypeTestNoDequantizeIsFolded) {
    // A null test means that no convolution qualifies. The graph is the one that does get folded
    // above, so only the setting makes the difference.
    ScopedConvTypeTest none(nullptr);
    auto* qc = addLayer<QualifyingConv>(net, store, "qc", "Conv", {"x", "q"}, {"w"},
                                        {1, 1, 0, 0, 0, 0, 1, 1});
    Layer* dq = reader("dq", "q", "f");
    dq->setType("Dequantize");
    optimize();
    EXPECT_FALSE(qc->dequantizeOutput);
    EXPECT_FALSE(dq->removed);
}

}  // namespace
