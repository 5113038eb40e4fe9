// The Core Image path of every effect, and the filter class it registers for an effect's kernel.
#include "CoreImage/CIContext.h"
#include "CoreImage/CICustomFilter.h"
#include "PostProcess/PostProcess.h"
#include <cxxabi.h>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace {

// The filter made for an effect's kernel. Unlike the canvas's filters it keeps whatever the
// kernel draws beyond the input.
class PP_CIFilter : public CICustomFilter {
public:
    using CICustomFilter::CICustomFilter;

    // Answers false when no kernel carries this name, which leaves the effect on its per-pixel
    // function. The kernel test comes first, so a name without a kernel is not registered as a
    // filter.
    static bool registerFilter(const QString& name)
    {
        if (!CIKernel::kernelWithName(name)) return false;
        CIFilter::registerFilterName(
            name, [](const QString& n) -> CIFilterPtr { return std::make_shared<PP_CIFilter>(n); },
            registrationAttributes(name));
        return true;
    }

    // The result is not cropped here; ci_process_function cuts it to the source extent when it
    // renders.
    CIImagePtr outputImage() const override { return applyKernel(); }
};

} // namespace

QString PostProcess::className() const
{
    // typeid on *this yields the most derived class only once construction is over; called from
    // the base constructor it would name PostProcess, and the kernel lookup would use the wrong
    // name.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    // __cxa_demangle allocates its result with malloc, so it is released with free, which also
    // accepts the null left by a failed call.
    std::free(plain);
    const int colons = name.lastIndexOf(QStringLiteral("::"));
    // For "fx::PP_BW" the last "::" is at index 2, so the name starts at index 4 and reads
    // "PP_BW".
    return colons >= 0 ? name.mid(colons + 2) : name;
}

void PostProcess::ci_init() { m_ci_filter = ci_get_filter(); }

std::shared_ptr<CIFilter> PostProcess::ci_get_filter()
{
    const QString name = className();
    if (!PP_CIFilter::registerFilter(name)) return nullptr;
    // From here has_ci_process_function answers true, unless an effect overrides it.
    m_ci_present = true;
    return ci_filter_with_name(name);
}

std::shared_ptr<CIFilter> PostProcess::ci_filter_with_name(const QString& name) { return CIFilter::filterWithName(name); }

void PostProcess::ci_filter_set_params()
{
    if (!m_ci_filter) return;
    PostProcessParameter* p1 = param_1();
    PostProcessParameter* p2 = param_2();
    // A missing parameter is sent as 0, so each run sets all three inputs and no value lingers
    // from an earlier one.
    m_ci_filter->setValue(p1 ? float(p1->value()) : 0.0f, QStringLiteral("inputParam1"));
    m_ci_filter->setValue(p2 ? float(p2->value()) : 0.0f, QStringLiteral("inputParam2"));
    m_ci_filter->setValue(0.0f, QStringLiteral("inputParam3"));
}

ImagePtr PostProcess::CGImageCreateWithNSImage(const ImagePtr& image)
{
    if (!image) return nullptr;
    double w = image->size().width(), h = image->size().height();
    if (m_preview_mode) {
        // Each side on its own, as the preview bound is applied everywhere else.
        const QSizeF bound = getPreviewSize();
        // The sides are not scaled together: a 2000 × 500 picture under an 800 × 800 bound becomes
        // 800 × 500, so its proportions change.
        w = std::min(w, bound.width());
        h = std::min(h, bound.height());
    }
    const int pw = int(w), ph = int(h);
    if (pw <= 0 || ph <= 0) return nullptr;
    // The source is shared without a copy only if its pixel size already equals the target;
    // otherwise it is redrawn at that size.
    if (pw == image->pixelWidth() && ph == image->pixelHeight()) return image;
    std::vector<uint8_t> pixels(size_t(pw) * size_t(ph) * 4, 0);
    BitmapContext ctx(pixels.data(), pw, ph);
    ctx.drawImage(*image, QRectF(0, 0, pw, ph));
    return Image::fromPixels(std::move(pixels), pw, ph);
}

ImagePtr PostProcess::ci_process_function()
{
    if (!m_ci_filter) return nullptr;
    const CIImagePtr source = CIImage::imageWithImage(CGImageCreateWithNSImage(m_img));
    if (!source) return nullptr;
    m_ci_filter->setValue(ciValue(source), kCIInputImageKey);
    ci_filter_set_params();
    const CIImagePtr filtered = m_ci_filter->outputImage();
    if (!filtered) return nullptr;

    // Opaque everywhere, colour kept.
    const CIFilterPtr opaque = CIFilter::filterWithName(QStringLiteral("CIColorMatrix"));
    opaque->setValue(ciValue(filtered), kCIInputImageKey);
    opaque->setValue(QVariant::fromValue(CIVector(1, 0, 0, 0)), QStringLiteral("inputRVector"));
    opaque->setValue(QVariant::fromValue(CIVector(0, 1, 0, 0)), QStringLiteral("inputGVector"));
    opaque->setValue(QVariant::fromValue(CIVector(0, 0, 1, 0)), QStringLiteral("inputBVector"));
    opaque->setValue(QVariant::fromValue(CIVector(0, 0, 0, 0)), QStringLiteral("inputAVector"));
    // Alpha becomes 0 from the zero alpha row plus a bias of 1, whatever the kernel produced.
    opaque->setValue(QVariant::fromValue(CIVector(0, 0, 0, 1)), QStringLiteral("inputBiasVector"));
    const CIImagePtr result = opaque->outputImage();

    const CIContext context({{kCIContextUseSoftwareRenderer, true}});
    // Rendering the source's extent keeps the result the size of the input, even when the kernel
    // drew past its edges.
    return context.createImage(result, source->extent());
}

void PostProcess::ci_dealloc()
{
    // Afterwards ci_process_function answers null until ci_init makes a filter again; m_ci_present
    // keeps its value.
    m_ci_filter.reset();
}
