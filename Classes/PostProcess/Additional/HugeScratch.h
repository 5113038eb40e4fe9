#pragma once
// Scratch arrays of a render: large and short-lived, so backed by huge pages (a page fault per
// 2 MB instead of per 4 KB) and not cleared. Only the pages written are ever faulted in, so a
// scratch may be sized for the worst case.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <sys/mman.h>

template <class T>
struct HugeScratch {
    explicit HugeScratch(size_t n)
    {
        constexpr size_t kHuge = size_t(2) << 20;
        const size_t bytes = std::max<size_t>(kHuge, (n * sizeof(T) + kHuge - 1) / kHuge * kHuge);
        data = static_cast<T*>(std::aligned_alloc(kHuge, bytes));
        if (data) madvise(data, bytes, MADV_HUGEPAGE);
    }
    ~HugeScratch() { std::free(data); }
    HugeScratch(const HugeScratch&) = delete;
    HugeScratch& operator=(const HugeScratch&) = delete;
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
    T* data;
};
