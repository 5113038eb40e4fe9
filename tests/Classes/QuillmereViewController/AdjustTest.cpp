// The Adjust tool driven through the window controller: control codes write the filter's
// parameters and ask for previews; Apply is one undo step; Cancel and the before/after compare.
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Foundation/UndoManager.h"
#include "LVDocumentController/LVDocumentController.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "PostProcess/PostProcessParameter.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "QDHistogram/HistogramSlider.h"
#include "QDSlider/QDSlider.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Classes/QuillmereViewController/RecordingRenderLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/SliderTyping.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Starts each test with a small red picture open and the Adjust tool entered. The panel and filter
// pointers come from the controller e and are not owned here. Rendering goes to a recording link,
// so a test plays the renderer itself by calling postProcessesManagerFinishPostProcess().
class AdjustTest : public EditorFixture<> {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // A fatal failure inside a helper would merely return from that helper; the wrapper makes
        // it end the set-up too.
        ASSERT_NO_FATAL_FAILURE(openSolid(8, 6, Qt::red));
        e->adjustButton()->click();
        panel = e->superFilterToolbarController();
        ASSERT_NE(panel, nullptr);
        filter = e->superFilter();
        ASSERT_NE(filter, nullptr);
    }
    // Takes a zero-based index into the filter's parameters, which is not the control code that
    // move() takes.
    PostProcessParameter* param(int i) { return filter->params()[size_t(i)]; }
    // Commits a number in the units shown in the slider's box, as if typed, and then drains events
    // so that the resulting preview request can be counted. If the slider is missing, the
    // assertion leaves this helper but not the calling test.
    void move(int code, double percent = 20)
    {
        QDSlider* s = panel->sliderForCode(code);
        ASSERT_NE(s, nullptr);
        s->textFieldValueChangingWasFinished(percent);
        TestSupport::drainEvents();
    }
    // Counts over the whole test, so callers compare with a count taken just before the step they
    // look at.
    size_t previews() const
    {
        return size_t(std::count_if(render.requests.begin(), render.requests.end(), [](auto& r) { return r.isPreview; }));
    }

    SuperFilterToolbarViewController* panel = nullptr;
    PP_SuperFilter* filter = nullptr;
};
} // namespace

TEST_F(AdjustTest, EnteringShowsThePanelAtDefaultsWithoutAPreview)
{
    EXPECT_EQ(e->tool(), QuillmereTool::Adjust);
    EXPECT_TRUE(e->adjustButton()->isChecked());
    EXPECT_EQ(panel->parentWidget(), e->contentView());
    EXPECT_EQ(panel->filterNameTextField()->text(), "Super Filter");
    // Entering the tool must not ask for a render, since nothing differs from the defaults yet.
    // Apply and compare are off for the same reason.
    EXPECT_EQ(previews(), 0u);
    EXPECT_FALSE(panel->applyButton()->isEnabled());
    EXPECT_FALSE(e->compareButton()->isEnabled());
    // The histogram of the picture arrives from its worker.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !panel->isHistogramPending(); }));
    // One entry for each of the 256 levels of an 8-bit channel.
    EXPECT_EQ(panel->histogramSlider()->histogram_view()->redHistogram().size(), 256u);
}

TEST_F(AdjustTest, EachControlWritesItsParameterAndRendersOnePreview)
{
    // Pairs a control code with the index of the parameter it writes. Up to code 16 the index is
    // one less than the code, but 17, 18 and 19 go to 18, 16 and 17, so the index cannot be
    // computed from the code.
    const std::pair<int, int> table[] = {{1, 0},   {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},
                                         {7, 6},   {8, 7},   {9, 8},   {10, 9},  {11, 10}, {14, 13},
                                         {15, 14}, {16, 15}, {17, 18}, {18, 16}, {19, 17}};
    for (auto [code, index] : table) {
        // Sharpening and noise reduction exclude each other: start each from the defaults.
        e->restoreSuperFilterDefaults();
        panel->restoreDefaults();
        const size_t before = previews();
        move(code, code == 19 ? -20 : 20);
        EXPECT_EQ(previews(), before + 1) << code;
        EXPECT_EQ(render.requests.back().effect, filter);
        EXPECT_EQ(param(index)->value(), panel->sliderForCode(code)->doubleValue()) << code;
        // Without this check, a control that did nothing would pass the comparison above with both
        // sides still at the default.
        EXPECT_NE(param(index)->value(), param(index)->default_value()) << code;
    }
    EXPECT_TRUE(panel->applyButton()->isEnabled());
    EXPECT_TRUE(e->compareButton()->isEnabled());

    // Moving sharpen puts a changed noise reduction back, in the filter as on the panel.
    e->restoreSuperFilterDefaults();
    panel->restoreDefaults();
    // Order matters: code 18 changes parameter 16 first, then code 15 changes parameter 14 and has
    // to undo the first change.
    move(18);
    move(15);
    EXPECT_EQ(param(16)->value(), param(16)->default_value());
    EXPECT_NE(param(14)->value(), param(14)->default_value());
}

TEST_F(AdjustTest, ApplyIsOneUndoStepAndTheToolStartsOver)
{
    const ImagePtr before = e->image();
    move(4);
    const ImagePtr preview = solid(8, 6, 40);
    // The last argument marks the result as a preview: it is shown in the image view and does not
    // replace the picture.
    e->postProcessesManagerFinishPostProcess(filter, preview, nullptr, true);
    EXPECT_EQ(e->imageView()->previewImage(), preview);
    TestSupport::drainEvents();

    panel->applyButton()->click();
    ASSERT_NE(e->progressViewController(), nullptr);
    EXPECT_EQ(e->progressViewController()->title(), "Applying changes");
    // Apply asks for a new render that is not a preview, and the progress view is up while its
    // result is outstanding.
    EXPECT_FALSE(render.requests.back().isPreview);
    const ImagePtr result = solid(8, 6, 60);
    // Passing false delivers the final result, which becomes the document's picture.
    e->postProcessesManagerFinishPostProcess(filter, result, nullptr, false);
    TestSupport::drainEvents();
    EXPECT_EQ(e->image(), result);
    EXPECT_EQ(e->tool(), QuillmereTool::Adjust);
    EXPECT_EQ(e->undoManager()->undoActionName(), "Super Filter");
    // The change is now part of the picture, so parameter and slider go back to the default.
    // Otherwise the same change could be applied on top of itself.
    EXPECT_EQ(param(3)->value(), param(3)->default_value());
    EXPECT_EQ(panel->sliderForCode(4)->doubleValue(), param(3)->default_value());
    EXPECT_FALSE(panel->applyButton()->isEnabled());

    e->undoManager()->undo();
    // The same image object has to come back after a single undo, which shows that the preview
    // added no step of its own.
    EXPECT_EQ(e->image(), before);
}

TEST_F(AdjustTest, CancelRestoresTheDefaultsAndRendersThemAgain)
{
    // Two controls are changed so that cancelling has to reset the whole filter, not just the last
    // parameter touched.
    move(5);
    move(17);
    const size_t before = previews();
    panel->cancelButton()->click();
    EXPECT_GE(render.cancels, 1);
    for (PostProcessParameter* p : filter->params()) EXPECT_EQ(p->value(), p->default_value()) << p->name().toStdString();
    EXPECT_EQ(panel->sliderForCode(5)->doubleValue(), param(4)->default_value());
    // Exactly one preview for both resets together, not one per parameter.
    EXPECT_EQ(previews(), before + 1);
    // The effect is deselected although the tool stays open.
    EXPECT_EQ(e->selectedPostProcess(), nullptr);
    EXPECT_EQ(e->tool(), QuillmereTool::Adjust);
    EXPECT_FALSE(panel->applyButton()->isEnabled());
}

TEST_F(AdjustTest, CompareShowsBeforeAndAfterSideBySideAndBack)
{
    move(1);
    const ImagePtr preview = solid(8, 6, 40);
    e->postProcessesManagerFinishPostProcess(filter, preview, nullptr, true);
    // Clicking a disabled button does nothing, so the test stops here if the preview has not
    // enabled it.
    ASSERT_TRUE(e->compareButton()->isEnabled());

    e->compareButton()->click();
    EXPECT_TRUE(e->imageView()->isCompareMode());
    EXPECT_TRUE(e->isShowingBefore());
    EXPECT_EQ(e->imageView()->previewImage(), preview);
    EXPECT_FALSE(e->quickCompareButton()->isEnabled());
    // The picture on the left, the change on the right.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !e->imageView()->isLayoutAnimating(); }));
    EXPECT_LT(e->imageView()->imageLayer()->frame.right(), e->imageView()->previewLayer()->frame.left());
    // A preview arriving meanwhile takes the right half in place.
    const ImagePtr newer = solid(8, 6, 45);
    e->postProcessesManagerFinishPostProcess(filter, newer, nullptr, true);
    EXPECT_EQ(e->imageView()->previewImage(), newer);
    EXPECT_TRUE(e->imageView()->isCompareMode());
    e->compareButton()->click();
    EXPECT_FALSE(e->imageView()->isCompareMode());
    EXPECT_FALSE(e->isShowingBefore());
    EXPECT_TRUE(e->quickCompareButton()->isEnabled());

    // Held, the quick button raises the picture over the change; released, it goes back under.
    QTest::mousePress(e->quickCompareButton(), Qt::LeftButton);
    EXPECT_TRUE(e->isShowingBefore());
    EXPECT_EQ(e->imageView()->previewImage(), newer);
    QTest::mouseRelease(e->quickCompareButton(), Qt::LeftButton);
    EXPECT_FALSE(e->isShowingBefore());

    // Outside an effect there is no before to show.
    e->setTool(QuillmereTool::EffectsStrip);
    // Enabled by hand, because a click on a disabled button would be ignored and the test would
    // prove nothing. The click must then leave the button unchecked.
    e->compareButton()->setEnabled(true);
    e->compareButton()->click();
    EXPECT_FALSE(e->compareButton()->isChecked());
    EXPECT_FALSE(e->isShowingBefore());
}

TEST_F(AdjustTest, ATypedValueStaysAfterTabAndKeepsItsPreview)
{
    // The window is shown and its events are handled before any key is sent to the value box.
    e->showWindow();
    TestSupport::drainEvents();
    QDSlider* s = panel->sliderForCode(1);
    ASSERT_TRUE(SliderTyping::type(s, "40"));
    EXPECT_EQ(s->valueLabel()->valueTextField()->text(), "40");
    EXPECT_EQ(param(0)->value(), s->doubleValue());
    EXPECT_NE(param(0)->value(), param(0)->default_value());
    // The last preview asked for is of the typed value, not of the value before typing.
    ASSERT_FALSE(render.requests.empty());
    EXPECT_EQ(render.requests.back().effect, filter);
    // A request holds a pointer to the filter and not a copy of its values, so the value is read
    // from the filter's parameter as it stands now.
    EXPECT_EQ(param(0)->value(), s->doubleValue());
    EXPECT_TRUE(panel->applyButton()->isEnabled());
}
