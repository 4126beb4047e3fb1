// The embedded network: its weight table, layer table and binary16 weight data, compiled into
// the library, and the builder that turns them into a network.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/layer.h"

namespace VexaMobile {

class Net;

// The static description of one constant tensor.
struct WeightRecord {
    const char* name;
    int32_t n, h, w, c;
    int32_t layoutId;     // element order of the data
    int32_t elementKind;  // data slot of the tensor the data goes to
    const void* data;
    uint64_t reserved;
};
static_assert(sizeof(WeightRecord) == 48, "WeightRecord is a 48-byte record");
static_assert(offsetof(WeightRecord, layoutId) == 24 && offsetof(WeightRecord, data) == 32,
              "WeightRecord field offsets");

constexpr size_t kEmbeddedWeightRecordCount = 70;
constexpr size_t kEmbeddedLayerRecordCount = 85;
constexpr size_t kEmbeddedWeightBytes = 851712;  // 70 arrays, each on a 128-byte boundary

extern const WeightRecord embeddedWeightRecords[kEmbeddedWeightRecordCount];
extern const LayerRecord embeddedLayerRecords[kEmbeddedLayerRecordCount];
// The weight area (binary16, little-endian), 128-byte aligned.
extern "C" const uint16_t embeddedWeightData[];

// Builds, wires and rewrites the network from the two tables; never returns null.
Net* buildEmbeddedNet();

}  // namespace VexaMobile
