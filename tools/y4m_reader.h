// Reader of YUV4MPEG2 streams with 8-bit 4:2:0 frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace inspect_host {

class Y4mReader {
public:
    // Reads the stream header; false with error() set when it is malformed or unsupported.
    bool open(std::FILE* in);
    // Reads the next frame into y/u/v. Returns 1 for a frame, 0 at a clean end of the stream,
    // -1 with error() set for a malformed or truncated frame, or one that does not fit in memory.
    int next(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v);

    int width() const { return width_; }
    int height() const { return height_; }
    int chromaWidth() const { return (width_ + 1) / 2; }
    int chromaHeight() const { return (height_ + 1) / 2; }
    const std::string& error() const { return error_; }

    static constexpr int kMaxSide = 16384;

private:
    bool readLine(std::string& line, size_t limit);
    std::FILE* in_ = nullptr;
    int width_ = 0, height_ = 0;
    std::string error_;
};

}  // namespace inspect_host
