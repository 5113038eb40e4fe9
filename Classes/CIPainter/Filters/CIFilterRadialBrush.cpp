/*
 * Makes a brush dab as a lazy image by running one shared kernel over a constant white image and
 * cropping it to the square around the outer radius. The kernel is looked up once and shared by
 * all instances. Centre, colours, radii, opacity and softness are read from the filter's values
 * when outputImage is called, so they have to be set before that.
 */
#include "CIPainter/Filters/CIFilterRadialBrush.h"
#include "CoreImage/MaskKernels.h"

namespace {
const QString kName = QStringLiteral("RadialBrush");

CIKernelPtr brushKernel()
{
    // Loaded with the first brush and kept for the life of the process.
    static const CIKernelPtr kernel = [] {
        // The lookup runs only once, so a null result is kept as well and outputImage then returns
        // null for every brush.
        MaskKernels::registerOnce();
        return CIKernel::kernelWithName(kName);
    }();
    return kernel;
}
}

CIFilterRadialBrush::CIFilterRadialBrush() { brushKernel(); }

// The requested name is ignored; the filter is named RadialBrush whatever is passed.
CIFilterPtr CIFilterRadialBrush::filterWithName(const QString&)
{
    auto f = std::make_shared<CIFilterRadialBrush>();
    f->setName(kName);
    return f;
}

bool CIFilterRadialBrush::registerFilter()
{
    CIFilter::registerFilterName(
        kName, [](const QString&) -> CIFilterPtr { return std::make_shared<CIFilterRadialBrush>(); },
        {{kCIAttributeFilterDisplayName, kName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage, kCICategoryInterlaced,
                      kCICategoryNonSquarePixels}}});
    return true;
}

CIImagePtr CIFilterRadialBrush::outputImage() const
{
    const CIKernelPtr kernel = brushKernel();
    if (!kernel) return nullptr;
    const CIVector c = valueForKey(kCIInputCenterKey).value<CIVector>();
    const CIVector c0 = valueForKey(kCIInputColor0Key).value<CIVector>();
    const CIVector c1 = valueForKey(kCIInputColor1Key).value<CIVector>();
    const float cx = float(c.x()), cy = float(c.y());
    const float r1 = valueForKey(kCIInputRadius1Key).toFloat();
    // The negated test also catches NaN. No radius gives an empty image, while null means that the
    // kernel failed.
    if (!(r1 > 0)) return CIImage::emptyImage();
    const QRectF square(cx - r1, cy - r1, 2 * r1, 2 * r1);
    // Fourteen numbers matched by position: centre, colour 0, colour 1, inner radius, outer
    // radius, opacity, softness.
    const std::vector<float> args = {cx,
                                     cy,
                                     float(c0.x()),
                                     float(c0.y()),
                                     float(c0.z()),
                                     float(c0.w()),
                                     float(c1.x()),
                                     float(c1.y()),
                                     float(c1.z()),
                                     float(c1.w()),
                                     valueForKey(kCIInputRadius0Key).toFloat(),
                                     r1,
                                     valueForKey(kCIInputOpacityKey).toFloat(),
                                     valueForKey(kCIInputSoftnessKey).toFloat()};
    CIImagePtr white = MaskKernels::constantColorImage({1, 1, 1, 1});
    CIImagePtr dab = kernel->applyWithExtent(square, {white}, args);
    return dab ? dab->imageByCroppingToRect(square) : nullptr;
}
