// Reads fuzzer bytes as a stream of small numbers (zeros once the input is used up).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
    // A value in [lo, hi].
    int32_t range(int32_t lo, int32_t hi) { return lo + int32_t(u16() % uint32_t(hi - lo + 1)); }
    bool flag() { return byte() & 1; }
    const uint8_t* rest(size_t& n) {
        n = size_ - pos_;
        return data_ + pos_;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace fuzzsupport
