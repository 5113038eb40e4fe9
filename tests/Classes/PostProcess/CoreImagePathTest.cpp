/*
 * Checks the path that renders an effect through a registered image kernel, the size cap on
 * preview sources, and filters made from a kernel's name. The probe effect and its kernel are
 * joined by the class name alone: the kernel is registered, ci_init finds it, and process
 * announces the finished image by a notification the test waits for. A second probe, which has no
 * kernel, gives the negative answer and serves for the source sizes.
 */
#include "CoreImage/CICustomFilter.h"
#include "Additional/NotificationNames.h"
#include "CoreImage/SetAlphaKernel.h"
#include "Foundation/NotificationCenter.h"
#include "PostProcess/PostProcess.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// An effect whose class has a kernel: red from the first slider, green from the picture, blue
// from the second slider, half transparent (the path makes every result opaque).
class PP_KernelProbe : public PostProcess {
public:
    using PostProcess::PostProcess;
    QString get_name() override { return QStringLiteral("Kernel Probe"); }
    PostProcessParameter* param_1() override { return makeParam(m_param_1, "A", 0, 1, 0.6); }
    PostProcessParameter* param_2() override { return makeParam(m_param_2, "B", 0, 1, 0.2); }
};

// The same without a kernel.
class PP_PlainProbe : public PostProcess {
public:
    using PostProcess::PostProcess;
};

void registerProbeKernel()
{
    // The name has to equal the probe's className, because that string is the only link between
    // the two. The colours are scaled by the same 0.5 as the alpha, so they are premultiplied.
    CIKernel::registerKernel(std::make_shared<CIKernel>(
        "PP_KernelProbe", 1, [](const CISampler* s, const float* args, QPointF d) {
            const CIPixel p = s[0].sample(d);
            return CIPixel{args[0] * 0.5f, p.g * 0.5f, args[1] * 0.5f, 0.5f};
        }));
}

// Bytes run alpha, red, green, blue. The picture is one flat colour, so a check may read whichever
// pixel it likes.
ImagePtr ciPathPicture(int w, int h)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {255, 10, 200, 30});
    return Image::fromPixels(std::move(px), w, h);
}

} // namespace

TEST(CoreImagePath, AnEffectWithAKernelRendersThroughIt)
{
    registerProbeKernel();
    PP_KernelProbe probe;
    EXPECT_EQ(probe.className(), "PP_KernelProbe");
    EXPECT_FALSE(probe.has_ci_process_function()) << "decided once the effect is made";
    probe.ci_init();
    ASSERT_TRUE(probe.has_ci_process_function());

    ImagePtr result;
    // The observer is in place before process starts, so the end cannot be missed, and it is
    // removed before result goes out of scope.
    NotificationCenter::defaultCenter().addObserver(&result, kEndProcessNotification, &probe,
                                                    [&](const Notification& n) {
                                                        result = n.object.value<RunResult>().image;
                                                    });
    probe.prepare(ciPathPicture(5, 4));
    probe.set_silent_mode(true);
    probe.process();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return result != nullptr; }));
    NotificationCenter::defaultCenter().removeObserver(&result);
    ASSERT_EQ(result->pixelWidth(), 5);
    ASSERT_EQ(result->pixelHeight(), 4);
    const uint8_t* p = result->data() + (size_t(4) * 2 + 3) * 4;
    EXPECT_EQ(p[0], 255) << "opaque";
    // Turning the half transparent result opaque undoes the premultiplying: 0.6 × 0.5 / 0.5 × 255
    // = 153 for red, green returns to the picture's 200, and 0.2 gives 51 for blue.
    EXPECT_NEAR(p[1], 153, 1);
    EXPECT_NEAR(p[2], 200, 1);
    EXPECT_NEAR(p[3], 51, 1);

    PP_PlainProbe plain;
    plain.ci_init();
    EXPECT_FALSE(plain.has_ci_process_function());
}

TEST(CoreImagePath, PreviewSourceIsCappedSideBySide)
{
    PP_PlainProbe e;
    const QSizeF bound = PostProcess::getPreviewSize();
    e.set_preview_mode(true);
    const int bw = int(bound.width()), bh = int(bound.height());
    struct Case {
        int w, h, ew, eh;
    };
    // Each side is capped by itself and the proportions are not kept. With a bound of 800 by 600,
    // 4000 by 3000 gives 800 by 600, 4000 by 300 gives 800 by 300, and 790 by 590 stays as it is.
    for (const Case& c : {Case{bw * 5, bh * 5, bw, bh}, Case{bw * 5, bh / 2, bw, bh / 2}, Case{bw - 10, bh - 10, bw - 10, bh - 10}}) {
        const ImagePtr src = e.CGImageCreateWithNSImage(ciPathPicture(c.w, c.h));
        ASSERT_TRUE(src);
        EXPECT_EQ(src->pixelWidth(), c.ew);
        EXPECT_EQ(src->pixelHeight(), c.eh);
    }
    e.set_preview_mode(false);
    EXPECT_EQ(e.CGImageCreateWithNSImage(ciPathPicture(bw * 2, 3))->pixelWidth(), bw * 2);
}

TEST(CoreImagePath, CustomFilterByKernelName)
{
    EXPECT_FALSE(CICustomFilter::registerFilter("NoSuchKernel"));
    EXPECT_FALSE(CIFilter::isFilterRegistered("NoSuchKernel"));
    SetAlphaKernel::registerOnce();
    ASSERT_TRUE(CICustomFilter::registerFilter("SetAlpha"));
    const CIFilterPtr f = CIFilter::filterWithName("SetAlpha");
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->valueForKey("inputParam1").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(f->attributes().value("inputParam3").toMap().value(kCIAttributeDefault).toDouble(), 0.5);
    const CIImagePtr in = CIImage::imageWithImage(ciPathPicture(6, 3));
    f->setValue(ciValue(in), kCIInputImageKey);
    f->setValue(0.25, "inputParam1");
    const CIImagePtr out = f->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), in->extent());
    // The buffer holds floats with alpha last, unlike the byte pictures, so index 3 is the alpha
    // of the first pixel.
    const std::vector<float> px = renderToBuffer(*out, {0, 0, 1, 1});
    EXPECT_NEAR(px[3], 0.25f, 1e-3f);
}
