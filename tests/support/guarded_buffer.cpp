/*
 * Maps whole pages between two inaccessible ones and sets the data flush against the chosen one;
 * on the other side, the slack from rounding up to pages stays accessible.
 */
#include "tests/support/guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace testsupport {

GuardedBuffer::GuardedBuffer(size_t bytes, Guard guard) : bytes_(bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Zero bytes give an empty body, leaving only the two guard pages.
    const size_t body = (bytes + page - 1) / page * page;
    mapped_ = body + 2 * page;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<uint8_t*>(p);
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + page + body, page, PROT_NONE);
    // With 4096-byte pages and 100 bytes, After starts the data 3996 bytes into the body.
    data_ = guard == Guard::After ? base_ + page + body - bytes : base_ + page;
}

GuardedBuffer::~GuardedBuffer() {
    if (base_) munmap(base_, mapped_);
}

GuardedCopy::GuardedCopy(const std::vector<float>& values, GuardedBuffer::Guard guard)
    : buffer_(values.size() * sizeof(float), guard) {
    // An empty vector may return a null data(), which memcpy must not receive even for zero bytes.
    if (!values.empty()) std::memcpy(buffer_.data(), values.data(), values.size() * sizeof(float));
}

}  // namespace testsupport
