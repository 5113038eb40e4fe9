#include "CoreImage/SetAlphaKernel.h"
#include <algorithm>
#include <mutex>

CIPixel SetAlphaKernel::apply(CIPixel p, float alpha)
{
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    // A fully transparent pixel has no colour left to keep: it becomes black at the new opacity.
    return premultiply(CIPixel{unpremultiply(p).r, unpremultiply(p).g, unpremultiply(p).b, alpha});
}

void SetAlphaKernel::registerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CIKernel::registerKernel(std::make_shared<CIKernel>(
            "SetAlpha", 1,
            [](const CISampler* s, const float* args, QPointF d) {
                return apply(s[0].sample(d), args[0]);
            }));
    });
}
