// The editor's tool state machine, preview and apply of effects, presets and frames, driven
// through the window controller with a render service stand-in that the tests answer.
#include "Classes/QuillmereViewController/EditorWindowFixture.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "LVDocumentController/LVDocumentController.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "MyDocument/MyDocument.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcessParameter.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "ProgressWindow/LVProgressBar.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Classes/QuillmereViewController/RecordingRenderLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Plays the render service by hand against an open 8x6 red picture: a test chooses an effect,
// frame or preset on the controller `e`, reads the resulting entry in `render.requests`, and then
// calls the controller's finish method with a picture of its own. The last argument of that call
// tells a preview run (true) from an apply (false). After each stage the picture, the tool and the
// undo manager are checked. Events are drained between user actions so that they fall into
// separate undo groups. One test near the end leaves the answering to the real render service
// instead.
class TestEffect : public PostProcess {
public:
    TestEffect(QString name, bool frame) : m_name(std::move(name)), m_frame(frame) {}
    QString get_name() override { return m_name; }
    bool isFrame() override { return m_frame; }
    // The default of 0.5 matters to the frame tests: it is the value a frame is applied with when
    // the test has not moved the slider, and it is what showing a hidden frame has to bring back.
    PostProcessParameter* param_1() override { return makeParam(m_param_1, "Size", 0, 1, 0.5); }

private:
    QString m_name;
    bool m_frame;
};

// Starts each test with a solid picture already open, so that `e->image()` can be kept at the top
// of a test as the state to return to. The pictures made by `solid` differ in grey value and are
// compared by pointer, which shows exactly which delivered picture was installed.
class ApplyTest : public EditorFixture<> {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // A fatal failure inside a helper returns from that helper alone. The macro passes it on,
        // so that the test body does not run without an open picture.
        ASSERT_NO_FATAL_FAILURE(openSolid(8, 6, Qt::red));
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        // The setting lives in the shared user defaults and would outlast the fixture. Left in
        // place, it would delay the start of an apply in the tests that follow, which expect the
        // progress controller right after the click.
        UserDefaults::standard().removeObjectForKey("k_Autohide_Bottom_Pannel");
    }
    // Ends the event turn, as the user's next click would, so that undo groups close.
    static void nextTurn() { TestSupport::drainEvents(); }

    // Chooses `effect`, applies it and delivers `result` (and `beforeFrame`) at full size.
    void applyEffect(PostProcess* effect, const ImagePtr& result, const ImagePtr& beforeFrame = nullptr)
    {
        // Choosing the effect switches to the effect panel and registers an undo step for it. The
        // event turn that follows closes that group, so the apply ends up in a group of its own.
        e->selectPostProcess(effect);
        nextTurn();
        e->applyButtonDidClick();
        // The click starts the apply but does not finish it; the progress controller exists while
        // the result is awaited. Without it there is no running apply for the picture below to
        // complete, so the helper stops here.
        ASSERT_NE(e->progressViewController(), nullptr);
        e->postProcessesManagerFinishPostProcess(effect, result, beforeFrame, false);
        nextTurn();
    }

    // The effects are handed to the controller as plain pointers and compared by address. As
    // fixture members they outlive both the test body and TearDown, while the window may still
    // refer to them.
    TestEffect sepia{"Sepia", false};
    TestEffect frame{"Wood Frame", true};
};

// Stands in for the engine: keeps what the window adds to the applied-effects history and hands
// everything else to the engine's own link.
class HistoryRecordingEngine : public QuillmereEngineLink {
public:
    // Wraps a link that it does not own. The wrapped link must stay alive for as long as this
    // object is in use, because most calls go straight through to it.
    explicit HistoryRecordingEngine(QuillmereEngineLink* engine) : m_engine(engine) {}
    ImagePtr originalImage() override { return m_engine->originalImage(); }
    void setOriginalImage(const ImagePtr& image) override { m_engine->setOriginalImage(image); }
    void clearAllPreviews() override { m_engine->clearAllPreviews(); }
    void dropMask() override { m_engine->dropMask(); }
    void clearRecentMask() override { m_engine->clearRecentMask(); }
    void cancelGeneratingImage() override { m_engine->cancelGeneratingImage(); }
    void resetNonFrameParametrs() override { m_engine->resetNonFrameParametrs(); }
    void resetAllParametrs() override { m_engine->resetAllParametrs(); }
    void rebuildWorkingBitmaps() override { m_engine->rebuildWorkingBitmaps(); }
    void freeWorkingBitmaps() override { m_engine->freeWorkingBitmaps(); }
    void setUndoManager(UndoManager* undoManager) override { m_engine->setUndoManager(undoManager); }
    // The history calls stop here and are not handed on, so the wrapped engine's own applied
    // history stays as it was while the test runs.
    void clearAppliedHistory() override { history.clear(); }
    void pushEffect(PostProcess* effect) override { history << effect->get_name(); }
    // The prefix tells a preset from an effect of the same name in the one list: a preset called
    // Warm is kept as "preset Warm", an effect called Sepia as "Sepia".
    void pushPreset(const CustomPresetPtr& preset) override { history << "preset " + preset->name(); }
    // The history is kept as names, with no presets behind it, so the count is zero and both
    // saving and restoring report failure.
    int64_t presetsCount() override { return 0; }
    bool savePresetsAtPath(const QString&) override { return false; }
    bool restorePresetsFromPath(const QString&) override { return false; }

    QStringList history;

private:
    QuillmereEngineLink* m_engine;
};

// Swaps the recorder in before the window exists and out after it has been torn down, so the
// window works with one link for its whole life.
class AppliedHistoryTest : public ApplyTest {
protected:
    void SetUp() override
    {
        // The window takes the engine's link when it is made.
        QuillmereEngineLink::setShared(&engine);
        ApplyTest::SetUp();
    }
    void TearDown() override
    {
        // The window goes first, while its link is still installed. The shared pointer is then
        // cleared because `engine` is a member and is destroyed with the fixture, right after this
        // method.
        ApplyTest::TearDown();
        QuillmereEngineLink::setShared(nullptr);
    }
    // The initializer runs when the fixture is constructed, before SetUp installs the recorder. So
    // shared() still returns the engine's own link here; taken after setShared it would return the
    // recorder itself, and each forwarded call would recurse without end.
    HistoryRecordingEngine engine{QuillmereEngineLink::shared()};
};
}

// Four applies run one after the other: effect, frame, preset, Adjust. Two of them reach the
// history, in the order they were applied.
TEST_F(AppliedHistoryTest, AppliedEffectsAndPresetsAreRecordedButNotFramesOrAdjust)
{
    applyEffect(&sepia, solid(8, 6, 50));
    applyEffect(&frame, solid(8, 6, 10));
    e->setTool(QuillmereTool::EffectsStrip);
    nextTurn();

    // A preset is a list of steps plus a name. This one has a single step that refers to its
    // effect by name, and the name "Warm" is what the history and the undo menu show.
    auto preset = std::make_shared<CustomPreset>(QVariantList{QVariantMap{{"EffectName", "Sepia"}}}, "Warm");
    e->selectPreset(preset);
    nextTurn();
    e->applyButtonDidClick();
    // Presets finish through their own method, matched by the preset object instead of by an
    // effect.
    e->postProcessesManagerFinishPreset(preset, solid(8, 6, 90), nullptr, false);
    nextTurn();

    e->buttonAdjustClick();
    ASSERT_NE(e->superFilter(), nullptr);
    // Adjust works on the controller's own superFilter(), which is there once the tool is open.
    // Reloading the preview with it plays the part that selectPostProcess plays for an effect from
    // the strip.
    e->reloadPreviewWithPP(e->superFilter());
    nextTurn();
    e->applyButtonDidClick();
    ASSERT_NE(e->progressViewController(), nullptr);
    const ImagePtr adjusted = solid(8, 6, 70);
    e->postProcessesManagerFinishPostProcess(e->superFilter(), adjusted, nullptr, false);
    nextTurn();
    // Shows that the adjustment really was installed. Otherwise its absence from the history below
    // could simply mean that the apply had not gone through.
    EXPECT_EQ(e->image(), adjusted);

    EXPECT_EQ(engine.history, (QStringList{"Sepia", "preset Warm"}));
}

TEST_F(ApplyTest, ToolChangesAreUndoableAndTheSameToolDoesNothing)
{
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    e->setTool(QuillmereTool::EffectsStrip);
    // Setting the current tool again must not register anything, or undo would gain a step that
    // changes nothing.
    EXPECT_FALSE(e->undoManager()->canUndo());

    e->setTool(QuillmereTool::RotateAndFlip);
    // Closes the undo group of the first change. Without it both tool changes would share one
    // group, and a single undo would jump from Crop straight back to EffectsStrip.
    nextTurn();
    e->setTool(QuillmereTool::Crop);
    nextTurn();
    EXPECT_EQ(e->tool(), QuillmereTool::Crop);
    e->undoManager()->undo();
    EXPECT_EQ(e->tool(), QuillmereTool::RotateAndFlip);
    e->undoManager()->undo();
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    e->undoManager()->redo();
    EXPECT_EQ(e->tool(), QuillmereTool::RotateAndFlip);
}

// Panels are taken out of the window after a delay, so a panel can be asked for again while its
// removal is still pending. The test watches parents and positions to see that such a panel stays,
// and that the other one goes.
TEST_F(ApplyTest, PanelsSlideInAndAQuickReturnKeepsThePanel)
{
    auto* rotate = new QWidget;
    rotate->resize(120, 200);
    auto* crop = new QWidget;
    crop->resize(120, 180);
    QPointer<QWidget> effectPanel;
    e->setToolPanelFactory(QuillmereTool::RotateAndFlip, [rotate] { return rotate; }, 140, false);
    e->setToolPanelFactory(QuillmereTool::Crop, [crop] { return crop; }, 140, false);
    // This factory makes a new widget on each call, unlike the two above, which return one made
    // beforehand. The QPointer turns null when the widget is destroyed, which is how the test sees
    // the release, and a null before the first call shows that the factory has not run.
    e->setToolPanelFactory(QuillmereTool::EffectPanel, [&effectPanel] {
        effectPanel = new QWidget;
        effectPanel->resize(250, 225);
        return effectPanel.data();
    }, 350, true);

    e->setTool(QuillmereTool::RotateAndFlip);
    EXPECT_EQ(rotate->parentWidget(), e->contentView());
    EXPECT_TRUE(rotate->isVisible());
    e->setTool(QuillmereTool::Crop);
    e->setTool(QuillmereTool::RotateAndFlip);  // back within the removal delay
    EXPECT_TRUE(TestSupport::spinUntil([&] { return crop->parentWidget() == nullptr; }, 3000));
    // The condition is never true, so this is a plain wait of 400 ms with events running. It gives
    // a removal left over from the first switch away from `rotate` the time to fire, if the return
    // had failed to call it off.
    TestSupport::spinUntil([] { return false; }, 400);
    EXPECT_EQ(rotate->parentWidget(), e->contentView());
    EXPECT_TRUE(rotate->isVisible());
    // The panel sits flush with the right edge: in a view 1000 wide, a panel of 120 would start at
    // 880.
    EXPECT_EQ(rotate->x(), e->contentView()->width() - rotate->width());
    EXPECT_EQ(rotate->y(), 140); // offsets count from the top edge

    // Every panel's place below the top edge; the brush panel reaches down to the bottom.
    auto* adjust = new QWidget;
    adjust->resize(120, 300);
    auto* brush = new QWidget;
    brush->resize(150, 100);
    e->setToolPanelFactory(QuillmereTool::Adjust, [adjust] { return adjust; }, 60, false);
    e->setToolPanelFactory(QuillmereTool::MaskPainter, [brush] { return brush; }, 0, false);
    e->setTool(QuillmereTool::Crop);
    EXPECT_EQ(crop->y(), 140);
    e->setTool(QuillmereTool::Adjust);
    EXPECT_EQ(adjust->y(), 60);
    e->setTool(QuillmereTool::MaskPainter);
    // Registered with an offset of 0, the brush panel still starts at 49, and its own height of
    // 100 is replaced by whatever is left below that line.
    EXPECT_EQ(brush->y(), 49);
    EXPECT_EQ(brush->height(), e->contentView()->height() - 49);
    e->setTool(QuillmereTool::RotateAndFlip);
    TestSupport::spinUntil([] { return false; }, 400);

    // Entering the effect panel with nothing chosen shows the strip and no panel.
    e->setTool(QuillmereTool::EffectsStrip);
    e->setTool(QuillmereTool::EffectPanel);
    // Still null, so the factory was not called: with no effect chosen there is nothing to build a
    // panel for.
    EXPECT_EQ(effectPanel, nullptr);
    EXPECT_TRUE(e->isEffectsToolbarShown());
    e->setTool(QuillmereTool::EffectsStrip);

    // With an effect chosen the panel is made; leaving the tool releases it.
    e->selectPostProcess(&sepia);
    ASSERT_NE(effectPanel, nullptr);
    EXPECT_TRUE(e->isEffectsSidebarShowed());
    // For this panel the registered 350 measures to the lower edge. With a height of 225 its top
    // therefore lies at 125, whereas `rotate` and `crop` had their tops at the registered 140.
    EXPECT_EQ(effectPanel->y() + effectPanel->height(), 350); // its lower edge 350 below the top
    e->cancelButtonDidClick();
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_EQ(e->selectedPostProcess(), nullptr);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return effectPanel.isNull(); }, 3000));
    // These widgets belong to the test, since their factories only lend them out. Deleting a
    // QWidget also takes it out of a parent it may still have, so the order does not matter.
    delete rotate;
    delete crop;
    delete adjust;
    delete brush;
}

// Follows one effect from choice to redo. The preview must touch the canvas alone, and the apply
// must replace the picture in a single step that carries the effect's name.
TEST_F(ApplyTest, PreviewGoesToTheCanvasAndApplyIsOneNamedUndoStep)
{
    const ImagePtr before = e->image();
    e->selectPostProcess(&sepia);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
    ASSERT_EQ(render.requests.size(), 1u);
    EXPECT_TRUE(render.requests[0].isPreview);
    const ImagePtr preview = solid(8, 6, 40);
    // With true as the last argument the result is a preview: it becomes the canvas's preview
    // image, while the document's picture stays the one that was opened.
    e->postProcessesManagerFinishPostProcess(&sepia, preview, nullptr, true);
    EXPECT_EQ(e->imageView()->previewImage(), preview);
    EXPECT_EQ(e->image(), before);
    // Puts the switch to the effect panel into a closed undo group before the apply starts its
    // own.
    nextTurn();

    const ImagePtr result = solid(8, 6, 50);
    e->applyButtonDidClick();
    ASSERT_NE(e->progressViewController(), nullptr);
    EXPECT_EQ(e->progressViewController()->title(), "Applying Sepia effect");
    EXPECT_FALSE(render.requests.back().isPreview);
    ASSERT_NE(e->progressDialog(), nullptr);
    EXPECT_EQ(e->progressDialog()->style(), 1);
    EXPECT_TRUE(e->progressDialog()->isShown());
    EXPECT_TRUE(e->isDisabledInteraction());
    // Progress comes in as a percentage and is shown twice, as text and as the bar's value. 40
    // gives "40 %" and 40.
    e->postProcessesManagerDidChangedProgress(40);
    EXPECT_EQ(e->progressViewController()->progressTextField()->text(), "40 %");
    EXPECT_EQ(e->progressViewController()->progressIndicator()->doubleValue(), 40);
    e->postProcessesManagerFinishPostProcess(&sepia, result, nullptr, false);
    nextTurn();
    EXPECT_EQ(e->progressViewController(), nullptr);
    EXPECT_EQ(e->progressDialog(), nullptr);
    // The editor takes input again once the dialog has faded out.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !e->isDisabledInteraction(); }));
    EXPECT_EQ(e->image(), result);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_TRUE(e->isDocumentEdited());
    EXPECT_EQ(e->undoManager()->undoActionName(), "Sepia");

    // Undo takes the picture back and leaves no effect panel with nothing chosen in it.
    e->undoManager()->undo();
    EXPECT_EQ(e->image(), before);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_EQ(e->selectedPostProcess(), nullptr);
    // Redo brings back the result and again ends in the strip, because the apply itself leaves the
    // effect panel.
    e->undoManager()->redo();
    EXPECT_EQ(e->image(), result);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
}

// While a frame is on, the editor holds two pictures: the one shown and the same one without its
// frame. The values here are 10 for the framed picture, then 70 with the effect under the frame
// and 60 for that effect unframed.
TEST_F(ApplyTest, ApplyOverAFrameKeepsBothPicturesAndOneUndoRestoresThem)
{
    const ImagePtr plain = e->image();
    const ImagePtr framed = solid(8, 6, 10);
    applyEffect(&frame, framed);
    EXPECT_EQ(e->image(), framed);
    // The picture from before the frame is set aside so that later effects can be rendered on it
    // instead of on the frame's own pixels.
    EXPECT_EQ(e->savedImageWithoutFrame(), plain);
    EXPECT_EQ(e->currentFrameEffect(), &frame);
    EXPECT_TRUE(e->frameButton()->isEnabled());
    // Applying a frame is no undo step of its own: undo only leaves the frame's panel.
    e->undoManager()->undo();
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_EQ(e->image(), framed);
    // The switch to the frame's panel was the single step on the stack, and it has just been
    // undone.
    EXPECT_FALSE(e->undoManager()->canUndo());

    const ImagePtr effectUnframed = solid(8, 6, 60);
    const ImagePtr effectFramed = solid(8, 6, 70);
    // A render over a frame delivers both pictures together. The framed one is installed and the
    // unframed one replaces the picture set aside; if they were not updated together, hiding the
    // frame would lose the effect.
    applyEffect(&sepia, effectFramed, effectUnframed);
    EXPECT_EQ(e->image(), effectFramed);
    EXPECT_EQ(e->savedImageWithoutFrame(), effectUnframed);

    // One undo must take back both pictures and leave the frame in force, since the frame was
    // applied before the effect.
    e->undoManager()->undo();
    EXPECT_EQ(e->image(), framed);
    EXPECT_EQ(e->savedImageWithoutFrame(), plain);
    EXPECT_EQ(e->currentFrameEffect(), &frame);
}

TEST_F(ApplyTest, HideThenShowFrameRestoresTheFramedPicture)
{
    const ImagePtr plain = e->image();
    const ImagePtr framed = solid(8, 6, 10);
    applyEffect(&frame, framed);
    // Moves the slider away from the applied value without applying. Showing the frame again must
    // use the value it was applied with, so 0.25 must not turn up in the check of frameParametr()
    // below.
    frame.param_1()->setValue(0.25);
    e->setTool(QuillmereTool::EffectsStrip);
    nextTurn();
    // The frame was applied at 0.5, its default.
    e->frameButtonClick();
    nextTurn();
    EXPECT_EQ(e->image(), plain);
    EXPECT_EQ(e->currentFrameEffect(), nullptr);
    // Hiding moves the frame from the current to the saved effect. The button stays enabled but
    // unchecked, because there is a frame to bring back.
    EXPECT_EQ(e->savedFrameEffect(), &frame);
    EXPECT_EQ(e->undoManager()->undoActionName(), "Hide frame");
    EXPECT_TRUE(e->frameButton()->isEnabled());
    EXPECT_FALSE(e->frameButton()->isChecked());

    const ImagePtr reframed = solid(8, 6, 11);
    // The recording link hands this picture back when asked for a framed picture, so showing a
    // frame needs no finish call from the test.
    render.framedResult = reframed;
    e->frameButtonClick();
    nextTurn();
    ASSERT_EQ(render.framedInputs.size(), 1u);
    // The frame is drawn on the plain picture. Starting from the framed one would lay a second
    // frame over the first.
    EXPECT_EQ(render.framedInputs[0], plain);
    EXPECT_EQ(e->image(), reframed);
    EXPECT_EQ(e->currentFrameEffect(), &frame);
    EXPECT_DOUBLE_EQ(e->frameParametr(), 0.5);
    // Later effects still start from the unframed picture.
    EXPECT_EQ(e->savedImageWithoutFrame(), plain);
    EXPECT_EQ(e->undoManager()->undoActionName(), "Show frame");

    // Undoing Show returns to the hidden state, not to the state before the frame: the frame is
    // again the saved one and none is current.
    e->undoManager()->undo();
    EXPECT_EQ(e->image(), plain);
    EXPECT_EQ(e->currentFrameEffect(), nullptr);
    EXPECT_EQ(e->savedFrameEffect(), &frame);
}

TEST_F(ApplyTest, ChoosingTheAppliedFrameUnchangedRendersNothing)
{
    applyEffect(&frame, solid(8, 6, 10));
    e->setTool(QuillmereTool::EffectsStrip);
    // Drops the request from applying the frame, so that an empty list afterwards speaks for the
    // second choice alone.
    render.requests.clear();
    // The frame is already current and its parameter still has the applied value of 0.5, so the
    // picture on the canvas is what a render would produce.
    e->selectPostProcess(&frame);
    EXPECT_TRUE(render.requests.empty());
    EXPECT_EQ(e->imageView()->image(), e->image());
    // With a frame chosen nothing is pending for a save.
    EXPECT_FALSE(e->needApplyCurrentPostProcessOrPreset());
}

// The preset takes the same path as a single effect, but it is requested, titled and finished as
// one object, however many steps it holds.
TEST_F(ApplyTest, PresetApplyIsOneUndoStepNamedAfterThePreset)
{
    auto preset = std::make_shared<CustomPreset>(QVariantList{QVariantMap{{"EffectName", "Sepia"}}}, "Warm");
    const ImagePtr before = e->image();
    e->selectPreset(preset);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
    ASSERT_EQ(render.requests.size(), 1u);
    EXPECT_EQ(render.requests[0].preset, preset);
    nextTurn();
    e->applyButtonDidClick();
    ASSERT_NE(e->progressViewController(), nullptr);
    EXPECT_EQ(e->progressViewController()->title(), "Applying Warm preset");
    const ImagePtr result = solid(8, 6, 90);
    e->postProcessesManagerFinishPreset(preset, result, nullptr, false);
    nextTurn();
    EXPECT_EQ(e->image(), result);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    // The undo name puts the word in front, "preset Warm", while the progress title above puts it
    // behind, "Applying Warm preset".
    EXPECT_EQ(e->undoManager()->undoActionName(), "preset Warm");
    e->undoManager()->undo();
    EXPECT_EQ(e->image(), before);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
}

TEST_F(ApplyTest, CancelPostsInOrderRendersThePreviewAgainAndInstallsNothing)
{
    QStringList posted;
    // Its value is of no interest. Its address identifies the registration, so that both observers
    // can be removed with one call.
    int observer = 0;
    for (NotificationName name : {kProcessingAreCanceled, kProcessingCancelingAreFinished})
        NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr,
                                                        [&posted](const Notification& n) { posted << n.name.toString(); });
    const ImagePtr before = e->image();
    e->selectPostProcess(&sepia);
    nextTurn();
    bool resumed = false;
    // True means that the chosen effect has to be rendered first and that the command waits for
    // it. The callback is the rest of that command, and a cancel must drop it instead of running
    // it.
    ASSERT_TRUE(e->renderPendingBeforeCommand([&resumed] { resumed = true; }));
    ASSERT_NE(e->progressViewController(), nullptr);
    // Cleared just before the click, so that the one request found afterwards is the preview
    // rendered because of the cancel.
    render.requests.clear();
    const int cancelsBefore = render.cancels;
    ASSERT_NE(e->progressViewController()->cancelButton(), nullptr);
    e->progressViewController()->cancelButton()->click();
    // The observers write to a local list by reference, so they have to be gone before that list
    // is.
    NotificationCenter::defaultCenter().removeObserver(&observer);

    EXPECT_EQ(posted, (QStringList{"processingAreCanceled", "processingCancelingAreFinished"}));
    EXPECT_GT(render.cancels, cancelsBefore);
    EXPECT_EQ(e->progressViewController(), nullptr);
    ASSERT_EQ(render.requests.size(), 1u);
    EXPECT_TRUE(render.requests[0].isPreview);
    // A full-size result still on its way changes nothing.
    e->postProcessesManagerFinishPostProcess(&sepia, solid(8, 6, 33), nullptr, false);
    nextTurn();
    EXPECT_EQ(e->image(), before);
    EXPECT_FALSE(resumed);
    // The waiting command is gone as well, so a later apply cannot set it off by surprise. The
    // effect panel stays open with the effect still chosen.
    EXPECT_FALSE(e->hasPendingCommand());
    EXPECT_EQ(e->tool(), QuillmereTool::EffectPanel);
}

// The lock on the editor depends on how many dialogs are up. If closing one of them released it
// outright, the editor would take input beneath the dialog still showing.
TEST_F(ApplyTest, NestedDialogsUnlockTheEditorOnlyWhenTheLastGoes)
{
    // The count covers all dialogs of the process, so the test compares with the number it found
    // instead of with zero.
    const int shownBefore = LVDialog::shownDialogCount();
    LVDialog outer(1);
    LVDialog inner(3);
    outer.showInView(e->contentView());
    inner.showInView(e->contentView(), "Sure?");
    EXPECT_EQ(LVDialog::shownDialogCount(), shownBefore + 2);
    EXPECT_TRUE(e->isDisabledInteraction());

    inner.hideDialog();
    // hideDialog() lets the dialog fade, and it counts as shown until that is over, hence the wait
    // before the lock is checked.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !inner.isShown(); }));
    EXPECT_TRUE(e->isDisabledInteraction());

    outer.hideDialog();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !outer.isShown(); }));
    EXPECT_EQ(LVDialog::shownDialogCount(), shownBefore);
    EXPECT_FALSE(e->isDisabledInteraction());
}

TEST_F(ApplyTest, AutohideApplyStartsLaterAndKeepsTheStripDown)
{
    UserDefaults::standard().setObject(true, "k_Autohide_Bottom_Pannel");
    e->selectPostProcess(&sepia);
    nextTurn();
    // Removes the preview request made by the choice, so that the empty list after the click shows
    // that the full-size render has not yet been asked for.
    render.requests.clear();
    e->applyButtonDidClick();
    EXPECT_TRUE(render.requests.empty());
    EXPECT_FALSE(e->isEffectsToolbarShown());
    // The strip goes down at once and the render request follows later, so the test has to let
    // events run until it appears.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !render.requests.empty(); }, 3000));
    EXPECT_FALSE(render.requests[0].isPreview);
    e->postProcessesManagerFinishPostProcess(&sepia, solid(8, 6, 20), nullptr, false);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    // Going back to EffectsStrip would normally show the strip. With the setting on it stays down,
    // even though the tool has changed.
    EXPECT_FALSE(e->isEffectsToolbarShown());
}

TEST_F(ApplyTest, ApplyWithNothingChosenWarnsAndRendersNothing)
{
    // Called directly instead of through the apply button. The call returns with the warning still
    // open, so the box can be looked up by its object name among the window's children.
    e->generateImageForSelectedPostProcessOrPreset();
    EXPECT_TRUE(render.requests.empty());
    EXPECT_EQ(e->progressViewController(), nullptr);
    EXPECT_NE(e->window()->findChild<QMessageBox*>("noFilterAlert"), nullptr);
}

// Uses neither the fixture nor the recording link, so previews and results arrive in their own
// time and each stage waits for a visible change instead of delivering it.
TEST(ApplyWithTheRenderService, AnEffectFromTheCatalogueIsPreviewedAndApplied)
{
    QTemporaryDir dir;
    const QString path = PictureFixtures::writePicture(dir, "start.png", 16, 12, QColor(200, 120, 40));
    LVDocumentController& dc = LVDocumentController::sharedDocumentController();
    ASSERT_NE(dc.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true), nullptr);
    QuillmereViewController* e = LVDocumentController::currentDocumentController();
    ASSERT_TRUE(EditorSession::waitForOpen(e));
    const std::vector<PostProcess*> effects = PostProcessesManager::sharedPostProcessesManager()->nonFrameProcesses();
    ASSERT_FALSE(effects.empty());
    PostProcess* effect = effects.front();
    const ImagePtr before = e->image();

    e->selectPostProcess(effect);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return e->imageView()->previewImage() != nullptr; }));
    e->applyButtonDidClick();
    // Waits for both signs of the end: a new picture installed and the progress controller gone.
    // Either one alone could be seen while the apply is still finishing.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return e->image() != before && !e->progressViewController(); }));
    EXPECT_EQ(e->image()->pixelWidth(), 16);
    EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    EXPECT_EQ(e->undoManager()->undoActionName(), effect->get_name());
    // There is no fixture to clean up here, so the document and the entry it left among the recent
    // ones are removed by hand. Draining events lets deferred work run before the next test.
    dc.closeAllDocuments();
    dc.clearRecentDocuments();
    TestSupport::drainEvents();
}

// Runs the same case for both ways of opening, by file and by picture data. The second round
// starts from the picture that the first one opened.
TEST_F(ApplyTest, OpeningAPictureWhileApplyRunsEndsTheApplyAsCancelled)
{
    QStringList posted;
    int observer = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kProcessingAreCanceled, nullptr,
                                                    [&posted](const Notification& n) { posted << n.name.toString(); });
    const QString other = PictureFixtures::writePicture(dir, "other.png", 5, 9, Qt::green);
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "a file" : "picture data");
        // Each round must see exactly one cancel notification, so the list starts empty again.
        posted.clear();
        e->selectPostProcess(&sepia);
        nextTurn();
        e->applyButtonDidClick();
        ASSERT_NE(e->progressDialog(), nullptr);
        if (fromFile) e->openImageURL(QUrl::fromLocalFile(other));
        else e->openNewImage(solid(7, 3, 90), "Untitled");
        nextTurn();
        ASSERT_TRUE(EditorSession::waitForOpen(e));
        EXPECT_EQ(e->progressViewController(), nullptr);
        EXPECT_EQ(e->progressDialog(), nullptr);
        EXPECT_EQ(posted, QStringList{"processingAreCanceled"});
        // The cancelled render's late result leaves the new picture alone.
        const ImagePtr opened = e->image();
        // The widths tell the pictures apart: 5 for the file, 7 for the picture data and 8 for the
        // late result that must not be installed.
        EXPECT_EQ(opened->pixelWidth(), fromFile ? 5 : 7);
        e->postProcessesManagerFinishPostProcess(&sepia, solid(8, 6, 33), nullptr, false);
        nextTurn();
        EXPECT_EQ(e->image(), opened);
        EXPECT_EQ(e->tool(), QuillmereTool::EffectsStrip);
    }
    NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(ApplyTest, ANewPictureForgetsTheFrameSetAside)
{
    applyEffect(&frame, solid(8, 6, 10));
    e->setTool(QuillmereTool::EffectsStrip);
    nextTurn();
    e->frameButtonClick(); // Hide frame: the frame is set aside
    nextTurn();
    ASSERT_EQ(e->savedFrameEffect(), &frame);
    ASSERT_TRUE(e->frameButton()->isEnabled());
    e->openImageURL(QUrl::fromLocalFile(PictureFixtures::writePicture(dir, "next.png", 4, 4, Qt::blue)));
    ASSERT_TRUE(EditorSession::waitForOpen(e));
    EXPECT_EQ(e->savedFrameEffect(), nullptr);
    EXPECT_EQ(e->currentFrameEffect(), nullptr);
    EXPECT_FALSE(e->frameButton()->isEnabled());
    // Called past the disabled button, the click has nothing to hide or show. The picture stays 4
    // wide and no framed render is requested.
    e->frameButtonClick();
    EXPECT_EQ(e->image()->pixelWidth(), 4);
    EXPECT_TRUE(render.framedInputs.empty());
}

TEST_F(ApplyTest, HidingTheMaskRendersThePreviewAgainAndATunedFrameKeepsTheEffectsValues)
{
    e->selectPostProcess(&sepia);
    nextTurn();
    const size_t before = render.requests.size();
    // The observers have run by the time this call returns, so the new request can be checked on
    // the next line without waiting.
    NotificationCenter::defaultCenter().postNotification(kPostProcessesManagerHideMaskDidChange);
    ASSERT_EQ(render.requests.size(), before + 1);
    EXPECT_EQ(render.requests.back().effect, &sepia);
    EXPECT_TRUE(render.requests.back().isPreview);

    // Moving a frame's slider commits a new framed picture; the effects keep their values.
    e->setTool(QuillmereTool::EffectsStrip);
    nextTurn();
    PostProcessParameter* p = nullptr;
    // Looks for the first effect whose first parameter can be moved off its default by setting the
    // minimum. Effects without such a parameter are passed over, and `!p` keeps the first match
    // while the loop runs on.
    for (PostProcess* effect : PostProcessesManager::sharedPostProcessesManager()->nonFrameProcesses())
        if (PostProcessParameter* q = effect->param_1(); q && q->min_value() != q->default_value() && !p) p = q;
    ASSERT_NE(p, nullptr);
    p->setValue(p->min_value());
    const double tuned = p->value();
    ASSERT_NE(tuned, p->default_value());
    applyEffect(&frame, solid(8, 6, 10));
    EXPECT_DOUBLE_EQ(p->value(), tuned);
    // The catalogue's effects are shared by the whole process, so the changed value is put back
    // for the tests that follow.
    p->setValue(p->default_value());
}

TEST_F(ApplyTest, AReducedFramePreviewShowsUntilTheFullSizeFrameBecomesThePicture)
{
    const ImagePtr plain = e->image();
    e->selectPostProcess(&frame);
    ASSERT_EQ(render.requests.size(), 1u);
    EXPECT_TRUE(render.requests[0].isPreview);
    const ImagePtr reduced = solid(5, 4, 10);
    // The reduced frame goes in as the canvas's main image, not as its preview image. The
    // document's own picture is untouched, so the two differ until the full-size frame arrives.
    e->postProcessesManagerShowFramePreview(nullptr, &frame, reduced);
    EXPECT_EQ(e->imageView()->image(), reduced);
    EXPECT_EQ(e->image(), plain);
    // Not yet the picture: a save would render the frame first.
    EXPECT_TRUE(e->needApplyCurrentPostProcessOrPreset());

    const ImagePtr framed = solid(10, 8, 10);
    // The flag still says preview, yet for a frame the full-size result of a preview run becomes
    // the document's picture. An effect's preview, by contrast, stays on the canvas.
    e->postProcessesManagerFinishPostProcess(&frame, framed, nullptr, true);
    nextTurn();
    EXPECT_EQ(e->image(), framed);
    EXPECT_EQ(e->imageView()->image(), framed);
    EXPECT_EQ(e->currentFrameEffect(), &frame);
    EXPECT_FALSE(e->needApplyCurrentPostProcessOrPreset());

    // Another effect chosen before the full-size frame arrives: the canvas shows the picture under
    // the effect's preview again, and leaving the panel does too.
    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave);
        // Applied at 0.5 and now set to 0.9, the frame counts as changed. Unchanged, choosing it
        // again would render nothing and there would be no reduced picture to replace.
        frame.param_1()->setValue(0.9);
        e->selectPostProcess(&frame);
        e->postProcessesManagerShowFramePreview(nullptr, &frame, reduced);
        ASSERT_EQ(e->imageView()->image(), reduced);
        if (leave) e->setTool(QuillmereTool::EffectsStrip);
        else e->selectPostProcess(&sepia);
        EXPECT_EQ(e->imageView()->image(), framed);
        EXPECT_EQ(e->image(), framed);
        nextTurn();
    }
}
