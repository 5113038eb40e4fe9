// The brush panel: what it sends its delegate when it opens, for presets, slider moves, sizes
// from the painter and its shortcuts.
#include "Classes/CIPainter/PainterFixture.h"
#include "QDSlider/QDSlider.h"
#include "support/SliderTyping.h"
#include <QAbstractButton>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {
// The event goes straight to keyDown, so key focus and a shown window play no part; the key code
// and its text are both filled in, as in a real key press.
void press(DrawingToolbarController& panel, int key, const QString& text)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    panel.keyDown(&e);
}
}

// The owner has no painter here, so it just records. Comparing whole vectors with one-element ones
// makes a second send of the same value fail too.
TEST(DrawingToolbarController, SendsTheSlidersAsTheyStandAndTheOpacityOnce)
{
    PainterOwner owner;
    DrawingToolbarController panel;
    panel.setDelegate(&owner);
    panel.validateAllBrushes();
    EXPECT_EQ(owner.sizes, std::vector<double>{60});
    EXPECT_EQ(owner.softness, std::vector<double>{100});
    EXPECT_EQ(owner.opacities, std::vector<double>{1});
    // Opacity reads as a plain percentage: full at the right end.
    EXPECT_EQ(panel.opacitySlider()->valueLabelText(), "100");

    panel.presetButton(2)->click();
    EXPECT_EQ(owner.sizes.back(), 22);
    EXPECT_EQ(owner.softness.back(), 90);
    EXPECT_EQ(owner.opacities.back(), 0.75);
    EXPECT_TRUE(panel.presetButton(2)->isChecked());
    // A user's move of the opacity slider sends its value as shown, not squared.
    panel.opacitySlider()->setDoubleValue(0.5);
    // The handler is called by hand after the value is set; squaring would turn 0.5 into 0.25. The
    // move also has to uncheck the preset.
    panel.opacitySliderValueChanged();
    EXPECT_EQ(owner.opacities.back(), 0.5);
    EXPECT_FALSE(panel.presetButton(2)->isChecked());
}

TEST(DrawingToolbarController, TakesOnlySizesInItsRangeAndHandlesItsKeys)
{
    PainterOwner owner;
    DrawingToolbarController panel;
    panel.setDelegate(&owner);
    // The sizes outside the range go first, while the record is still empty; 10 and 200 then show
    // that both ends belong to the range.
    for (double s : {250.0, 5.0}) panel.setBrushSize(s);
    EXPECT_TRUE(owner.sizes.empty());
    for (double s : {10.0, 200.0}) panel.setBrushSize(s);
    EXPECT_EQ(owner.sizes, (std::vector<double>{10, 200}));

    panel.presetButton(0)->click();
    // A size set from outside leaves the preset checked, while the bracket key below clears it
    // even though the size is already at its upper limit and stays 200.
    panel.setBrushSize(200);
    EXPECT_TRUE(panel.presetButton(0)->isChecked());
    press(panel, Qt::Key_BracketRight, "]");
    EXPECT_EQ(owner.sizes.back(), 200);
    EXPECT_FALSE(panel.presetButton(0)->isChecked());
    press(panel, Qt::Key_BracketLeft, "[");
    // One key step is a thirtieth of the range from 10 to 200: 190 / 30 is about 6.33, so 200
    // drops to about 193.67.
    EXPECT_NEAR(owner.sizes.back(), 200 - 190.0 / 30, 1e-9);

    panel.movingImageButtonClick();
    press(panel, Qt::Key_X, "x");
    EXPECT_TRUE(panel.drawMaskButton()->isChecked());
    press(panel, Qt::Key_X, "x");
    EXPECT_TRUE(panel.eraseMaskButton()->isChecked());
    EXPECT_FALSE(panel.drawMaskButton()->isChecked() || panel.movingImageButton()->isChecked());
    press(panel, Qt::Key_Backslash, "\\");
    EXPECT_TRUE(panel.showMaskButton()->isChecked());
}

TEST(DrawingToolbarController, PreviewShowsTheStrokesOuterRadius)
{
    PainterFixture f(100, 100);
    // Softness 100: a stroke reaches twice the brush radius, and so does the preview.
    const QImage preview = f.painter->previewImageWithSize({60, 60}, 20, 100, 1);
    ASSERT_EQ(preview.size(), QSize(60, 60));
    // Brush 20 has radius 10 and so reaches 20 pixels: a point 15 from the centre is tinted, one
    // 21 away is not.
    EXPECT_GT(qGreen(preview.pixel(30 + 15, 30)), 0);
    EXPECT_EQ(qGreen(preview.pixel(30 + 21, 30)), 0);
    EXPECT_GE(qGreen(preview.pixel(30, 30)), 250);
}

TEST(DrawingToolbarController, ATypedOpacityStaysAfterTab)
{
    PainterOwner owner;
    DrawingToolbarController panel;
    panel.setDelegate(&owner);
    panel.validateAllBrushes();
    panel.show();
    TestSupport::drainEvents();
    QDSlider* opacity = panel.opacitySlider();
    // A percentage of the slider's range.
    ASSERT_TRUE(SliderTyping::type(opacity, "40"));
    // The slider's own conversion supplies the expected value, so the test does not depend on the
    // range; the bound below 0.5 catches an opacity left at its opening value of 1.
    EXPECT_DOUBLE_EQ(owner.opacities.back(), opacity->getValueFromPerscent(40));
    EXPECT_LT(owner.opacities.back(), 0.5);
    EXPECT_EQ(opacity->valueLabel()->valueTextField()->text(), "40");
    ASSERT_TRUE(SliderTyping::type(opacity, "25", Qt::Key_Return));
    EXPECT_DOUBLE_EQ(owner.opacities.back(), opacity->getValueFromPerscent(25));
    EXPECT_EQ(opacity->valueLabel()->valueTextField()->text(), "25");
}
