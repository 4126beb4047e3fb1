// Front-ends: read the descriptors, pick one whole-image function and pass it the planes,
// strides and sizes it needs. All checks and pixel work happen behind them.
#include "image/image.h"

#include "image/convert.h"
#include "image/scale.h"

namespace VexaMobile {

namespace {

using PackedConverter = int32_t (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using PackedToI420Converter = int32_t (*)(const uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*,
                                          int32_t, uint8_t*, int32_t, int32_t, int32_t);
using I420ToPackedConverter = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                          const uint8_t*, int32_t, uint8_t*, int32_t, int32_t,
                                          int32_t);
using I420ToSemiPlanarConverter = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                              const uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*,
                                              int32_t, int32_t, int32_t);
using SemiPlanarToI420Converter = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                              uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*,
                                              int32_t, int32_t, int32_t);

// How a converter takes its arguments.
enum class Group { None, Packed, PackedToI420, I420ToPacked, I420ToSemiPlanar, SemiPlanarToI420 };

// One entry of the conversion table. group tells convertColor which of the five pointers is set;
// the others are null and must not be called. The helpers below fill the fields by position, so
// both orders have to match.
struct Converter {
    Group group;
    PackedConverter packed;
    PackedToI420Converter packedToI420;
    I420ToPackedConverter i420ToPacked;
    I420ToSemiPlanarConverter i420ToSemiPlanar;
    SemiPlanarToI420Converter semiPlanarToI420;
};

// Holds the place of a code without a conversion. Three of these fill indexes 3, 4 and 5, so that
// convertBgrToY lands at index 6, the value of ColorBgrToY.
constexpr Converter none() { return {Group::None, nullptr, nullptr, nullptr, nullptr, nullptr}; }
constexpr Converter packed(PackedConverter f) {
    return {Group::Packed, f, nullptr, nullptr, nullptr, nullptr};
}
constexpr Converter toI420(PackedToI420Converter f) {
    return {Group::PackedToI420, nullptr, f, nullptr, nullptr, nullptr};
}
constexpr Converter fromI420(I420ToPackedConverter f) {
    return {Group::I420ToPacked, nullptr, nullptr, f, nullptr, nullptr};
}
constexpr Converter toSemiPlanar(I420ToSemiPlanarConverter f) {
    return {Group::I420ToSemiPlanar, nullptr, nullptr, nullptr, f, nullptr};
}
constexpr Converter fromSemiPlanar(SemiPlanarToI420Converter f) {
    return {Group::SemiPlanarToI420, nullptr, nullptr, nullptr, nullptr, f};
}

// Indexed by ColorCode.
constexpr Converter kConverters[] = {
    packed(convertRgbToRgba),        packed(convertRgbaToRgb),
    packed(convertRgbToBgra),        none(),
    none(),                          none(),
    packed(convertBgrToY),           packed(convertRgbToY),
    packed(convertBgraToY),          packed(convertRgbaToY),
    toI420(convertRgbToI420),        toI420(convertBgrToI420),
    toI420(convertRgbaToI420),       toI420(convertBgraToI420),
    toI420(convertArgbToI420),       toI420(convertAbgrToI420),
    fromI420(convertI420ToBgr),      fromI420(convertI420ToRgb),
    fromI420(convertI420ToBgra),     fromI420(convertI420ToRgba),
    fromI420(convertI420ToAbgr),     fromI420(convertI420ToArgb),
    toSemiPlanar(convertI420ToNv21), toSemiPlanar(convertI420ToNv12),
    fromSemiPlanar(convertNv12ToI420), fromSemiPlanar(convertNv21ToI420),
};
constexpr uint32_t kConverterCount = sizeof(kConverters) / sizeof(kConverters[0]);
// Codes 0 to 25 need 26 entries. A dropped or extra entry stops the build here, but two swapped
// entries of the same group would still pass, so keep the order in step with ColorCode.
static_assert(kConverterCount == 26, "one entry per conversion code");

// Checks of a single-plane resize: the plane checks of resizeI420 (non-null planes, a source of
// 1..32768 samples each way, a destination of at least 1x1) and strides that hold a row. The
// filter is not among them: resizePlane serves every filter.
bool planeResizeArgsValid(const ImageDesc& src, const ImageDesc& dst) {
    // Only plane 0 is looked at. The stride test compares magnitudes, so a bottom-up plane passes
    // too: for a width of 100, strides of 100 and -100 are accepted and 99 is refused.
    return resizePlaneArgsValid(src.plane[0], src.width[0], src.height[0], dst.plane[0], dst.width[0],
                                dst.height[0]) &&
           strideHoldsRow(src.stride[0], src.width[0]) && strideHoldsRow(dst.stride[0], dst.width[0]);
}

}  // namespace

// The table entry gives both the function and, through its group, the argument list it takes. A
// further conversion with one of these signatures therefore needs a table entry but no new case.
int32_t convertColor(const ImageDesc* src, const ImageDesc* dst, int32_t code) {
    if (!src || !dst) return -1;
    // As unsigned, a negative code becomes a huge index: -1 turns into 4294967295 and fails the
    // same comparison that stops 26.
    const uint32_t index = static_cast<uint32_t>(code);
    if (index >= kConverterCount) return -1;
    const Converter& c = kConverters[index];
    const ImageDesc& s = *src;
    const ImageDesc& d = *dst;
    // The source alone gives the size, and the destination's width and height are not compared
    // with it. The caller has to provide destination planes large enough for w by h pixels.
    const int32_t w = s.width[0];
    const int32_t h = s.height[0];
    switch (c.group) {
        case Group::Packed:
            return c.packed(s.plane[0], s.stride[0], d.plane[0], d.stride[0], w, h);
        case Group::PackedToI420:
            return c.packedToI420(s.plane[0], s.stride[0], d.plane[0], d.stride[0], d.plane[1],
                                  d.stride[1], d.plane[2], d.stride[2], w, h);
        case Group::I420ToPacked:
            return c.i420ToPacked(s.plane[0], s.stride[0], s.plane[1], s.stride[1], s.plane[2],
                                  s.stride[2], d.plane[0], d.stride[0], w, h);
        case Group::I420ToSemiPlanar:
            // The interleaved chroma goes to plane 1. Whether it holds V,U or U,V pairs is settled
            // by the table entry: codes 22 and 23 pass the same arguments here.
            return c.i420ToSemiPlanar(s.plane[0], s.stride[0], s.plane[1], s.stride[1],
                                      s.plane[2], s.stride[2], d.plane[0], d.stride[0],
                                      d.plane[1], d.stride[1], w, h);
        case Group::SemiPlanarToI420:
            return c.semiPlanarToI420(s.plane[0], s.stride[0], s.plane[1], s.stride[1],
                                      d.plane[0], d.stride[0], d.plane[1], d.stride[1],
                                      d.plane[2], d.stride[2], w, h);
        case Group::None:
            break;
    }
    return -1;  // codes 3, 4 and 5 have no conversion
}

// The source's format picks the resizer and the destination's is not read, so the caller must lay
// out the destination in the source's format. Here, unlike in convertColor, the destination's own
// size counts.
int32_t resizeImage(const ImageDesc* src, const ImageDesc* dst, int32_t filter) {
    if (!src || !dst) return -1;
    const ImageDesc& s = *src;
    const ImageDesc& d = *dst;
    // A negative id becomes a large unsigned value that matches no case and ends in default.
    switch (static_cast<uint32_t>(s.format)) {
        case ImageFormatFourBytes0:
        case ImageFormatFourBytes1:
        case ImageFormatFourBytes2:
        case ImageFormatFourBytes3:
            // Channel order makes no difference to scaling, because each byte position is filtered
            // on its own; the pixel size is all that separates these ids from 4 and 5.
            return resizePacked(s.plane[0], s.stride[0], s.width[0], s.height[0], d.plane[0],
                                d.stride[0], d.width[0], d.height[0], 4, filter);
        case ImageFormatThreeBytes4:
        case ImageFormatThreeBytes5:
            return resizePacked(s.plane[0], s.stride[0], s.width[0], s.height[0], d.plane[0],
                                d.stride[0], d.width[0], d.height[0], 3, filter);
        case ImageFormatI420:
            // Chroma sizes are not passed: a 5x3 luma plane implies 3x2 chroma planes, whatever
            // width[1] and height[1] hold.
            return resizeI420(s.plane[0], s.stride[0], s.plane[1], s.stride[1], s.plane[2],
                              s.stride[2], s.width[0], s.height[0], d.plane[0], d.stride[0],
                              d.plane[1], d.stride[1], d.plane[2], d.stride[2], d.width[0],
                              d.height[0], filter);
        case ImageFormatPlane8:
            // resizePlane does not check its arguments, so this test has to come first. The filter
            // goes through unchecked: 7, which the other resizers refuse, acts as the box filter
            // here.
            if (!planeResizeArgsValid(s, d)) return -1;
            return resizePlane(s.plane[0], s.stride[0], s.width[0], s.height[0], d.plane[0],
                               d.stride[0], d.width[0], d.height[0], filter);
        default:
            return -1;  // ids 7, 8 and above 9 have no resize operation
    }
}

}  // namespace VexaMobile
