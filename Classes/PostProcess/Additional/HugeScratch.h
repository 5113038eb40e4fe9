#pragma once
// Scratch arrays of a render: large and short-lived, so held in buffers backed by huge pages (a
// page fault per 2 MB instead of per 4 KB), not cleared and not kept for reuse. Only the pages
// written are ever faulted in, so a scratch may be sized for the worst case.
#include "Graphics/PixelBuffer.h"
#include <cstddef>

template <class T>
struct HugeScratch {
    explicit HugeScratch(size_t n)
        : data(reinterpret_cast<T*>(allocateUnkeptPixelBuffer(n * sizeof(T))))
    {
    }
    ~HugeScratch() { releasePixelBuffer(data); }
    HugeScratch(const HugeScratch&) = delete;
    HugeScratch& operator=(const HugeScratch&) = delete;
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
    T* data;
};
