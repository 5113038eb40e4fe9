#pragma once
// Picture-size buffers. First touch of fresh memory costs a page fault per page, which on a
// 24-megapixel picture costs more than the copy itself: these buffers are aligned for huge pages
// and the kernel is asked to back them so, they are not cleared (whoever makes one writes every
// byte), and a few released ones are kept for the next request of their size: the renders of one
// picture ask for the same sizes again and again.
#include <cstddef>
#include <cstdint>
#include <memory>

// A buffer of `bytes` bytes, not cleared; releasePixelBuffer releases it. Nothing when memory is
// short.
uint8_t* allocatePixelBuffer(size_t bytes);
// The same, for a buffer that becomes a picture the editor keeps: aligned for huge pages but not
// kept for reuse when released, which would only add to what the process holds.
uint8_t* allocateUnkeptPixelBuffer(size_t bytes);
// Releases a buffer of allocatePixelBuffer (a large one waits for reuse); any other malloc'ed
// buffer is freed. Nothing happens for nothing.
void releasePixelBuffer(void* buffer);
// The same, owned: the last owner frees it.
std::shared_ptr<uint8_t> makePixelBuffer(size_t bytes);
// Frees every released buffer kept for reuse; the next requests of their sizes fault in fresh pages.
void releaseSparePixelBuffers();
// The bytes kept for reuse.
size_t sparePixelBufferBytes();
// memcpy over every core, in bands.
void copyPixels(uint8_t* dst, const uint8_t* src, size_t bytes);
