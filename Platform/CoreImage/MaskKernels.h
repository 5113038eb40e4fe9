#pragma once
// The kernels the mask painter builds its masks with, and the arithmetic they share with tests:
// "RadialBrush" draws one soft round dab, "ComposeTwoMasks" adds one coverage to another and
// "EraseFilter" takes a dab's coverage out of a mask. Masks are opaque grey; a coverage is the
// grey level of a premultiplied sample, read from its green channel so that colour casts and
// premultiplied white dabs read the same way.
#include "CoreImage/CIKernel.h"
#include <algorithm>
#include <cmath>

namespace MaskKernels {
// Registers the three kernels once per process; later calls do nothing.
void registerOnce();

// Strength of a dab at distance `d` from its centre: 1 up to r0, 0 from r1 on, a smooth
// S-shaped fall between them (raised to `softness`, 1 in practice). Inline, like the two below,
// because the painter runs them for every pixel under the brush.
inline float brushStrength(float d, float r0, float r1, float softness)
{
    if (d <= r0) return 1.0f;
    if (d >= r1) return 0.0f;
    const float t = 1.0f - (d - r0) / (r1 - r0);
    const float s = t * t * (3.0f - 2.0f * t);
    return softness == 1.0f ? s : std::pow(s, std::max(softness, 0.0f));
}
// Screen combination: each coverage fills what the other leaves.
inline float compose(float first, float second)
{
    first = std::clamp(first, 0.0f, 1.0f);
    second = std::clamp(second, 0.0f, 1.0f);
    return first + second - first * second;
}
// The mask grey after a dab of coverage `dab` erased it.
inline float erase(float dab, float mask)
{
    return std::clamp(mask, 0.0f, 1.0f) * (1.0f - std::clamp(dab, 0.0f, 1.0f));
}

inline float coverage(const CIPixel& p) { return p.g; }
inline CIPixel grey(float v) { return {v, v, v, 1.0f}; }

// An endless image of one premultiplied colour.
CIImagePtr constantColorImage(const CIPixel& premultiplied);
}
