#pragma once
// Running a per-pixel effect on the test thread, and reading its answer.
#include "PostProcess/PostProcess.h"
#include <array>

namespace EffectRender {

// Renders `e` over `source` in `mode` on the test thread, in a run of its own, and answers the
// output picture.
inline ImagePtr render(PostProcess& e, const ImagePtr& source, RunMode mode = RunMode::FullSize)
{
    return e.render(e.makeRun(source, mode)).image;
}

// Red, green and blue bytes of a pixel of the working layout.
inline std::array<int, 3> pixelAt(const ImagePtr& img, int x, int y)
{
    const uint8_t* p = img->data() + (size_t(x) + size_t(y) * img->pixelWidth()) * 4;
    return {p[1], p[2], p[3]};
}

} // namespace EffectRender
