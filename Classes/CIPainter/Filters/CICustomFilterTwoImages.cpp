/*
 * Runs a named kernel over two images with three number parameters and cuts the result to the
 * first image's extent; a name enters the filter registry only when its kernel can be found.
 */
#include "CIPainter/Filters/CICustomFilterTwoImages.h"

CIFilterPtr CICustomFilterTwoImages::filterWithName(const QString& name)
{
    auto f = std::make_shared<CICustomFilterTwoImages>(name);
    f->setName(name);
    f->setDefaults();
    return f;
}

bool CICustomFilterTwoImages::registerFilter(const QString& name)
{
    if (!CIKernel::kernelWithName(name)) return false;
    CIFilter::registerFilterName(
        name, [](const QString& n) -> CIFilterPtr { return std::make_shared<CICustomFilterTwoImages>(n); },
        registrationAttributes(name));
    return true;
}

CIImagePtr CICustomFilterTwoImages::outputImage() const
{
    const CIImagePtr first = imageForKey(kCIInputImageKey);
    const CIImagePtr second = imageForKey(kCIInputImageSecondKey);
    const CIKernelPtr kernel = filterKernel();
    if (!first || !second || !kernel) return nullptr;
    std::vector<float> args;
    // The kernel receives its numbers by position, so this order is part of its contract; a value
    // that does not convert to a number goes in as 0.
    for (const char* key : {"inputParam1", "inputParam2", "inputParam3"})
        args.push_back(valueForKey(QString::fromLatin1(key)).toFloat());
    CIImagePtr out = kernel->applyWithExtent(first->extent(), {first, second}, args);
    return out ? out->imageByCroppingToRect(first->extent()) : nullptr;
}
