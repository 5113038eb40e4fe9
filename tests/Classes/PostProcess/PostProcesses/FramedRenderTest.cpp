// A catalogue frame chained after a catalogue effect through the render service, and framing on
// the caller's thread.
#include "BuiltBundle.h"
#include "EffectRender.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/PP_ImageFilter.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// Pixels are four bytes with alpha first. Alpha is fixed at 255, so a colour read back from a
// result can be compared directly with c.
ImagePtr solidPicture(int w, int h, std::array<int, 3> c)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < w * h; ++i) data.insert(data.end(), {255, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    return Image::fromPixels(std::move(data), w, h);
}

// Stands in for the caller of a render: it hands out the frame and frame value to use, and records
// what the finish callback delivers. A null frame, the default, leaves the effect unframed, as in
// the second test.
class FrameDelegate : public PostProcessesManagerDelegate {
public:
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess* e, const ImagePtr& result,
                                               const ImagePtr& before, bool preview) override
    {
        effect = e;
        this->result = result;
        this->before = before;
        isPreview = preview;
        ++finishes;
    }
    PostProcess* currentFrameEffect() override { return frame; }
    double frameParametr() override { return frameValue; }
    UndoManager* undoManager() override { return &undo; }

    PostProcess* frame = nullptr;
    double frameValue = 100;
    UndoManager undo;
    PostProcess* effect = nullptr;
    ImagePtr result, before;
    // Starts as true so that the full-render check on false can pass only if the callback has
    // written it.
    bool isPreview = true;
    int finishes = 0;
};

} // namespace

TEST(FramedRender, FullRenderThroughTheServiceFramesTheEffectResult)
{
    useBuiltBundle();
    // The working picture lives in static members of PostProcess, so state from an earlier test is
    // dropped here and this test's own at the end.
    PostProcess::global_clean();
    UndoManager undo;
    PostProcessesManager m;
    FrameDelegate d;
    m.setUndoManager(&undo);
    const ImagePtr source = solidPicture(80, 60, {120, 140, 160});
    m.setOriginalImage(source);

    PostProcess* effect = m.postProcessWithName(QStringLiteral("Atlantic Beach"));
    PostProcess* frame = m.postProcessWithName(QStringLiteral("Classic Frame 1"));
    ASSERT_TRUE(effect && frame);
    d.frame = frame;
    d.frameValue = 200;
    m.generateImageForPostProcess(effect, false, &d);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return d.finishes > 0; }, 60000));
    // Lets anything still queued arrive first, so a second finish callback would show up in the
    // count of exactly one below.
    TestSupport::drainEvents();

    EXPECT_EQ(d.finishes, 1);
    EXPECT_EQ(d.effect, effect);
    EXPECT_FALSE(d.isPreview);
    ASSERT_TRUE(d.result && d.before);
    // (80 + 60) × 150 / 5000 = 4.2 at Width 100, 8.4 at the delegate's 200.
    EXPECT_EQ(d.before->pixelWidth(), 80);
    // The border is added on both sides: 80 + 2 × 8.4 = 96.8 gives 97, and 60 + 2 × 8.4 = 76.8
    // gives 77.
    EXPECT_EQ(d.result->pixelWidth(), 97);
    EXPECT_EQ(d.result->pixelHeight(), 77);
    // The effect's picture sits inside the border.
    EXPECT_EQ(EffectRender::pixelAt(d.result, 48, 38), EffectRender::pixelAt(d.before, 40, 30));
    // The delegate's 200 applies to that render only; the frame's own slider must still hold its
    // 100 afterwards.
    EXPECT_EQ(frame->param_1()->value(), 100);

    // Re-applying the frame on the caller's thread at Width 50: a border of 2.1, drawn 2.
    ImagePtr framed = m.getFramedImageForPPFrame(frame, 50, source);
    ASSERT_TRUE(framed);
    // Here whole pixels are added: 80 + 2 × 2 = 84 and 60 + 2 × 2 = 64.
    EXPECT_EQ(framed->pixelWidth(), 84);
    EXPECT_EQ(framed->pixelHeight(), 64);
    EXPECT_EQ(EffectRender::pixelAt(framed, 40, 30), (std::array<int, 3>{120, 140, 160}));
    EXPECT_EQ(frame->param_1()->value(), 100);

    m.cancelGeneratingPreview();
    PostProcess::global_clean();
}

TEST(FramedRender, TextureLivesThroughPreviewsAndIsReloadedForTheFullRender)
{
    useBuiltBundle();
    PostProcess::global_clean();
    UndoManager undo;
    PostProcessesManager m;
    FrameDelegate d;
    m.setUndoManager(&undo);
    m.setOriginalImage(solidPicture(1700, 1300, {120, 140, 160}));
    auto* vignette = dynamic_cast<PP_ImageFilter*>(m.postProcessWithName(QStringLiteral("Vignette 1")));
    ASSERT_TRUE(vignette);

    m.generateImageForPostProcess(vignette, true, &d);
    // The delegate's counter is never reset, so each wait names the exact total reached after its
    // own render: 1, 2, then 3.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return d.finishes == 1; }, 60000));
    ASSERT_TRUE(vignette->texture());
    // Kept to compare identity later: an equal pointer after the second preview means the texture
    // was not replaced.
    const ImageEditable* previewTexture = vignette->texture();
    EXPECT_EQ(int(previewTexture->width()), PostProcess::g_preview_w);
    EXPECT_EQ(int(previewTexture->height()), PostProcess::g_preview_h);
    // Guards the test itself: with a preview as wide as the source, the texture's width could not
    // tell a preview load from a full-size one.
    EXPECT_LT(PostProcess::g_preview_w, 1700);

    // A second preview reuses it; the full render loads the full size afresh.
    m.generateImageForPostProcess(vignette, true, &d);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return d.finishes == 2; }, 60000));
    EXPECT_EQ(vignette->texture(), previewTexture);
    m.generateImageForPostProcess(vignette, false, &d);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return d.finishes == 3; }, 60000));
    ASSERT_TRUE(vignette->texture());
    // Size is the evidence of a reload here, since a new texture could be allocated at the old
    // one's address.
    EXPECT_EQ(vignette->texture()->width(), 1700u);
    ASSERT_TRUE(d.result);
    EXPECT_EQ(d.result->pixelWidth(), 1700);

    vignette->on_preview_exit();
    EXPECT_EQ(vignette->texture(), nullptr);
    m.cancelGeneratingPreview();
    PostProcess::global_clean();
}
