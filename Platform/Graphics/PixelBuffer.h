#pragma once
// Picture-size buffers. First touch of fresh memory costs a page fault per page, which on a
// 24-megapixel picture costs more than the copy itself: these buffers are aligned for huge pages
// and the kernel is asked to back them so, and they are not cleared (whoever makes one writes
// every byte).
#include <cstddef>
#include <cstdint>
#include <memory>

// A buffer of `bytes` bytes, not cleared; std::free releases it. Nothing when memory is short.
uint8_t* allocatePixelBuffer(size_t bytes);
// The same, owned: the last owner frees it.
std::shared_ptr<uint8_t> makePixelBuffer(size_t bytes);
// memcpy over every core, in bands.
void copyPixels(uint8_t* dst, const uint8_t* src, size_t bytes);
