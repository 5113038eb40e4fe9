#pragma once
// The kernels the mask painter builds its masks with, and the arithmetic they share with tests:
// "RadialBrush" draws one soft round dab, "ComposeTwoMasks" adds one coverage to another and
// "EraseFilter" takes a dab's coverage out of a mask. Masks are opaque grey; a coverage is the
// grey level of a premultiplied sample, read from its green channel so that colour casts and
// premultiplied white dabs read the same way.
#include "CoreImage/CIKernel.h"

namespace MaskKernels {
// Registers the three kernels once per process; later calls do nothing.
void registerOnce();

// Strength of a dab at distance `d` from its centre: 1 up to r0, 0 from r1 on, a smooth
// S-shaped fall between them (raised to `softness`, 1 in practice).
float brushStrength(float d, float r0, float r1, float softness);
// Screen combination: each coverage fills what the other leaves.
float compose(float first, float second);
// The mask grey after a dab of coverage `dab` erased it.
float erase(float dab, float mask);

inline float coverage(const CIPixel& p) { return p.g; }
inline CIPixel grey(float v) { return {v, v, v, 1.0f}; }

// An endless image of one premultiplied colour.
CIImagePtr constantColorImage(const CIPixel& premultiplied);
}
