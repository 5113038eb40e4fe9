#pragma once
// Small pieces the formula effects share: reading the picture's colour from a run
// and the contrast and mean steps their looks are built from.
#include "PostProcess/PostProcess.h"
#include <algorithm>

namespace formula {

inline constexpr float kByte = 0.003921569f; // 1 / 255 as the effects have always written it

// The bytes A, R, G, B of the run's picture at (x, y), or nothing outside the picture.
inline const uint8_t* pixelBytes(const SourcePixels& src, int x, int y)
{
    return src.find(x, y);
}

inline const uint8_t* clampedPixelBytes(const SourcePixels& src, int x, int y)
{
    return src.find(std::clamp(x, 0, std::max(0, src.width - 1)), std::clamp(y, 0, std::max(0, src.height - 1)));
}

// The picture's colour at (x, y), black outside the picture.
inline rgb_t sourcePixel(const SourcePixels& src, int x, int y)
{
    const uint8_t* p = pixelBytes(src, x, y);
    if (!p) return {};
    return {p[1] * kByte, p[2] * kByte, p[3] * kByte};
}

// The picture's colour with the position clamped into the picture.
inline rgb_t clampedPixel(const SourcePixels& src, int x, int y)
{
    const uint8_t* p = clampedPixelBytes(src, x, y);
    if (!p) return {};
    return {p[1] * kByte, p[2] * kByte, p[3] * kByte};
}

// The grey of a pixel's bytes: their sum × 1/255, then × 1/3, each product rounded to float.
inline float greyOfBytes(const uint8_t* p)
{
    if (!p) return 0;
    const float sum = float((p[1] + p[2] + p[3]) * (1.0 / 255.0));
    return float(sum * (1.0 / 3.0));
}

// (c − 0.5)·k + 0.5 per channel.
inline rgb_t contrast(rgb_t c, double k)
{
    return {float((c.r - 0.5) * k + 0.5), float((c.g - 0.5) * k + 0.5), float((c.b - 0.5) * k + 0.5)};
}

inline float mean(rgb_t c)
{
    return (c.r + c.g + c.b) / 3.0f;
}

inline rgb_t scaled(rgb_t c, double k)
{
    return {float(c.r * k), float(c.g * k), float(c.b * k)};
}

// A colour written as three bytes.
inline constexpr rgb_t byteColour(int r, int g, int b)
{
    return {float(r / 255.0), float(g / 255.0), float(b / 255.0)};
}

} // namespace formula
