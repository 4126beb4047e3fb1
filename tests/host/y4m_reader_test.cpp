// The host program's YUV4MPEG2 reader: frames, and streams that end inside a frame, read from
// memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/y4m_reader.h"

namespace {

// Owns the bytes and a FILE that reads them in place. The string is declared first because
// fmemopen takes its address during construction, and a copy would close the same file twice.
struct Stream {
    std::string bytes;
    std::FILE* file;
    explicit Stream(std::string b) : bytes(std::move(b)), file(fmemopen(&bytes[0], bytes.size(), "rb")) {}
    ~Stream() {
        if (file) std::fclose(file);
    }
};

}  // namespace

TEST(Y4mReader, FramesAndTruncatedFrames) {
    // A 3x3 frame has 9 luma bytes and two chroma planes of 2x2, since (3 + 1) / 2 = 2, so 17
    // bytes in all.
    const std::string small = "YUV4MPEG2 W3 H3 F30:1 Ip C420\n";
    struct Case {
        const char* what;
        std::string stream;
        std::vector<int> results;  // of the successive next() calls
        std::string error;
    } cases[] = {
        {"one whole frame, then the end", small + "FRAME\n" + std::string(9 + 4 + 4, 'x'), {1, 0}, ""},
        {"a frame header without data", small + "FRAME\n", {-1}, "truncated frame"},
        {"a frame one byte short", small + "FRAME\n" + std::string(9 + 4 + 3, 'x'), {-1}, "truncated frame"},
    };
    for (const Case& c : cases) {
        Stream s(c.stream);
        ASSERT_NE(s.file, nullptr);
        inspect_host::Y4mReader reader;
        ASSERT_TRUE(reader.open(s.file)) << c.what << ": " << reader.error();
        std::vector<uint8_t> y, u, v;
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(reader.next(y, u, v), c.results[i]) << c.what << ", call " << i;
        // A clean end returns 0 and leaves the error empty; only a cut frame sets it.
        EXPECT_EQ(reader.error(), c.error) << c.what;
        if (c.results[0] == 1) {
            EXPECT_EQ(y.size(), 9u);
            EXPECT_EQ(u.size(), 4u);
            EXPECT_EQ(v.size(), 4u);
        }
    }
}

// A stream that declares large frames but ends at a frame header costs no frame buffer.
TEST(Y4mReader, NoFrameBufferBeforeFrameData) {
    // The luma plane alone would take 16384 * 16384 = 268435456 bytes.
    Stream s("YUV4MPEG2 W16384 H16384 C420\nFRAME\n");
    ASSERT_NE(s.file, nullptr);
    inspect_host::Y4mReader reader;
    ASSERT_TRUE(reader.open(s.file)) << reader.error();
    std::vector<uint8_t> y, u, v;
    EXPECT_EQ(reader.next(y, u, v), -1);
    EXPECT_EQ(reader.error(), "truncated frame");
    // Capacity is checked rather than size, because a vector that was grown and then cleared would
    // still hold its memory.
    EXPECT_EQ(y.capacity() + u.capacity() + v.capacity(), 0u);
}
