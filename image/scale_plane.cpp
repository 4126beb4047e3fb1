#include "image/scale.h"

#include <cstring>

namespace VexaMobile {

// Work in progress: the scalers are being filled in.
int32_t resizeI420(const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t,
                   int32_t, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t,
                   int32_t, int32_t, int32_t) {
    return -1;
}
bool resizePlaneArgsValid(const uint8_t*, int32_t, int32_t, const uint8_t*, int32_t, int32_t,
                          int32_t) {
    return false;
}
int32_t resizePlane(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                    int32_t) {
    return -1;
}
int32_t resizePacked(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                     int32_t, int32_t) {
    return -1;
}
void copyPlane(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
               int64_t widthBytes, int32_t height) {
    for (int32_t r = 0; r < height; ++r)
        std::memmove(dst + ptrdiff_t(r) * dstStride, src + ptrdiff_t(r) * srcStride, size_t(widthBytes));
}

}  // namespace VexaMobile
