#pragma once
// A photograph stand-in for render tests: smooth light, fine grain, a transparent corner and a
// half-transparent band. Odd sizes leave rows that are no multiple of the vector width.
#include "Graphics/Image.h"
#include <algorithm>
#include <cmath>
#include <vector>

inline ImagePtr photograph(int w, int h, uint32_t seed = 7)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double light = 0.5 + 0.5 * std::sin(x * 0.031) * std::cos(y * 0.047);
            uint8_t a = 255;
            if (x < w / 8 && y < h / 8) a = 0;
            else if (y > h / 2 && y < h / 2 + 5) a = 128;
            auto ch = [&](double v) { return uint8_t(std::clamp(int(v * a) + grain, 0, int(a))); };
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = a;
            p[1] = ch(light);
            p[2] = ch(double(y) / h);
            p[3] = ch(1.0 - light * double(x) / w);
        }
    return Image::fromPixels(std::move(px), w, h);
}
