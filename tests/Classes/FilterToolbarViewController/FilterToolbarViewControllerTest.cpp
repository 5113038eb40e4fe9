/*
 * Drives the effect panel with simulated clicks, a drag and direct calls, then checks its layout,
 * the values it writes and what it reports. A test loads parameters with fill(), acts on a button
 * or slider, and reads widget state or the names a Recorder collected. The parameters stay on the
 * test's stack and are declared before the panel that points at them, so they outlive it. The mask
 * test also changes the shared manager, whose state carries over between tests.
 */
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Additional/NotificationNames.h"
#include "FilterToolbarViewController/FilterToolbarViewController.h"
#include "Foundation/NotificationCenter.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcessParameter.h"
#include "QDSlider/QDSlider.h"
#include "support/TestSupport.h"
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Keeps the callbacks in order, so a test can compare the whole sequence and catch a missing or
// repeated call. watched is optional; seenValue starts at -1, outside the 0 to 1 range of the
// parameter watched here, so an unset value can't pass for a real one.
struct Recorder : FilterToolbarViewControllerDelegate {
    std::vector<std::string> calls;
    double seenValue = -1;
    PostProcessParameter* watched = nullptr;
    void applyButtonDidClick(FilterToolbarViewController*) override { calls.push_back("apply"); }
    void slidersDidChange(FilterToolbarViewController*) override
    {
        calls.push_back("sliders");
        // Read during the call, so it shows what the parameter held when the delegate heard.
        if (watched) seenValue = watched->value();
    }
    void smallSizeClick(FilterToolbarViewController*) override { calls.push_back("small"); }
    void cancelButtonDidClick(FilterToolbarViewController*) override { calls.push_back("cancel"); }
    void drawButtonDidClick(FilterToolbarViewController*) override { calls.push_back("draw"); }
    void hideMaskButtonDidClick(FilterToolbarViewController*) override { calls.push_back("hideMask"); }
    void frameButtonClick(FilterToolbarViewController*) override { calls.push_back("frame"); }
};

using Panel = FilterToolbarViewController;

// Parameters, frame mode and title go in before the two calls that refresh the sliders. The tests
// read heights and visibility straight afterwards, so no animation is asked for.
void fill(Panel& panel, PostProcessParameter* p1, PostProcessParameter* p2, bool frame)
{
    panel.setParam1(p1);
    panel.setParam2(p2);
    panel.setFrameEffect(frame);
    panel.setTitle("Effect");
    panel.updateSlidersParams();
    panel.validateSlidersAnimated(false);
}

// isHidden() reports whether the widget itself was hidden, even when its parent isn't on screen; a
// widget faded to alpha 0 counts as not shown too.
bool shown(QWidget* w) { return !w->isHidden() && Panel::alphaOf(w) > 0; }

} // namespace

TEST(EffectPanel, LayoutFollowsTheSelection)
{
    PostProcessParameter a("Amount", 0, 1, 0.5), b("Radius", 0, 10, 2), width("Width", 50, 200, 60);
    Panel panel;
    panel.show();
    struct Case {
        const char* label;
        PostProcessParameter *p1, *p2;
        bool frame;
        int height;
        bool first, second, apply, cancel, draw;
    };
    // One panel goes through the cases in turn, so a row also tests the change from the row before
    // it. The last repeats the second to show that a frame leaves nothing behind.
    for (const Case& c : {Case{"two", &a, &b, false, 225, true, true, true, true, true},
                          Case{"one", &a, nullptr, false, 190, true, false, true, true, true},
                          Case{"preset", nullptr, nullptr, false, 130, false, false, true, true, false},
                          Case{"frame", &width, nullptr, true, 125, true, false, false, false, false},
                          Case{"back to an effect", &a, nullptr, false, 190, true, false, true, true, true}}) {
        fill(panel, c.p1, c.p2, c.frame);
        EXPECT_EQ(panel.height(), c.height) << c.label;
        EXPECT_EQ(shown(panel.firstSlider()), c.first) << c.label;
        EXPECT_EQ(shown(panel.secondSlider()), c.second) << c.label;
        EXPECT_EQ(shown(panel.applyButton()), c.apply) << c.label;
        EXPECT_EQ(shown(panel.cancelButton()), c.cancel) << c.label;
        EXPECT_EQ(shown(panel.drawButton()), c.draw) << c.label;
        EXPECT_FALSE(shown(panel.hideMaskButton())) << "no mask: " << c.label;
    }
    fill(panel, &width, nullptr, true);
    EXPECT_TRUE(panel.firstSlider()->isShowRealValue());
    EXPECT_EQ(panel.firstSlider()->valueLabel()->valueTextField()->text(), "60") << "a frame's width in its own units";
    EXPECT_EQ(panel.firstSliderTitle()->text(), "Width");
}

TEST(EffectPanel, SlidersWriteTheParameterBeforeTheDelegateHears)
{
    PostProcessParameter a("Amount", 0, 1, 0.5);
    Panel panel;
    Recorder r;
    r.watched = &a;
    panel.setDelegate(&r);
    fill(panel, &a, nullptr, false);
    panel.show();
    TestSupport::drainEvents();
    QDSlider* s = panel.firstSlider();
    QTest::mousePress(s, Qt::LeftButton, {}, s->knobFrame().center());
    // A move event has NoButton as its own button and lists the held one in the button state.
    // sendEvent() delivers it before returning, so the checks can follow at once.
    QMouseEvent drag(QEvent::MouseMove, QPoint(s->barFrame().right(), 10), s->mapToGlobal(QPoint(s->barFrame().right(), 10)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(s, &drag);
    EXPECT_DOUBLE_EQ(a.value(), 1.0);
    EXPECT_DOUBLE_EQ(r.seenValue, 1.0);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->barFrame().right(), 10));
    // One gesture of press, move and release gives two calls in all.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"sliders", "sliders"}));
}

TEST(EffectPanel, ApplyAndCancelAnswerOnce)
{
    PostProcessParameter a("Amount", 0, 1, 0.5);
    Panel panel;
    Recorder r;
    panel.setDelegate(&r);
    fill(panel, &a, nullptr, false);
    panel.show();
    // After the first Apply, clicks on both buttons are ignored until
    // setEnabledStateForButtons(true), so three clicks leave one call.
    QTest::mouseClick(panel.applyButton(), Qt::LeftButton);
    QTest::mouseClick(panel.applyButton(), Qt::LeftButton);
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(r.calls, std::vector<std::string>{"apply"});
    panel.setEnabledStateForButtons(true);
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"apply", "cancel"}));
}

TEST(EffectPanel, CollapseAndExpand)
{
    PostProcessParameter a("Amount", 0, 1, 0.5), b("Radius", 0, 10, 2);
    Panel panel;
    Recorder r;
    panel.setDelegate(&r);
    fill(panel, &a, &b, false);
    panel.show();
    std::vector<bool> posted;
    // The address of posted serves as the observer's key. The lambda holds posted by reference, so
    // the observer must be removed before the vector goes out of scope.
    NotificationCenter::defaultCenter().addObserver(&posted, kEffectsSidebarStateWasChanged, nullptr,
                                                    [&](const Notification& n) { posted.push_back(n.object.toBool()); });
    QTest::mouseClick(panel.smallSizeButton(), Qt::LeftButton);
    EXPECT_TRUE(panel.smallSize());
    EXPECT_EQ(panel.smallSizeButton()->rotation(), 180);
    for (QWidget* w : {static_cast<QWidget*>(panel.firstSlider()), static_cast<QWidget*>(panel.secondSlider()),
                       static_cast<QWidget*>(panel.drawButton()), static_cast<QWidget*>(panel.cancelButton())})
        EXPECT_FALSE(shown(w));
    // The same state again changes nothing.
    panel.smallSizeClick(true);
    QTest::mouseClick(panel.smallSizeButton(), Qt::LeftButton);
    EXPECT_FALSE(panel.smallSize());
    EXPECT_TRUE(shown(panel.firstSlider()));
    EXPECT_EQ(panel.smallSizeButton()->rotation(), 0);
    // Two entries for three requests: the repeated smallSizeClick(true) neither posted nor called
    // the delegate.
    EXPECT_EQ(posted, (std::vector<bool>{true, false}));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"small", "small"}));
    NotificationCenter::defaultCenter().removeObserver(&posted);
}

TEST(EffectPanel, HideMaskFollowsTheManager)
{
    PostProcessesManager* m = PostProcessesManager::sharedPostProcessesManager();
    PostProcessParameter a("Amount", 0, 1, 0.5);
    Panel panel;
    fill(panel, &a, nullptr, false);
    // The button follows the manager with no call on the panel. Ending on false leaves the shared
    // flag unset for later tests.
    m->setHideMask(true);
    EXPECT_TRUE(panel.hideMaskButton()->isChecked());
    m->setHideMask(false);
    EXPECT_FALSE(panel.hideMaskButton()->isChecked());
    EXPECT_FALSE(panel.hideMaskButton()->isEnabled()) << "no mask to hide";
}
