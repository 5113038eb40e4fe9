#pragma once
// Running a per-pixel effect at full size on the test thread, and reading its answer.
#include "PostProcess/PostProcess.h"
#include <array>

namespace EffectRender {

// Renders `e` at full size on the test thread and answers the output picture.
inline ImagePtr render(PostProcess& e, const ImagePtr& source)
{
    PostProcess::global_clean();
    e.prepare(source);
    e.set_preview_mode(false);
    e.set_silent_mode(true);
    e.process();
    ImagePtr out = PostProcess::resultImageFromCurrentDataType(0);
    PostProcess::global_clean();
    return out;
}

// Red, green and blue bytes of a pixel of the working layout.
inline std::array<int, 3> pixelAt(const ImagePtr& img, int x, int y)
{
    const uint8_t* p = img->data() + (size_t(x) + size_t(y) * img->pixelWidth()) * 4;
    return {p[1], p[2], p[3]};
}

} // namespace EffectRender
