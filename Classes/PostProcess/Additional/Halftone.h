#pragma once
// Whole-picture routines of the halftone and posterize looks. Pictures are A, R, G, B bytes with
// rows of width × 4 bytes.
#include <cstdint>

// Redraws the source's R, G, B as three rotated screens of round dots on white (the destination's
// alpha is left alone). Dots are `size` to size / 2 pixels in radius (size is raised to 1).
void color_halftone(const uint8_t* src, uint8_t* dst, int width, int height, float size);

// Flat regions: the box-blurred source, contrast-stretched (256 = unchanged) and quantised to
// multiples of `step`, cut into 4-connected areas of equal colour, each painted with the mean
// unblurred colour of its pixels. Every painted pixel reads 2, R, G, B.
void smart_posterize(const uint8_t* src, uint8_t* dst, int width, int height, int step, int blur, int contrast);

// Fills the region of (x, y) in the marker picture (marker byte 0 == 0) with its mean source
// colour and marker 2.
void flood_fill_average(const uint8_t* src, uint8_t* marker, int width, int height, int src_bypr, int marker_bypr, int x,
                        int y);

// The overlay blend of two channel values 0..1, base first.
inline float halftone_overlay(float p, float t)
{
    const double dp = p, dt = t;
    return float(dp < 0.5 ? 2.0 * dp * dt : 1.0 - 2.0 * (1.0 - dp) * (1.0 - dt));
}

// A value 0..1 as a byte, truncated.
inline uint8_t halftone_stored(float v)
{
    const float s = v * 255.0f;
    if (!(s > 0.0f)) return 0;
    if (s >= 255.0f) return 255;
    return uint8_t(s);
}
