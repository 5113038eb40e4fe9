#pragma once
// The process-wide keeper of normalised Gaussian kernels for radii 1 to 100, with the two
// per-pixel passes that Gaussian effects run: a vertical pass into a texture, then a horizontal
// pass that answers the colour. The effect catalogue asks for the shared instance first, so the
// table is built on the main thread before any render reads it.
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/Additional/rgb.h"
#include <cstdint>
#include <functional>
#include <vector>

class GaussianBlur {
public:
    static constexpr int kMaxPassRadius = 100;

    static GaussianBlur& sharedGaussianBlur();

    // Builds the table for radius 100.
    GaussianBlur();
    GaussianBlur(const GaussianBlur&) = delete;
    GaussianBlur& operator=(const GaussianBlur&) = delete;

    // The 2r + 1 weights of radius r (r of 0 counts as 1). A radius beyond the table rebuilds it
    // for max(r, 30) radii; the table never shrinks.
    const float* gaussianMatrixForRadius(uint64_t r);
    uint64_t maxRadius() const { return _maxRadius; }

    // Vertical Gaussian of column X around row Y of `data` (A, R, G, B, as wide as the texture),
    // taps stepX rows apart, written into bytes 1 to 3 of texture pixel (X, Y). The radius is
    // clamped to 1..100.
    void gaussianBlurFirstPassForData(const uint8_t* data, Texture* toTexture, int radius, int stepX, int X, int Y);
    // Horizontal Gaussian of texture row Y around column X, taps stepX columns apart, as 0..1.
    // A tap beyond the right edge reads the last column the first pass wrote at that step.
    rgb_t gaussianBlurSecondPassForTexture(const Texture* texture, int radius, int stepX, int X, int Y);
    // Both passes over whole rows of the pixels a step apart, on every core, into bytes 1 to 3 of
    // `texture` (as wide and tall as `data`): what the second pass answers at each such pixel,
    // times 255, with the same sums in the same order. `radiusOfRow(y)` is row y's radius, 1 to
    // 100, or 0 to copy the row unblurred. False when `cancelled` stopped it first.
    bool gaussianBlurPassesForRows(const uint8_t* data, uint8_t* texture, int width, int height, int stepX,
                                   const std::function<int(int)>& radiusOfRow, const std::function<bool()>& cancelled);
    // The same with a radius for every pixel: `radiiOfRow(y, radii, count)` writes the radii of the
    // `count` pixels a step apart along row y. With `finishAlpha` each of those pixels also takes
    // the alpha of `data` and colour 0 where that is 0, as the render driver stores its output.
    bool gaussianBlurPassesForPixels(const uint8_t* data, uint8_t* texture, int width, int height, int stepX,
                                     const std::function<void(int, int*, int)>& radiiOfRow,
                                     const std::function<bool()>& cancelled, bool finishAlpha);

private:
    std::vector<float> _kernelMatrix;
    uint64_t _maxRadius = 0;
};
