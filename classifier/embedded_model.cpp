/*
 * Turns the two static tables into a runnable network. Each weight record becomes a named tensor
 * that points straight at the compiled-in data, the input tensor gets its fixed shape, and each
 * layer record is turned into a layer through the registry, in table order. Layers and tensors are
 * tied together purely by name through the net's blobs and weights maps. The environment's
 * optimize pass runs last, over the complete net.
 */
#include "classifier/embedded_model.h"

#include <algorithm>

#include "engine/layer_registry.h"
#include "engine/net.h"
#include "engine/numeric.h"
#include "engine/run_env.h"

namespace VexaMobile {

namespace {

// Attaches a record's data to the slot of its element kind, not owned, replacing (and
// releasing) an owned buffer there.
void attachWeight(Tensor& t, const WeightRecord& r) {
    switch (r.elementKind) {
        case Float32:
        case Float16:
        case Int32: {
            t.n = r.n;
            t.h = r.h;
            t.w = r.w;
            t.c = r.c;
            t.layoutId = r.layoutId;
            // A record without data still sets the shape and layout, but leaves the slot and its
            // ownership flag as they were.
            if (!r.data) return;
            void** slot = r.elementKind == Float32   ? reinterpret_cast<void**>(&t.floatData)
                          : r.elementKind == Float16 ? reinterpret_cast<void**>(&t.halfData)
                                                     : reinterpret_cast<void**>(&t.int32Data);
            const int k = elementKindSlot(r.elementKind);
            // An owned buffer has to be freed before its pointer is overwritten, or it would leak;
            // borrowed data is left alone.
            if (*slot && !t.notOwned[k]) alignedFree(*slot);
            *slot = const_cast<void*>(r.data);
            // Marks the data as borrowed, so a later attach does not pass static memory to
            // alignedFree. The const_cast above does not make the data writable: the table's array
            // is const.
            t.notOwned[k] = true;
            return;
        }
        case Int8:
            t.attachInt8(r.n, r.h, r.w, r.c, r.layoutId, static_cast<int8_t*>(const_cast<void*>(r.data)));
            return;
        case Kind4:
            t.attachKind4(r.n, r.h, r.w, r.c, r.layoutId, const_cast<void*>(r.data));
            return;
        // Any kind not listed above ends up here and is attached as uint8.
        default:
            t.attachUint8(r.n, r.h, r.w, r.c, r.layoutId, static_cast<uint8_t*>(const_cast<void*>(r.data)));
            return;
    }
}

// Keeps the order of first insertion and ignores a name that is already listed.
void appendName(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

// The caller owns the returned net and releases it with destroyNet, as the benchmarks' NetDeleter
// does.
Net* buildEmbeddedNet() {
    auto* env = new x86::RunEnv();
    Net* net = new Net(nullptr);
    net->runEnv = env;

    for (const WeightRecord& r : embeddedWeightRecords) {
        // operator[] creates the tensor on first use; a repeated name would reuse the tensor and
        // attach the later record's data to it.
        Tensor& t = net->weights[r.name];
        if (t.name.empty()) t.setName(r.name);
        attachWeight(t, r);
    }

    // This name and "output" below must match the first tensor of the first layer record and the
    // last tensor of the last one, since names are the only link.
    appendName(net->inputNames, "input_1");
    Tensor& input = net->blobs["input_1"];
    if (input.name.empty()) input.setName("input_1");
    input.n = 1;
    input.h = 224;
    input.w = 224;
    input.c = 3;
    input.layoutId = LayoutNhwc;
    appendName(net->outputNames, "output");

    for (const LayerRecord& record : embeddedLayerRecords) {
        Layer* layer = createLayer(env->backendId(), &record, &net->blobs, &net->weights);
        if (!layer) continue;
        // The index is the position in net->layers, not in the table: if record 1 gave no layer,
        // record 2 would get index 1.
        layer->index = int32_t(net->layers.size());
        net->layers.push_back(layer);
    }
    // Needs the finished layer list and all tensors, so it comes after both loops.
    env->optimize(net);
    return net;
}

}  // namespace VexaMobile
