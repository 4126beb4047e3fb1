// Buffers that end (or start) at an inaccessible page, so that a kernel reading or writing one
// byte outside them faults at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

class GuardedBuffer {
public:
    enum class Guard { After, Before };
    // `bytes` usable bytes, placed against a PROT_NONE page on the given side.
    explicit GuardedBuffer(size_t bytes, Guard guard = Guard::After);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return bytes_; }
    template <class T>
    T* as() { return reinterpret_cast<T*>(data_); }

private:
    uint8_t* base_ = nullptr;
    size_t mapped_ = 0;
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
};

// A copy of `values` in a GuardedBuffer against the guard page on the given side (64-byte aligned
// when its size is a multiple of 64 bytes).
class GuardedCopy {
public:
    GuardedCopy(const std::vector<float>& values, GuardedBuffer::Guard guard);
    float* data() { return buffer_.as<float>(); }

private:
    GuardedBuffer buffer_;
};

}  // namespace testsupport
