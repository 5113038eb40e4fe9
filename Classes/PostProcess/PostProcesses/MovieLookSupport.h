#pragma once
// Terms the movie looks share.
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"

// A soft glow: a tenth of the mean of the contrasted mean colour of the eight neighbours 3 away.
// The rows it reads for picture row y are `glowRing(run, y)`, found once per row by row loops.
inline BlurRing glowRing(const RenderRun& run, int y)
{
    return BlurRing::ofBitmap(run, y, 3);
}

inline float movieGlow(const BlurRing& ring, int x)
{
    return float(formula::mean(formula::contrast(ring.mean(x), 1.5)) * 0.1);
}

inline float movieGlow(const RenderRun& run, int x, int y)
{
    return movieGlow(glowRing(run, y), x);
}

// The ink of the picture's edges at x of the row `edges` (an EdgeRing of reach 1) in `levels`
// steps: 1 on flat areas, toward 0 on edges.
inline float inkLevel(const EdgeRing& edges, int x, int levels)
{
    // A posterize count of 0 (set outside the slider) would divide by nothing: one level.
    const int n = levels < 1 ? 1 : levels;
    const float e = edges.strength(x);
    return float(int((1 - e) * n)) / float(n);
}

inline float inkLevel(const RenderRun& run, int x, int y, int levels)
{
    return inkLevel(EdgeRing(run, y, 1), x, levels);
}
