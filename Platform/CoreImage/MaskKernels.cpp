/*
 * Supplies the kernels for painting masks and an image of one constant colour. The dab kernel
 * blends two colours by distance from a centre and scales the result by its input, while the other
 * two read the coverage of two inputs at the same pixel and answer opaque grey. Registration must
 * run before the kernels can be looked up by name.
 */
#include "CoreImage/MaskKernels.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {
class ConstantColorImage final : public CIImage {
public:
    explicit ConstantColorImage(const CIPixel& p)
        : CIImage(QRectF(-kHalf, -kHalf, 2 * kHalf, 2 * kHalf)), m_pixel(p)
    {
    }
    // Fills whatever region is asked for, without clipping it to the extent.
    void render(const PixelRect& region, float* out) const override
    {
        for (size_t i = 0, n = region.area(); i < n; ++i) {
            out[i * 4 + 0] = m_pixel.r;
            out[i * 4 + 1] = m_pixel.g;
            out[i * 4 + 2] = m_pixel.b;
            out[i * 4 + 3] = m_pixel.a;
        }
    }

private:
    // Far beyond any picture, yet small enough that whole-pixel rectangles stay in int range.
    static constexpr double kHalf = 1 << 28;
    CIPixel m_pixel;
};

// Answers a at t = 0 and b at t = 1.
CIPixel mix(const CIPixel& a, const CIPixel& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
} // namespace

namespace MaskKernels {

CIImagePtr constantColorImage(const CIPixel& premultiplied)
{
    return std::make_shared<ConstantColorImage>(premultiplied);
}

void registerOnce()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until all three kernels are registered.
    std::call_once(once, [] {
        // Arguments: centre x, y; colour 0 r, g, b, a; colour 1 r, g, b, a; radius 0, radius 1,
        // opacity, softness. The one input is an endless white the dab is shaped from.
        CIKernel::registerKernel(std::make_shared<CIKernel>(
            "RadialBrush", 1, [](const CISampler* s, const float* a, QPointF d) {
                const float dist = float(std::hypot(d.x() - a[0], d.y() - a[1]));
                // With radii 10 and 20 and softness 1, a distance of 15 gives 0.5, an equal blend
                // of both colours.
                const float k = brushStrength(dist, a[10], a[11], a[13]);
                const CIPixel white = s[0].pixel(int(std::floor(d.x())), int(std::floor(d.y())));
                // Opacity scales only colour 0. Both colours are premultiplied before blending, so
                // a transparent colour 1 adds no tint to the edge.
                const CIPixel c0 = premultiply({a[2], a[3], a[4], a[5] * a[12]});
                const CIPixel c1 = premultiply({a[6], a[7], a[8], a[9]});
                const CIPixel c = mix(c1, c0, k);
                return CIPixel{c.r * white.r, c.g * white.g, c.b * white.b, c.a * white.a};
            }));
        CIKernel::registerKernel(std::make_shared<CIKernel>(
            "ComposeTwoMasks", 2, [](const CISampler* s, const float*, QPointF d) {
                // A destination centre such as 7.5 floors to pixel 7, so the inputs are read
                // without interpolation and a reach of 0 is enough.
                const int x = int(std::floor(d.x())), y = int(std::floor(d.y()));
                return grey(compose(coverage(s[0].pixel(x, y)), coverage(s[1].pixel(x, y))));
            }));
        CIKernel::registerKernel(std::make_shared<CIKernel>(
            "EraseFilter", 2, [](const CISampler* s, const float*, QPointF d) {
                const int x = int(std::floor(d.x())), y = int(std::floor(d.y()));
                // Input 0 is the dab and input 1 the mask; swapping them changes the result. A dab
                // of 0.25 on a mask of 0.8 leaves 0.6.
                return grey(erase(coverage(s[0].pixel(x, y)), coverage(s[1].pixel(x, y))));
            }));
    });
}

} // namespace MaskKernels
