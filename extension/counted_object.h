// Completes a class derived from tavrin::RefCountable with an atomic reference count.
// A new object starts at 0; the first addRef makes it 1; the release that brings it to 0
// deletes the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace tavrin_ext {

template <class T>
class CountedObject final : public T {
public:
    template <class... Args>
    explicit CountedObject(Args&&... args) : T(std::forward<Args>(args)...) {}

    void addRef() const override { count_.fetch_add(1, std::memory_order_relaxed); }
    int32_t release() const override {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    bool hasOneRef() const override { return count_.load(std::memory_order_acquire) == 1; }

private:
    mutable std::atomic<int32_t> count_{0};
};

}  // namespace tavrin_ext
