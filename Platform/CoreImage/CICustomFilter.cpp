/*
 * Wraps a single registry kernel as a filter with one input image and three scalars. The kernel is
 * looked up once, at construction, and outputImage feeds it the stored inputs and crops the
 * result. A filter is made either directly through filterWithName here or, after registerFilter,
 * through the name registry of CIFilter.
 */
#include "CoreImage/CICustomFilter.h"

namespace {
// The order matters: applyKernel passes the values to the kernel by position, in the order of this
// list.
const QStringList kParamKeys = {QStringLiteral("inputParam1"), QStringLiteral("inputParam2"),
                                QStringLiteral("inputParam3")};
}

CICustomFilter::CICustomFilter(const QString& name) : m_filterName(name), m_filterKernel(CIKernel::kernelWithName(name))
{
}

CIFilterPtr CICustomFilter::filterWithName(const QString& name)
{
    // Does not consult the registry, so an unknown name still yields a filter, whose outputImage
    // is then null.
    auto f = std::make_shared<CICustomFilter>(name);
    f->setName(name);
    f->setDefaults();
    return f;
}

QVariantMap CICustomFilter::registrationAttributes(const QString& name)
{
    return {{kCIAttributeFilterDisplayName, name},
            {kCIAttributeFilterCategories,
             QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage,
                         kCICategoryInterlaced, kCICategoryNonSquarePixels}}};
}

bool CICustomFilter::registerFilter(const QString& name)
{
    // Checking for the kernel first keeps names that could produce no output out of the registry.
    if (!CIKernel::kernelWithName(name)) return false;
    CIFilter::registerFilterName(
        name, [](const QString& n) -> CIFilterPtr { return std::make_shared<CICustomFilter>(n); },
        registrationAttributes(name));
    return true;
}

// The ranges only describe the inputs; applyKernel passes stored values on without clamping them.
// The default of 0.5 is written again in setDefaults, so change both together.
QVariantMap CICustomFilter::customAttributes() const
{
    QVariantMap out;
    for (const QString& key : kParamKeys)
        out.insert(key, QVariantMap{{kCIAttributeType, kCIAttributeTypeScalar},
                                    {kCIAttributeMin, 0.0},
                                    {kCIAttributeMax, 1.0},
                                    {kCIAttributeSliderMin, 0.0},
                                    {kCIAttributeSliderMax, 1.0},
                                    {kCIAttributeDefault, 0.5},
                                    {kCIAttributeIdentity, 0.0}});
    return out;
}

void CICustomFilter::setDefaults()
{
    for (const QString& key : kParamKeys) setValue(0.5, key);
}

CIImagePtr CICustomFilter::applyKernel() const
{
    const CIImagePtr input = imageForKey(kCIInputImageKey);
    if (!input || !m_filterKernel) return nullptr;
    std::vector<float> args;
    // An input that has been removed reads as an invalid QVariant and reaches the kernel as 0, not
    // as the default 0.5.
    for (const QString& key : kParamKeys) args.push_back(valueForKey(key).toFloat());
    return m_filterKernel->applyWithExtent(input->extent(), {input}, args);
}

CIImagePtr CICustomFilter::outputImage() const
{
    const CIImagePtr out = applyKernel();
    if (!out) return nullptr;
    // A result from applyKernel implies that there is an input image, so it is not checked again
    // here.
    return out->imageByCroppingToRect(imageForKey(kCIInputImageKey)->extent());
}
