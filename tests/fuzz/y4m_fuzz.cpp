// The host program's YUV4MPEG2 reader on arbitrary streams.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/y4m_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty buffer is skipped, since fmemopen may refuse size zero.
    if (size == 0) return 0;
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    inspect_host::Y4mReader reader;
    if (reader.open(f)) {
        std::vector<uint8_t> y, u, v;
        // Four frames at most bound the work per input; an end or error stops sooner.
        for (int frames = 0; frames < 4 && reader.next(y, u, v) == 1; ++frames) {
        }
    }
    std::fclose(f);
    return 0;
}
