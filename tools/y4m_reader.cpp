/*
 * Parses a YUV4MPEG2 stream in two stages that share the file handle and the frame size. open()
 * must succeed first: it reads the header line, refuses formats whose planes would be laid out
 * differently, and fixes the width and height. Each next() call then consumes one frame header and
 * three planes of sizes derived from those two numbers. Failures leave a message in error_ for the
 * caller to print.
 */
#include "tools/y4m_reader.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <sstream>

namespace inspect_host {

// Returns the line without its newline. False means either end of input or an overlong line, which
// open() tells apart by the stream's state flags.
bool Y4mReader::readLine(std::string& line, size_t limit) {
    line.clear();
    for (;;) {
        const int ch = std::fgetc(in_);
        if (ch == EOF) return false;
        if (ch == '\n') return true;
        // Tested after the newline check, so a line of exactly `limit` characters is still
        // accepted.
        if (line.size() >= limit) return false;
        line.push_back(char(ch));
    }
}

namespace {

// Takes plain digits only, so signs and blanks fail. The six-character cap keeps the value at or
// below 999999, within int for atoi; zero and oversized values pass here and are refused by
// open().
bool parseSide(const std::string& value, int& out) {
    if (value.empty() || value.size() > 6) return false;
    for (char c : value)
        if (c < '0' || c > '9') return false;
    out = std::atoi(value.c_str());
    return true;
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

bool Y4mReader::open(std::FILE* in) {
    in_ = in;
    std::string line;
    if (!readLine(line, 4096)) {
        error_ = std::feof(in) || std::ferror(in) ? "not a YUV4MPEG2 stream (no header line)"
                                                   : "header line longer than 4096 bytes";
        return false;
    }
    std::istringstream tags(line);
    std::string magic;
    tags >> magic;
    if (magic != "YUV4MPEG2") {
        error_ = "not a YUV4MPEG2 stream (bad signature)";
        return false;
    }
    bool haveW = false, haveH = false;
    std::string tag;
    while (tags >> tag) {
        // Extraction with >> yields no empty token, so tag[0] exists. A lone "W" gives an empty
        // value, which parseSide refuses.
        const char key = tag[0];
        const std::string value = tag.substr(1);
        switch (key) {
            case 'W':
                if (!parseSide(value, width_)) {
                    error_ = "malformed width tag '" + tag + "'";
                    return false;
                }
                haveW = true;
                break;
            case 'H':
                if (!parseSide(value, height_)) {
                    error_ = "malformed height tag '" + tag + "'";
                    return false;
                }
                haveH = true;
                break;
            case 'C':
                // These variants share the same plane sizes and differ in chroma sample position.
                // A header with no C tag is also read as 4:2:0.
                if (value != "420" && value != "420jpeg" && value != "420paldv" && value != "420mpeg2") {
                    error_ = "unsupported colour space '" + value + "' (only 8-bit 4:2:0)";
                    return false;
                }
                break;
            case 'I':
                if (value != "p" && value != "?") {
                    error_ = "unsupported interlacing '" + value + "' (only progressive)";
                    return false;
                }
                break;
            case 'F': case 'A': case 'X':
                break;  // frame rate, aspect ratio and extensions do not matter here
            default:
                error_ = "unknown header tag '" + tag + "'";
                return false;
        }
    }
    if (!haveW || !haveH) {
        error_ = "header lacks the width or height tag";
        return false;
    }
    // Catches zero sides too. The upper bound limits a luma plane to 16384 * 16384 = 268435456
    // bytes.
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) {
        error_ = "unsupported frame size " + sizeText(width_, height_);
        return false;
    }
    return true;
}

int Y4mReader::next(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
    const int first = std::fgetc(in_);
    // The end of input counts as clean only here, between frames; the byte is pushed back so that
    // readLine sees the whole header.
    if (first == EOF) return 0;
    std::ungetc(first, in_);
    std::string line;
    // Parameters after "FRAME " are accepted and ignored, while a longer word such as "FRAMES" is
    // refused.
    if (!readLine(line, 4096) || line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
        error_ = "malformed frame header";
        return -1;
    }
    // No frame buffer is grown before the frame has data; one that cannot be had is an error
    // of the stream like any other.
    const int data = std::fgetc(in_);
    if (data == EOF) {
        error_ = "truncated frame";
        return -1;
    }
    // One pushed-back byte is all the C library guarantees; the earlier one has already been
    // consumed by readLine.
    std::ungetc(data, in_);
    // Widened before multiplying. A 5x3 frame has 15 luma bytes and 3 * 2 = 6 in each chroma
    // plane, 27 in all.
    const size_t luma = size_t(width_) * height_;
    const size_t chroma = size_t(chromaWidth()) * chromaHeight();
    try {
        y.resize(luma);
        u.resize(chroma);
        v.resize(chroma);
    } catch (const std::bad_alloc&) {
        error_ = "not enough memory for a " + sizeText(width_, height_) + " frame";
        return -1;
    }
    // The || chain reads the planes in stream order, Y, U, V, and stops at the first short one, so
    // after a failure the buffers may hold part of a frame.
    if (std::fread(y.data(), 1, luma, in_) != luma || std::fread(u.data(), 1, chroma, in_) != chroma ||
        std::fread(v.data(), 1, chroma, in_) != chroma) {
        error_ = "truncated frame";
        return -1;
    }
    return 1;
}

}  // namespace inspect_host
