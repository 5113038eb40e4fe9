#include "Graphics/PixelBuffer.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <sys/mman.h>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kCopyGrain = size_t(4) << 20;
// Released large buffers kept for reuse: enough for the scratch textures of one effect.
constexpr size_t kSpareCount = 3;

struct Pool {
    std::mutex lock;
    std::unordered_map<void*, size_t> live; // large buffers handed out, with their capacity
    std::vector<std::pair<void*, size_t>> spare; // released ones, the newest last
};

Pool& pool()
{
    static Pool* p = new Pool; // outlives every static that may still release a buffer
    return *p;
}
}

namespace {
// Advice only: where transparent huge pages are off this fails and nothing changes.
void adviseHugePages(void* p, size_t bytes)
{
    madvise(p, bytes, MADV_HUGEPAGE);
}
}

uint8_t* allocatePixelBuffer(size_t bytes)
{
    if (bytes == 0) return nullptr;
    if (bytes < kHugePage) return static_cast<uint8_t*>(std::malloc(bytes));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    Pool& pl = pool();
    {
        std::lock_guard l(pl.lock);
        // A spare of the size, or a little larger, has its pages already.
        for (auto it = pl.spare.rbegin(); it != pl.spare.rend(); ++it) {
            if (it->second < rounded || it->second - rounded > rounded / 4) continue;
            const auto [p, capacity] = *it;
            pl.spare.erase(std::next(it).base());
            pl.live.emplace(p, capacity);
            return static_cast<uint8_t*>(p);
        }
    }
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) {
        // Memory is short: what waits for reuse goes back first.
        releaseSparePixelBuffers();
        p = std::aligned_alloc(kHugePage, rounded);
        if (!p) return nullptr;
    }
    adviseHugePages(p, rounded);
    std::lock_guard l(pl.lock);
    pl.live.emplace(p, rounded);
    return static_cast<uint8_t*>(p);
}

uint8_t* allocateUnkeptPixelBuffer(size_t bytes)
{
    if (bytes < kHugePage) return static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes, 1)));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p) adviseHugePages(p, rounded);
    return static_cast<uint8_t*>(p);
}

void releasePixelBuffer(void* buffer)
{
    if (!buffer) return;
    Pool& pl = pool();
    void* dropped = nullptr;
    {
        std::lock_guard l(pl.lock);
        auto it = pl.live.find(buffer);
        if (it != pl.live.end()) {
            pl.spare.emplace_back(buffer, it->second);
            pl.live.erase(it);
            if (pl.spare.size() <= kSpareCount) return;
            dropped = pl.spare.front().first;
            pl.spare.erase(pl.spare.begin());
        } else {
            dropped = buffer;
        }
    }
    std::free(dropped);
}

std::shared_ptr<uint8_t> makePixelBuffer(size_t bytes)
{
    uint8_t* p = allocatePixelBuffer(bytes);
    if (!p) return nullptr;
    return std::shared_ptr<uint8_t>(p, [](uint8_t* q) { releasePixelBuffer(q); });
}

void releaseSparePixelBuffers()
{
    std::vector<std::pair<void*, size_t>> spare;
    {
        Pool& pl = pool();
        std::lock_guard l(pl.lock);
        spare.swap(pl.spare);
    }
    for (auto& s : spare) std::free(s.first);
}

size_t sparePixelBufferBytes()
{
    Pool& pl = pool();
    std::lock_guard l(pl.lock);
    size_t bytes = 0;
    for (const auto& s : pl.spare) bytes += s.second;
    return bytes;
}

void copyPixels(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    const int64_t bands = int64_t((bytes + kCopyGrain - 1) / kCopyGrain);
    Parallel::forRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        const size_t from = size_t(b0) * kCopyGrain, to = std::min(bytes, size_t(b1) * kCopyGrain);
        std::memcpy(dst + from, src + from, to - from);
    });
}
