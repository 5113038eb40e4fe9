#include "Graphics/PixelBuffer.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

// A released large buffer is handed out again for a request of its size (its pages are already
// there), never to two owners at once; other sizes get their own; small and foreign buffers are
// freed (the sanitizer checks both).
TEST(PixelBuffer, LargeBuffersAreReusedOnceReleased)
{
    const size_t large = size_t(24) << 20;
    uint8_t* a = allocatePixelBuffer(large);
    ASSERT_NE(a, nullptr);
    std::memset(a, 1, large);
    uint8_t* b = allocatePixelBuffer(large);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    releasePixelBuffer(a);
    uint8_t* c = allocatePixelBuffer(large - 1000);
    EXPECT_EQ(c, a);
    uint8_t* d = allocatePixelBuffer(large * 2);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, a);
    d[large * 2 - 1] = 7;
    for (uint8_t* p : {b, c, d}) releasePixelBuffer(p);

    releasePixelBuffer(allocatePixelBuffer(100));
    releasePixelBuffer(std::malloc(64));
    releasePixelBuffer(nullptr);
    EXPECT_EQ(allocatePixelBuffer(0), nullptr);
}
