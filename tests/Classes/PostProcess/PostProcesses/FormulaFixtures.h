#pragma once
// Tiny pictures and preview renders for the formula and blur effect tests.
#include "EffectRender.h"
#include "PostProcess/PostProcess.h"
#include <array>
#include <functional>
#include <vector>

namespace FormulaFixtures {

using Rgb = std::array<int, 3>;

inline ImagePtr pictureOf(const std::vector<Rgb>& pixels, int w, int h)
{
    std::vector<uint8_t> data;
    data.reserve(pixels.size() * 4);
    for (const Rgb& p : pixels) data.insert(data.end(), {255, uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
    return Image::fromPixels(std::move(data), w, h);
}

inline ImagePtr pictureOf(int w, int h, const std::function<Rgb(int x, int y)>& colour)
{
    std::vector<Rgb> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(colour(x, y));
    return pictureOf(px, w, h);
}

inline ImagePtr flat(int w, int h, Rgb c)
{
    return pictureOf(std::vector<Rgb>(size_t(w) * h, c), w, h);
}

// Renders `e` as a preview (or a thumbnail) on the test thread and answers the sampled picture.
inline ImagePtr renderPreview(PostProcess& e, const ImagePtr& source, bool thumbnail = false)
{
    return EffectRender::render(e, source, thumbnail ? RunMode::Thumbnail : RunMode::Preview);
}

// Sets the sliders the effect has; a value below 0 leaves that slider at its default.
inline void setSliders(PostProcess& e, double p1, double p2 = -1)
{
    if (p1 >= 0 && e.param_1()) e.param_1()->setValue(p1);
    if (p2 >= 0 && e.param_2()) e.param_2()->setValue(p2);
}

} // namespace FormulaFixtures
