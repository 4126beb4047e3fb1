/*
 * Keeps the creator function for each layer type and backend in one process-wide table and builds
 * layers from it. A type must be registered for a backend before createLayer can find it there.
 */
#include "engine/layer_registry.h"

#include <iostream>

namespace VexaMobile {

namespace {

struct RegistryArray {
    LayerRegistry maps[kLayerBackendCount];
    std::vector<std::string> order[kLayerBackendCount];
};

RegistryArray& registryArray() {
    // Built on the first call, so static registration objects in other source files can use it
    // whatever order they are constructed in.
    static RegistryArray array;
    return array;
}

}  // namespace

LayerRegistry* layerRegistry(int32_t backendId) { return &registryArray().maps[backendId]; }

void registerLayerCreator(int32_t backendId, const std::string& type, LayerCreator creator) {
    LayerRegistry& map = *layerRegistry(backendId);
    auto it = map.find(type);
    if (it != map.end()) {
        std::cout << "Layer type " << type << " already registered." << std::endl;
        it->second = creator;
    } else {
        map.emplace(type, creator);
    }
    // Runs after a replacement too, so the order list can hold more names than the map.
    registryArray().order[backendId].push_back(type);
}

Layer* createLayer(int32_t backendId, const LayerRecord* record, TensorMap* blobs,
                   TensorMap* weights) {
    // A null type must not reach the std::string constructor.
    const std::string type = record->type ? record->type : "";
    LayerRegistry& map = *layerRegistry(backendId);
    auto it = map.find(type);
    if (it == map.end()) {
        std::cout << "Implementation not exists: [" << backendId << "," << type << "]"
                  << std::endl;
        return nullptr;
    }
    return it->second(record, blobs, weights);
}

std::vector<std::string> layerRegistrationOrder(int32_t backendId) {
    return registryArray().order[backendId];
}

}  // namespace VexaMobile
