/*
 * Drives a network from image bytes to three output floats. inferImage writes normalised floats
 * into the first input tensor, then calls prepare, which does its work once, and run, which calls
 * forward on the layers in vector order. The tensor maps are the shared state, and inferImage
 * finds its input and output there by name. clear also drops the remembered preparation, so a
 * refilled network is prepared again on its next use.
 */
#include "engine/net.h"

#include <cstring>

#include "engine/core_layers.h"
#include "engine/numeric.h"
#include "engine/timer.h"

namespace VexaMobile {

namespace {

constexpr int32_t kImageSide = 224;
constexpr int32_t kImageChannels = 3;
constexpr int64_t kImageElements = int64_t(kImageSide) * kImageSide * kImageChannels;
constexpr float kImageMean = 127.5f;

// The float nearest to 1 / 127.5 (bit pattern 0x3C008081); the input is multiplied by it.
float imageScale() {
    const uint32_t bits = 0x3C008081u;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

Net::Net(core::RunEnv* env) {
    addZeroTensor();
    runEnv = env;
}

void Net::addZeroTensor() {
    Tensor& zero = weights[kDummyZeroTensorName];
    zero.setName(kDummyZeroTensorName);
    zero.n = zero.h = zero.w = 1;
    zero.c = kDummyZeroTensorChannels;
    zero.layoutId = LayoutNhwc;
    float* values = zero.data(LayoutNhwc);
    if (values) std::memset(values, 0, sizeof(float) * kDummyZeroTensorChannels);
}

Net::~Net() {
    // The layers go first, while the environment handed to their prepare and forward still exists.
    deleteLayers();
    delete runEnv;
    runEnv = nullptr;
}

void Net::deleteLayers() {
    for (Layer* layer : layers) delete layer;
    layers.clear();
}

bool Net::run() {
    const size_t count = layers.size();
    bool result = true;
    for (size_t i = 0; i < count; ++i) {
        Layer* layer = layers[i];
        if (layer == nullptr || layer->removed || layer->fusedByProducer) continue;
        // forward stands left of && so that it still runs after an earlier failure; with the
        // operands swapped, one failure would keep all later layers from running.
        result = layer->forward(runEnv) && result;
        // A skipped layer has already left this pass through continue, so no flush follows it even
        // at position 8 or 16.
        if (i > 0 && i % 8 == 0 && runEnv) runEnv->flush();
    }
    if (runEnv) runEnv->afterRun(this);
    return result;
}

bool Net::prepare() {
    // A failed first result is remembered too: later calls keep returning false until the flag is
    // reset, as clear does.
    if (prepared) return prepareResult;
    Timer timer("Warmup", true, false);
    if (runEnv) runEnv->beginPrepare();
    for (Layer* layer : layers)
        if (layer) layer->visited = false;

    // Constants stored as binary16 gain a float copy; the binary16 data stays attached.
    for (auto& entry : weights) {
        Tensor& tensor = entry.second;
        if (tensor.halfData != nullptr && tensor.floatData == nullptr) tensor.syncFloatFromHalf();
    }

    bool result = true;
    totalFlops = 0;
    for (Layer* layer : layers) {
        if (layer == nullptr) continue;
        result = layer->prepare(runEnv) && result;
        totalFlops += layer->flops;
    }
    if (runEnv) {
        runEnv->endPrepare();
        runEnv->afterPrepare(this);
    }
    prepared = true;
    prepareResult = result;
    return result;
}

bool Net::clear() {
    // Layers are deleted before the maps that hold their tensors. runEnv stays, so the refilled
    // network keeps its environment.
    deleteLayers();
    blobs.clear();
    weights.clear();
    // Back to the state of a new network: a refilled network gets its zero bias and its own
    // preparation (the old one widened tensors that are gone now).
    addZeroTensor();
    prepared = false;
    prepareResult = true;
    totalFlops = 0;
    return true;
}

int32_t Net::inferImage(const uint8_t* image, float* out) {
    if (image == nullptr || out == nullptr || inputNames.empty() || outputNames.empty())
        return -1;
    Tensor& input = blobs[inputNames[0]];
    input.attachUint8(1, kImageSide, kImageSide, kImageChannels, LayoutNhwc,
                      const_cast<uint8_t*>(image));
    const float scale = imageScale();
    for (int k = 0; k < 3; ++k) {
        input.mean[k] = kImageMean;
        input.scale[k] = scale;
    }
    // A float buffer that is already attached is written over instead of being allocated again.
    if (input.floatData == nullptr) {
        input.floatData = static_cast<float*>(
            alignedCalloc(size_t(input.elementCount()) * sizeof(float), 64, -1));
        input.notOwned[Float32] = false;
        if (input.floatData == nullptr) return -1;
    }
    // Byte 0 becomes about -1 and byte 255 about 1, since (255 - 127.5) / 127.5 = 1.
    normalizeU8(image, input.floatData, size_t(kImageElements), kImageMean, scale);

    const bool preparedOk = prepare();
    const bool ranOk = run();
    // A failed preparation or run leaves the caller's buffer as it was.
    if (!preparedOk || !ranOk) return -1;

    Tensor& output = blobs[outputNames[0]];
    if (output.elementCount() < 3) return -1;
    const float* values = output.data(LayoutNhwc);
    if (values == nullptr) return -1;
    out[0] = values[0];
    out[1] = values[1];
    out[2] = values[2];
    return 0;
}

int32_t destroyNet(Net* net) {
    delete net;
    return 0;
}

}  // namespace VexaMobile
