#pragma once
// How the bundle effects lay an overlay picture over the picture: proportionally, with x and y
// exchanged when the picture and the overlay bitmap have strictly opposite orientations (a square
// picture is never read transposed).
#include "PostProcess/Additional/ImageEditable.h"

namespace overlay {

inline bool transposed(int W, int H, const ImageEditable& o)
{
    const uint64_t tw = o.width(), th = o.height();
    return (W > H && tw < th) || (W < H && tw > th);
}

// Nearest sample of an overlay scaled to the picture (or to its transpose).
inline rgb_t nearest(const ImageEditable& o, int x, int y, int W, int H)
{
    return transposed(W, H, o) ? o.get_pixel_relative_x(y, x, H, W) : o.get_pixel_relative_x(x, y, W, H);
}

// Bilinear sample of an overlay kept at its own size.
inline rgb_t bilinear(const ImageEditable& o, int x, int y, int W, int H)
{
    return transposed(W, H, o) ? o.get_pixel_relative_e_x(y, x, H, W) : o.get_pixel_relative_e_x(x, y, W, H);
}

} // namespace overlay
