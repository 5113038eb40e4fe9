#pragma once
// A small picture the test builds, as the pixels a kernel reads.
#include "PostProcess/RenderRun.h"
#include <cstdint>
#include <vector>

class WorkingBitmapFixture {
public:
    WorkingBitmapFixture(int width, int height) : pixels(size_t(width) * size_t(height) * 4, 255), w(width), h(height) {}
    WorkingBitmapFixture(const WorkingBitmapFixture&) = delete;
    WorkingBitmapFixture& operator=(const WorkingBitmapFixture&) = delete;

    // The pixels as a run reads them.
    SourcePixels src() const { return SourcePixels::of(pixels.data(), w, h); }

    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        uint8_t* p = pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
        p[0] = a;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    void fill(uint8_t r, uint8_t g, uint8_t b)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, r, g, b);
    }

    std::vector<uint8_t> pixels;
    int w, h;
};
