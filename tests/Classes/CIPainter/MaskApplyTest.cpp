// A painted mask handed to the render service limits a full-size render to the stroke.
#include "Classes/CIPainter/PainterFixture.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcesses/PP_BlackAndWhite.h"
#include "support/TestSupport.h"
#include <array>
#include <gtest/gtest.h>

namespace {
class Waiting : public PostProcessesManagerDelegate {
public:
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess*, const ImagePtr& r, const ImagePtr&,
                                               bool) override
    {
        result = r;
        done = true;
    }
    PostProcess* currentFrameEffect() override { return nullptr; }
    double frameParametr() override { return 0; }
    UndoManager* undoManager() override { return nullptr; }
    bool done = false;
    ImagePtr result;
};

// Bytes A, R, G, B of the picture's pixel (x, y), rows top down.
std::array<int, 4> pixel(const ImagePtr& p, int x, int y)
{
    const uint8_t* d = p->data() + (size_t(y) * p->pixelWidth() + x) * 4;
    return {d[0], d[1], d[2], d[3]};
}
}

TEST(MaskApply, TheEffectShowsOnlyAlongTheStrokeAtFullSize)
{
    // 2400 × 1000 is painted on a scaled working copy; the mask comes back at full size.
    PainterFixture f(2400, 1000);
    ASSERT_GT(f.painter->scaleFactorFromOriginal(), 1.0);
    const double k = f.painter->scaleFactorFromOriginal();
    f.painter->setBrushSize(40 * f.painter->scale()); // a 40-pixel working brush: r0 0, r1 40
    f.painter->setBrushSoftness(100);
    // A horizontal stroke across the middle of the working picture (y up).
    const double midY = f.painter->workingSize().height() / 2.0;
    f.painter->strokeBegin({100.5, midY});
    f.painter->strokeTo({1500.5, midY});
    f.painter->strokeEnd();
    CIImagePtr mask = f.painter->originalSizeMask();
    ASSERT_NE(mask, nullptr);

    PostProcessesManager manager;
    manager.setOriginalImage(solidPicture(2400, 1000, 0, 0, 255));
    manager.setMask(mask);
    PP_BlackAndWhite grey;
    Waiting w;
    manager.generateImageForPostProcess(&grey, false, &w);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return w.done; }));
    manager.setDelegate(nullptr);
    ASSERT_TRUE(w.result);
    ASSERT_EQ(w.result->pixelWidth(), 2400);

    const int row = 500; // the stroke's centre line at full size
    const auto inside = pixel(w.result, int(800 * k), row);
    EXPECT_EQ(inside[1], inside[2]) << "grey inside the stroke";
    EXPECT_EQ(inside[2], inside[3]);
    const auto outside = pixel(w.result, int(800 * k), row - int(60 * k));
    EXPECT_EQ(outside, (std::array<int, 4>{255, 0, 0, 255})) << "the picture beyond the stroke";
    const auto before = pixel(w.result, int(40 * k), row);
    EXPECT_EQ(before, (std::array<int, 4>{255, 0, 0, 255})) << "the picture before the stroke starts";
    // On the soft edge the two mix by the mask's grey there (rows run top down, the mask's y up).
    const int edgeRow = row - int(30 * k);
    const float m = greyAt(mask, int(800 * k), 1000 - 1 - edgeRow);
    ASSERT_GT(m, 0.1f);
    ASSERT_LT(m, 0.9f);
    const auto edge = pixel(w.result, int(800 * k), edgeRow);
    EXPECT_NEAR(edge[3], m * inside[3] + (1 - m) * 255, 2);
    EXPECT_NEAR(edge[1], m * inside[1], 2);
}
