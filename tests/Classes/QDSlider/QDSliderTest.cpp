/*
 * Drives a slider with simulated mouse input, typed keys and directly committed numbers, and
 * checks the stored value together with the box text and the number of actions sent. The fixture
 * puts the slider in a shown window and counts its actions, and configure() then sets the range,
 * the value and the default before it refreshes the knob. Mouse positions come from the slider's
 * own frames, so the knob's frame has to be read again after the value has moved. Numbers entered
 * in the box are in shown units, which the slider converts back to its own range.
 */
#include "QDSlider/QDSlider.h"
#include "support/SliderTyping.h"
#include "support/TestSupport.h"
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The action callback captures this, so a Fixture has to stay where it was built: a copy would
// leave the slider counting into the old object. The window is the slider's parent and deletes it.
struct Fixture {
    QWidget window;
    QDSlider* slider;
    int actions = 0;
    // A boxWidth of 0 builds a slider without a value label, and box() must not be called on such
    // a fixture because it dereferences that label.
    explicit Fixture(double boxWidth = 40)
    {
        window.resize(400, 60);
        slider = new QDSlider(&window);
        slider->setValueTextFieldWidthNumber(boxWidth);
        slider->setGeometry(10, 10, 260, 20);
        slider->validateSlider();
        slider->setAction([this](QDSlider*) { ++actions; });
        window.show();
        TestSupport::drainEvents();
    }
    void configure(double min, double max, double value, double def = QDSlider::kNoDefault)
    {
        slider->setMinValue(min);
        slider->setMaxValue(max);
        slider->setDoubleValue(value);
        slider->setDefaultValue(def);
        // The knob is placed without animation, so its frame can be used for mouse positions as
        // soon as configure() returns.
        slider->validateKnobPositionAnimated(false);
    }
    QString box() const { return slider->valueLabel()->valueTextField()->text(); }
};

} // namespace

TEST(QDSlider, FreshSliderAndLayout)
{
    Fixture f;
    EXPECT_DOUBLE_EQ(f.slider->doubleValue(), 0.5);
    EXPECT_DOUBLE_EQ(f.slider->minValue(), 0.0);
    EXPECT_DOUBLE_EQ(f.slider->maxValue(), 1.0);
    // The box shows a signed percentage measured from the middle of the range, so 0.5 between 0
    // and 1 reads "0", not "50".
    EXPECT_EQ(f.box(), "0");
    // Bar, minus, value box, plus from left to right.
    EXPECT_EQ(f.slider->barFrame(), QRect(0, 0, 260 - 40 - 40, 20));
    // The widths add up to the slider's 260: bar 180, minus 20, box 40, plus 20.
    EXPECT_EQ(f.slider->decreaseButtonFrame(), QRect(260 - 40 - 40, 0, 20, 20));
    EXPECT_EQ(f.slider->valueLabel()->geometry(), QRect(260 - 40 - 20, 0, 40, 20));
    EXPECT_EQ(f.slider->increaseButtonFrame(), QRect(240, 0, 20, 20));

    Fixture bare(0);
    EXPECT_EQ(bare.slider->valueLabel(), nullptr);
    // QRect::right() is x + width - 1, hence the + 1 when checking that the two buttons touch once
    // the box is gone.
    EXPECT_EQ(bare.slider->decreaseButtonFrame().right() + 1, bare.slider->increaseButtonFrame().left());
}

TEST(QDSlider, LabelsAndTypedValues)
{
    // A row is read in both directions: value must appear as shown, then typed is committed and
    // must give typedValue.
    struct Case {
        const char* label;
        double min, max;
        uint64_t range;
        bool real, signedPercent;
        double value;
        const char* shown;
        double typed, typedValue;
    };
    // Signed rows count from the middle: in 0.5 to 1.5, typing 25 gives 1.0 + 25/100 = 1.25. A
    // range of 360 turns 0.25 in -0.5 to 0.5 into 90. The plain row counts from the minimum: 0.01
    // + 0.5 * 0.99 = 0.505. In the last row real values win over the signed flag, 60.4 is shown as
    // "60", and 5 is raised to the minimum of 10.
    const std::vector<Case> cases = {
        {"signed middle", 0.5, 1.5, 100, false, true, 1.0, "0", 25, 1.25},
        {"signed top", 0.5, 1.5, 100, false, true, 1.5, "50", -50, 0.5},
        {"signed bottom", 0.5, 1.5, 100, false, true, 0.5, "-50", 0, 1.0},
        {"hue quarter", -0.5, 0.5, 360, false, true, 0.25, "90", 90, 0.25},
        {"hue bottom shows", -0.5, 0.5, 360, false, true, -0.5, "-180", -180, -0.5},
        {"plain percent", 0.01, 1, 100, false, false, 1.0, "100", 50, 0.505},
        {"real value", 10, 200, 100, true, true, 60.4, "60", 5, 10},
    };
    for (const Case& c : cases) {
        // A new slider for each row keeps the action count at exactly one per commit.
        Fixture f;
        f.slider->setShowRealValue(c.real);
        f.slider->setShowNegativeValue(c.signedPercent);
        f.slider->setMaxValueRange(c.range);
        f.configure(c.min, c.max, c.value);
        EXPECT_EQ(f.box(), c.shown) << c.label;
        f.slider->textFieldValueChangingWasFinished(c.typed);
        EXPECT_NEAR(f.slider->doubleValue(), c.typedValue, 1e-9) << c.label;
        EXPECT_EQ(f.actions, 1) << c.label;
    }
    Fixture real;
    real.slider->setShowRealValue(true);
    real.configure(10, 200, 60);
    const QVariantMap bounds = real.slider->valueLabel()->getParamsDictionaryForSlider();
    EXPECT_FLOAT_EQ(bounds.value("kMinValue").toFloat(), 10.0f);
    EXPECT_FLOAT_EQ(bounds.value("kMaxValue").toFloat(), 200.0f);
    // A committed value beyond the range is clamped, and the box says so.
    real.slider->textFieldValueChangingWasFinished(999);
    EXPECT_DOUBLE_EQ(real.slider->doubleValue(), 200.0);
    EXPECT_EQ(real.box(), "200");
}

TEST(QDSlider, HoldingPlusRepeatsAndSendsOneActionAtRelease)
{
    Fixture f;
    f.configure(0, 1, 0);
    const QPoint plus = f.slider->increaseButtonFrame().center();
    QTest::mousePress(f.slider, Qt::LeftButton, {}, plus);
    EXPECT_NEAR(f.slider->doubleValue(), 1.0 / 30, 1e-9) << "first step at once";
    EXPECT_TRUE(f.slider->isChangingContinue());
    // 2.5/30 lies between two and three times the first step, so passing it needs at least one
    // repeat and rounding cannot decide the result.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return f.slider->doubleValue() > 2.5 / 30; }, 3000));
    EXPECT_EQ(f.actions, 0);
    // Leaving the button pauses the repeat; coming back resumes it.
    QTest::mouseMove(f.slider, QPoint(plus.x(), 200));
    const double paused = f.slider->doubleValue();
    QTest::qWait(300);
    EXPECT_DOUBLE_EQ(f.slider->doubleValue(), paused);
    // Built by hand to state that the left button is still held. It is delivered synchronously, so
    // the larger value expected next has to come from the move itself, not from a later timer
    // tick.
    QMouseEvent back(QEvent::MouseMove, plus, f.slider->mapToGlobal(plus), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(f.slider, &back);
    EXPECT_GT(f.slider->doubleValue(), paused);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, plus);
    EXPECT_EQ(f.actions, 1);
    const double released = f.slider->doubleValue();
    // Waits to show that no repeat is still running after the release.
    QTest::qWait(250);
    EXPECT_DOUBLE_EQ(f.slider->doubleValue(), released);
}

TEST(QDSlider, BarClicksDragsAndTheDefault)
{
    Fixture f;
    f.configure(0, 1, 0, 0.25);
    const QRect bar = f.slider->barFrame();
    const int kw = f.slider->height();
    // A click on the bar moves the knob under the pointer; the action comes at release.
    const QPoint at(bar.x() + kw / 2 + (bar.width() - kw) * 3 / 4, 10);
    QTest::mouseMove(f.slider, at);
    QTest::mousePress(f.slider, Qt::LeftButton, {}, at);
    EXPECT_NEAR(f.slider->doubleValue(), 0.75, 0.01);
    EXPECT_EQ(f.actions, 0);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, at);
    EXPECT_EQ(f.actions, 1);
    // Dragging the knob sends an action at every move (continuous).
    const QPoint knob = f.slider->knobFrame().center();
    QTest::mousePress(f.slider, Qt::LeftButton, {}, knob);
    // x = 0 is left of the centre's lowest position, 10, so the value must stop at exactly 0.
    QMouseEvent drag(QEvent::MouseMove, QPoint(0, 10), f.slider->mapToGlobal(QPoint(0, 10)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(f.slider, &drag);
    EXPECT_DOUBLE_EQ(f.slider->doubleValue(), 0.0);
    // One action is left over from the click on the bar and one comes from this single move.
    EXPECT_EQ(f.actions, 2);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(0, 10));
    // A double-click on the knob restores the default; without one the value stays.
    const QPoint k = f.slider->knobFrame().center();
    QTest::mouseDClick(f.slider, Qt::LeftButton, {}, k);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, k);
    EXPECT_DOUBLE_EQ(f.slider->doubleValue(), 0.25);
    f.slider->setDefaultValue(QDSlider::kNoDefault);
    const QPoint k2 = f.slider->knobFrame().center();
    QTest::mouseDClick(f.slider, Qt::LeftButton, {}, k2);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, k2);
    // The tolerance is about three points of knob travel, since this double-click also presses on
    // the knob.
    EXPECT_NEAR(f.slider->doubleValue(), 0.25, 0.02);
}

TEST(QDSlider, TypedValueSticksOnTabAndReturn)
{
    struct Case {
        const char* label;
        Qt::Key key;
        const char* typed;
        double value;
        const char* shown;
    };
    // A signed percentage slider from 0 to 1: "40" is 0.9; beyond the range the value is clamped.
    const std::vector<Case> cases = {
        {"tab", Qt::Key_Tab, "40", 0.9, "40"},
        {"return", Qt::Key_Return, "-25", 0.25, "-25"},
        {"enter", Qt::Key_Enter, "7", 0.57, "7"},
        {"above the range", Qt::Key_Tab, "80", 1.0, "50"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The middle of 0 to 1 is 0.5, so "-25" gives 0.25 and "7" gives 0.57. "80" would be 1.3,
        // is clamped to 1.0 and is shown as "50".
        f.configure(0, 1, 0.5);
        ASSERT_TRUE(SliderTyping::type(f.slider, c.typed, c.key)) << c.label;
        EXPECT_NEAR(f.slider->doubleValue(), c.value, 1e-9) << c.label;
        EXPECT_EQ(f.box(), c.shown) << c.label;
        EXPECT_EQ(f.slider->valueLabel()->stringValue(), c.shown) << c.label;
        // Asks for at least one action, not an exact number, when the value is committed from the
        // keyboard.
        EXPECT_GE(f.actions, 1) << c.label;
    }
}
