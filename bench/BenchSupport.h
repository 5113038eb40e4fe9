#pragma once
// Pictures and renders the benchmark tools share.
#include "PostProcess/PostProcess.h"
#include <vector>

namespace BenchSupport {

// A w × h opaque picture with smooth gradients in every channel.
inline ImagePtr gradientPicture(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = 255;
            p[1] = uint8_t(x * 255 / w);
            p[2] = uint8_t(y * 255 / h);
            p[3] = uint8_t((x + y) & 255);
        }
    return Image::fromPixels(std::move(px), w, h);
}

// Renders a per-pixel effect at full size on the calling thread and answers the output.
inline ImagePtr renderPerPixel(PostProcess& e, const ImagePtr& source)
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

} // namespace BenchSupport
