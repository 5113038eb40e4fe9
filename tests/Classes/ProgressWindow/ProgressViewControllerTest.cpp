/*
 * Checks the progress panel and its bar: the text and fill shown for a value, what the delegate
 * hears on cancel and finish, and how the panel fills a dialog. The panel's view is not loaded
 * until view() is called, so the tests call it before clicking or reading controls. The bar is
 * also tested alone, by its computed fill width and by the pixels it draws.
 */
#include "Additional/Controls/LVView.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "ProgressWindow/LVProgressBar.h"
#include "ProgressWindow/ProgressViewController.h"
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Keeps the flag of each report in order, so tests check how many came as well as their values:
// true for a cancel, false for a finish.
struct Outcomes : ProgressViewControllerControllerDelegate {
    std::vector<bool> canceled;
    void modalViewControllerDidFinish(ProgressViewController*, bool isCanceled) override { canceled.push_back(isCanceled); }
};

TEST(ProgressViewController, FreshPanelShowsTitleAndZero)
{
    ProgressViewController c;
    c.setTitle("Applying Sepia");
    // The title was set before any label existed, so it has to be remembered until the view is
    // built.
    EXPECT_FALSE(c.isViewLoaded());
    QWidget* v = c.view();
    EXPECT_EQ(v->size(), QSize(ProgressViewController::kViewWidth, ProgressViewController::kViewHeight));
    EXPECT_EQ(c.titleTextField()->text(), "Applying Sepia");
    EXPECT_EQ(c.progressTextField()->text(), "0 %");
    EXPECT_EQ(c.progressIndicator()->doubleValue(), 0);
    EXPECT_EQ(c.progressIndicator()->fillWidth(), 0);
    c.setTitle(QString());
    EXPECT_EQ(c.titleTextField()->text(), "");
    c.updateProgress(42);
    EXPECT_EQ(c.progressTextField()->text(), "42 %");
    EXPECT_EQ(c.progressIndicator()->doubleValue(), 42);
}

TEST(ProgressViewController, CancelReportsOnceThenFinishStillReports)
{
    Outcomes out;
    ProgressViewController c;
    c.setDelegate(&out);
    c.view();
    QTest::mouseClick(c.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(out.canceled, std::vector<bool>{true});
    EXPECT_FALSE(c.cancelButton()->isEnabled());
    QTest::mouseClick(c.cancelButton(), Qt::LeftButton); // disabled: no second report
    EXPECT_EQ(out.canceled, std::vector<bool>{true});
    // Cancelling does not silence the later finish: the delegate gets a second report, with false.
    c.processFinish();
    EXPECT_EQ(out.canceled, (std::vector<bool>{true, false}));
}

TEST(ProgressViewController, FinishDisablesCancel)
{
    Outcomes out;
    ProgressViewController c;
    c.setDelegate(&out);
    c.view();
    c.processFinish();
    EXPECT_EQ(out.canceled, std::vector<bool>{false});
    EXPECT_FALSE(c.cancelButton()->isEnabled());
}

TEST(ProgressViewController, SitsInAStyleOneDialog)
{
    QWidget window;
    window.resize(800, 600);
    ProgressViewController c;
    c.setTitle("Saving");
    LVDialog d(1);
    // The dialog takes its size from the panel, which is why the centre view and the panel match
    // exactly below.
    d.setDialogSize(QSizeF(c.view()->size()));
    d.addSubview(c.view());
    d.showInView(&window);
    EXPECT_EQ(c.view()->parentWidget(), d.dialogCenterView());
    EXPECT_EQ(c.view()->geometry(), QRect(QPoint(0, 0), c.view()->size()));
    EXPECT_EQ(d.dialogCenterView()->size(), c.view()->size());
    d.hideDialogWithoutAnimation();
}

TEST(LVProgressBar, FillWidths)
{
    LVProgressBar bar;
    bar.resize(200, 14);
    EXPECT_EQ(bar.minValue(), 0);
    EXPECT_EQ(bar.maxValue(), 100);
    struct Case { double value; double fill; };
    // On 200 pixels each unit is 2 wide, but a value above 0 gets at least 23: 11 would give 22
    // and becomes 23, while 12 gives 24. Zero and below draw nothing, and 150 stops at the full
    // 200.
    const Case cases[] = {{0, 0}, {-5, 0}, {1, 23}, {11, 23}, {12, 24}, {50, 100}, {100, 200}, {150, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        bar.setDoubleValue(c.value);
        EXPECT_EQ(bar.doubleValue(), c.value); // stored as given, never clamped
        EXPECT_EQ(bar.fillWidth(), c.fill);
    }
    // The fill follows the position within the range: (100 - 50) / (150 - 50) is half, so 100 of
    // 200 pixels.
    bar.setMinValue(50);
    bar.setMaxValue(150);
    bar.setDoubleValue(100);
    EXPECT_EQ(bar.fillWidth(), 100);
}

TEST(LVProgressBar, DrawsTheFillOverTheTrack)
{
    LVProgressBar bar;
    bar.resize(200, 14);
    auto draw = [&] {
        QImage img(bar.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Without the window background flag, pixels the bar does not paint stay transparent, so
        // the alpha check below proves the track was drawn.
        bar.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    const QImage empty = draw();
    bar.setDoubleValue(50);
    const QImage half = draw();
    // Half of 200 pixels ends at 100, so x = 60 lies inside the fill and x = 160 beyond it.
    const QPoint inFill(60, 7), pastFill(160, 7);
    EXPECT_GT(qAlpha(empty.pixel(inFill)), 200); // the track is there
    EXPECT_NE(empty.pixel(inFill), half.pixel(inFill));
    EXPECT_EQ(empty.pixel(pastFill), half.pixel(pastFill));
    // The fill is the bright one.
    EXPECT_GT(qRed(half.pixel(inFill)), qRed(empty.pixel(inFill)) + 100);
}

} // namespace
