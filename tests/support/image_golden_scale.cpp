/*
 * Resizes images by plain fixed-point sampling, with positions and steps that carry 16 fraction
 * bits. resizePlane and resizePacked pick a path from the sizes, steps and filter: copy, rows
 * only, 2:1 reduction, enlarging, shrinking or point sampling. The order of the two passes changes
 * the rounding: upscale scales columns before blending rows, while downscale blends rows first.
 * Within a row, the selector functions choose the arithmetic by filter, pixel size and output
 * position, so a change there affects several paths.
 */
#include "tests/support/image_golden_scale.h"

#include <algorithm>
#include <climits>
#include <map>

namespace golden {

namespace {

int32_t clamp32(int64_t v) { return int32_t(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX)); }

int avg(int a, int b) { return (a + b + 1) >> 1; }

// Shrinking centres the first sample in its window: 6 to 4 gives step 98304 (1.5) and start 16384
// (0.25). Enlarging spans the source from end to end: 4 to 7 gives step 32767, so the last
// position, 196602, stays just below pixel 3.
void axis(int src, int dst, int32_t& start, int32_t& step) {
    if (dst <= src) {
        const int64_t d = (int64_t(src) << 16) / dst;
        start = clamp32((d >> 1) - 0x8000);
        step = clamp32(d);
    } else if (dst > 1) {
        const int64_t d = ((int64_t(src) << 16) - 0x10001) / (dst - 1);
        start = 0;
        step = clamp32(std::max<int64_t>(d, 0));
    }
}

using Result = std::vector<uint8_t>;

Result copyImage(const Image& s) {
    Result out;
    for (int r = 0; r < s.height; ++r)
        out.insert(out.end(), s.row(r), s.row(r) + size_t(s.width) * s.bpp);
    return out;
}

// 2:1 reduction: output (i, j) from pixels col0 + 2i, +1 of row row0 + j * rowStep (and the row
// below it for the box).
Result down2(const Image& s, int64_t col0, int64_t row0, int64_t rowStep, int dstWidth,
             int dstHeight, int filter) {
    const int bpp = s.bpp;
    Result out;
    for (int j = 0; j < dstHeight; ++j) {
        const int64_t r = row0 + j * rowStep;
        for (int i = 0; i < dstWidth; ++i) {
            const int64_t p = (col0 + 2 * int64_t(i)) * bpp;
            for (int c = 0; c < bpp; ++c) {
                const int a = s.row(r)[p + c], b = s.row(r)[p + bpp + c];
                int v;
                if (filter == 0) {
                    v = b;
                } else if (filter == 1) {
                    v = avg(a, b);
                } else {
                    const int cc = s.row(r + 1)[p + c], d = s.row(r + 1)[p + bpp + c];
                    v = selectedBoxTwice(bpp, dstWidth, i) ? boxTwice(a, b, cc, d) : boxOnce(a, b, cc, d);
                }
                out.push_back(uint8_t(v));
            }
        }
    }
    return out;
}

Result upscale(const Image& s, int dstWidth, int dstHeight, const Steps& st, int filter) {
    // Scaled source rows are kept by row number. A std::map leaves references valid when it grows,
    // which the blend below needs as it holds pointers into two entries at once.
    std::map<int64_t, Result> rows;
    auto cols = [&](int64_t r) -> const Result& {
        auto it = rows.find(r);
        if (it == rows.end())
            it = rows.emplace(r, scaleColsSelected(s.row(r), s.width, s.bpp, dstWidth, st.x, st.dx, filter)).first;
        return it->second;
    };
    const int64_t maxY = int64_t(s.height - 1) << 16;
    const int64_t y0 = std::min<int64_t>(st.y, maxY);
    Result out;
    for (int j = 0; j < dstHeight; ++j) {
        const int64_t yj = y0 + int64_t(j) * st.dy;
        Result row;
        if (yj > maxY) {
            row = cols(s.height - 1);  // past the last row: the last row stands in
        } else if (filter == 1) {
            row = cols(yj >> 16);
        } else {
            // Both rows are scaled even when the fraction is 0, so r1 must stay inside the image
            // at yj == maxY.
            const int64_t r0 = yj >> 16, r1 = std::min<int64_t>(r0 + 1, s.height - 1);
            row = blendRow(cols(r0).data(), cols(r1).data(), cols(r0).size(), int((yj >> 8) & 255));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Result downscale(const Image& s, int dstWidth, int dstHeight, const Steps& st, int filter) {
    const int64_t maxY = int64_t(s.height - 1) << 16;
    const size_t bytes = size_t(s.width) * s.bpp;
    Result out;
    int64_t yy = st.y;
    for (int j = 0; j < dstHeight; ++j, yy += st.dy) {
        // Clamping to the exact start of the last row makes f zero, so the row after it is never
        // read.
        yy = std::min(yy, maxY);
        const int f = int((yy >> 8) & 255);
        const uint8_t* r0 = s.row(yy >> 16);
        Result source;
        if (filter == 1)
            source.assign(r0, r0 + bytes);
        else
            source = blendRow(r0, f ? s.row((yy >> 16) + 1) : r0, bytes, f);
        const Result row = scaleColsSelected(source.data(), s.width, s.bpp, dstWidth, st.x, st.dx, filter);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Result point(const Image& s, int dstWidth, int dstHeight, const Steps& st, bool doubling) {
    Result out;
    for (int j = 0; j < dstHeight; ++j) {
        const uint8_t* r = s.row((int64_t(st.y) + int64_t(j) * st.dy) >> 16);
        for (int i = 0; i < dstWidth; ++i) {
            // With the steps from 6 to 4, positions 0.75, 2.25, 3.75 and 5.25 pick pixels 0, 2, 3
            // and 5.
            const int64_t p = doubling ? i / 2 : (int64_t(st.x) + int64_t(i) * st.dx) >> 16;
            for (int c = 0; c < s.bpp; ++c) out.push_back(r[p * s.bpp + c]);
        }
    }
    return out;
}

}  // namespace

int blend(int a, int b, int f) { return f == 0 ? a : (a * (256 - f) + b * f + 128) >> 8; }

// The weights sum to 127 over a divisor of 128, so even f = 0 changes the value: 255 becomes 253
// and 100 becomes 99.
int bilinear7(int a, int b, int64_t xj) {
    const int f = int((xj >> 9) & 127);
    return (a * (127 - f) + b * f) >> 7;
}

int bilinear16(int a, int b, int64_t xj) { return a + (((b - a) * int(xj & 0xffff)) >> 16); }

int bilinear6Rounded(int a, int b, int64_t xj) {
    const int f = int((xj >> 10) & 63);
    return (a * (64 - f) + b * f + 32) >> 6;
}

int bilinear7Rounded(int a, int b, int64_t xj) {
    const int f = int((xj >> 9) & 127);
    return a + ((f * (b - a) + 64) >> 7);
}

int boxOnce(int a, int b, int c, int d) { return (a + b + c + d + 2) >> 2; }

// Can exceed boxOnce by one: for 1, 0, 0, 0 this gives 1 and boxOnce 0.
int boxTwice(int a, int b, int c, int d) { return avg(avg(a, c), avg(b, d)); }

int colValue(ColKind kind, int a, int b, int64_t xj) {
    switch (kind) {
        case ColKind::Point: return a;
        case ColKind::Bilinear7: return bilinear7(a, b, xj);
        case ColKind::Bilinear16: return bilinear16(a, b, xj);
        case ColKind::Bilinear6R: return bilinear6Rounded(a, b, xj);
        case ColKind::Bilinear7R: return bilinear7Rounded(a, b, xj);
    }
    return -1;
}

// The choice depends on the row width, not just on j. For one-byte pixels and width 20, outputs 0
// to 15 use Bilinear7 and 16 to 19 Bilinear16.
ColKind selectedColKind(int filter, int bpp, int width, int j) {
    if (filter == 0) return ColKind::Point;
    if (bpp == 1) return j < width - width % 8 ? ColKind::Bilinear7 : ColKind::Bilinear16;
    if (bpp == 4) return ColKind::Bilinear7;
    // The tail is two outputs for even widths and one for odd: width 6 gives 4 paired outputs,
    // width 7 gives 6, and widths 1 and 2 give 0.
    int pairs = 0;
    if (width >= 4 && width % 2 == 0) pairs = width - 2;
    if (width >= 3 && width % 2 == 1) pairs = width - 1;
    return j < pairs ? ColKind::Bilinear6R : ColKind::Bilinear7R;
}

bool selectedBoxTwice(int bpp, int width, int j) {
    if (bpp == 1) return false;
    const int block = bpp == 3 ? 16 : 4;
    return j < width - width % block;
}

std::vector<uint8_t> scaleColsSelected(const uint8_t* row, int rowPixels, int bpp, int width,
                                       int32_t x, int32_t dx, int filter) {
    return scaleCols(row, rowPixels, bpp, width, x, dx,
                     [&](int j) { return selectedColKind(filter, bpp, width, j); });
}

std::vector<uint8_t> blendRow(const uint8_t* row0, const uint8_t* row1, size_t bytes, int f) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(blend(row0[i], f ? row1[i] : 0, f));
    return out;
}

Steps steps(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int filter) {
    Steps s;
    if (filter == 2) {
        axis(srcWidth, dstWidth, s.x, s.dx);
        axis(srcHeight, dstHeight, s.y, s.dy);
        return s;
    }
    const int64_t dx = (int64_t(srcWidth) << 16) / dstWidth;
    const int64_t dy = (int64_t(srcHeight) << 16) / dstHeight;
    // Starts are halved from the unclamped steps: 40000 to 1 needs step 2621440000, which is held
    // at INT32_MAX, yet the start 1310720000 still selects pixel 20000.
    s.dx = clamp32(dx);
    s.dy = clamp32(dy);
    s.x = clamp32(dx / 2);
    s.y = clamp32(dy / 2);
    return s;
}

std::vector<uint8_t> resizeVertical(const Image& s, int width, int dstHeight, int32_t x, int32_t y,
                                    int32_t dy, int filter) {
    // One unit short of the last row keeps row + 1 inside the image: with height 4 the limit is
    // 196607, row 2 with f = 255. A height of 1 stays on row 0 with f = 0.
    const int64_t maxY = s.height > 1 ? (int64_t(s.height - 1) << 16) - 1 : 0;
    const size_t bytes = size_t(width) * s.bpp;
    const ptrdiff_t offset = ptrdiff_t(x >> 16) * s.bpp;
    std::vector<uint8_t> out;
    int64_t yy = y;
    for (int j = 0; j < dstHeight; ++j, yy += dy) {
        yy = std::min(yy, maxY);
        const int f = filter == 0 ? 0 : int((yy >> 8) & 255);
        const uint8_t* r0 = s.row(yy >> 16) + offset;
        const uint8_t* r1 = f ? s.row((yy >> 16) + 1) + offset : r0;
        const std::vector<uint8_t> row = blendRow(r0, r1, bytes, f);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> resizePlane(const Image& s, int dstWidth, int dstHeight, int filter) {
    if (s.width == dstWidth && s.height == dstHeight) return copyImage(s);
    // This happens before steps is called, so starts and steps follow filter 1. resizePacked
    // changes the filter after computing them and keeps the filter 2 positions.
    if (filter == 2 && s.height == dstHeight) filter = 1;
    if (s.width == dstWidth && filter != 3)
        return resizeVertical(s, dstWidth, dstHeight, 0, 0,
                              clamp32((int64_t(s.height) << 16) / dstHeight), filter);
    if (int64_t(s.width) == 2 * int64_t(dstWidth) && int64_t(s.height) == 2 * int64_t(dstHeight))
        return down2(s, 0, filter == 0 ? 1 : 0, 2, dstWidth, dstHeight, filter);
    const Steps st = steps(s.width, s.height, dstWidth, dstHeight, filter);
    if (filter != 0 && dstHeight > s.height) return upscale(s, dstWidth, dstHeight, st, filter);
    if (filter != 0) return downscale(s, dstWidth, dstHeight, st, filter);
    return point(s, dstWidth, dstHeight, st, int64_t(dstWidth) == 2 * int64_t(s.width) && st.x < 0x8000);
}

std::vector<uint8_t> resizePacked(const Image& s, int dstWidth, int dstHeight, int filter) {
    const Steps st = steps(s.width, s.height, dstWidth, dstHeight, filter);
    if (filter == 2 && s.height == dstHeight) filter = 1;
    const bool wholeX = (st.dx & 0xffff) == 0, wholeY = (st.dy & 0xffff) == 0;
    if (wholeX && wholeY) {
        const bool evenX = (st.dx >> 16) % 2 == 0, evenY = (st.dy >> 16) % 2 == 0;
        if (evenX && evenY && st.dx == 0x20000 && s.height > 1) {
            // Filters 0 and 1 start at 0x10000, pixel 1, so one is subtracted to reach the left
            // pixel of the pair; filter 2 starts at 0x8000, already in pixel 0.
            const int64_t col0 = filter == 0 || filter == 1 ? (st.x >> 16) - 1 : st.x >> 16;
            return down2(s, col0, st.y >> 16, st.dy >> 16, dstWidth, dstHeight, filter);
        }
        if (!evenX && !evenY) {
            // An odd step has a pixel at its centre, so no blending is needed: step 3 starts at
            // 1.5 or, with filter 2, at 1.0, and both pick pixel 1 of 0 to 2.
            filter = 0;
            if (st.dx == 0x10000 && st.dy == 0x10000) {
                Image shifted = s;
                shifted.data = s.row(st.y >> 16) + ptrdiff_t(st.x >> 16) * s.bpp;
                // Steps are truncated, so a source slightly larger than the output can also give
                // 0x10000; the copy therefore takes the output size.
                shifted.width = dstWidth;
                shifted.height = dstHeight;
                return copyImage(shifted);
            }
        }
    }
    // Only the filter 2 steps can pass, since the others start at 0x8000 for this step.
    if (st.dx == 0x10000 && (st.x & 0xffff) == 0)
        return resizeVertical(s, dstWidth, dstHeight, st.x, st.y, st.dy, filter);
    if (filter != 0) {
        if (st.dy < 0x10000) return upscale(s, dstWidth, dstHeight, st, filter);
        return downscale(s, dstWidth, dstHeight, st, filter);
    }
    return point(s, dstWidth, dstHeight, st, false);
}

}  // namespace golden
