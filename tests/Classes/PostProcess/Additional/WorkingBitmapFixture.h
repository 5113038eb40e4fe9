#pragma once
// Points the process-wide working bitmap at a small picture the test builds, and restores the
// empty state afterwards.
#include "PostProcess/PostProcess.h"
#include <cstdint>
#include <vector>

class WorkingBitmapFixture {
public:
    WorkingBitmapFixture(int width, int height) : pixels(size_t(width) * size_t(height) * 4, 255)
    {
        PostProcess::global_clean();
        PostProcess::gp_data = pixels.data();
        PostProcess::g_width = width;
        PostProcess::g_height = height;
        PostProcess::g_bpp = 32;
        PostProcess::g_bpp_dv = 4;
        PostProcess::g_bypr = width * 4;
        PostProcess::g_bpc = 8;
    }
    ~WorkingBitmapFixture()
    {
        PostProcess::gp_data = nullptr;
        PostProcess::g_width = PostProcess::g_height = 0;
        PostProcess::g_bpp = PostProcess::g_bpp_dv = PostProcess::g_bypr = PostProcess::g_bpc = 0;
    }
    WorkingBitmapFixture(const WorkingBitmapFixture&) = delete;
    WorkingBitmapFixture& operator=(const WorkingBitmapFixture&) = delete;

    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        uint8_t* p = pixels.data() + (size_t(y) * size_t(PostProcess::g_width) + size_t(x)) * 4;
        p[0] = a;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    void fill(uint8_t r, uint8_t g, uint8_t b)
    {
        for (int y = 0; y < PostProcess::g_height; ++y)
            for (int x = 0; x < PostProcess::g_width; ++x) set(x, y, r, g, b);
    }

    std::vector<uint8_t> pixels;
};
