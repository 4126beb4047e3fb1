// The layer registry: per backend id (0-7), a map from layer type name to the function that
// creates the layer class implementing it for that backend.
#pragma once

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "engine/layer.h"
#include "engine/tensor.h"

namespace VexaMobile {

// Makes a layer from a record and the two tensor maps; returns its Layer part, or null.
using LayerCreator = Layer* (*)(const LayerRecord* record, TensorMap* blobs, TensorMap* weights);
using LayerRegistry = std::map<std::string, LayerCreator>;

constexpr int32_t kLayerBackendCount = 8;

// The map of `backendId` (0-7, not checked), created with all eight on first use.
LayerRegistry* layerRegistry(int32_t backendId);

// Inserts the creator; a name already present prints
// "Layer type <name> already registered." and is replaced.
void registerLayerCreator(int32_t backendId, const std::string& type, LayerCreator creator);

// Creates the layer for the record's type, or prints
// "Implementation not exists: [<backendId>,<type>]" and returns null.
Layer* createLayer(int32_t backendId, const LayerRecord* record, TensorMap* blobs,
                   TensorMap* weights);

// The type names of `backendId` in the order they were registered (a name registered twice
// appears twice); for checking the registrations.
std::vector<std::string> layerRegistrationOrder(int32_t backendId);

// A creator for class T constructed from (record, blobs, weights):
//     registerLayerCreator(2, "Conv", &createLayerOf<x86::Conv>);
template <class T>
Layer* createLayerOf(const LayerRecord* record, TensorMap* blobs, TensorMap* weights) {
    T* layer = new (std::nothrow) T(record, blobs, weights);
    return layer;  // the Layer part (implicit conversion); null when allocation failed
}

// A static object whose construction registers one creator, for registrations at load:
//     static const LayerRegistration regConv(2, "Conv", &createX86Conv);
struct LayerRegistration {
    LayerRegistration(int32_t backendId, const std::string& type, LayerCreator creator) {
        registerLayerCreator(backendId, type, creator);
    }
};

}  // namespace VexaMobile
