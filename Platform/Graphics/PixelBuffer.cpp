#include "Graphics/PixelBuffer.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kCopyGrain = size_t(4) << 20;
}

uint8_t* allocatePixelBuffer(size_t bytes)
{
    if (bytes == 0) return nullptr;
    if (bytes < kHugePage) return static_cast<uint8_t*>(std::malloc(bytes));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) return nullptr;
    // Advice only: where transparent huge pages are off this fails and nothing changes.
    madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
}

std::shared_ptr<uint8_t> makePixelBuffer(size_t bytes)
{
    uint8_t* p = allocatePixelBuffer(bytes);
    if (!p) return nullptr;
    return std::shared_ptr<uint8_t>(p, [](uint8_t* q) { std::free(q); });
}

void copyPixels(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    const int64_t bands = int64_t((bytes + kCopyGrain - 1) / kCopyGrain);
    Parallel::forRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        const size_t from = size_t(b0) * kCopyGrain, to = std::min(bytes, size_t(b1) * kCopyGrain);
        std::memcpy(dst + from, src + from, to - from);
    });
}
