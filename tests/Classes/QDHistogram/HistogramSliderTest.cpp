// The levels slider's knob rules and the histogram display of the Adjust panel.
#include "QDHistogram/HistogramSlider.h"
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct Recorder : VRSUISliderDelegate {
    std::vector<std::pair<char, uint64_t>> calls;
    void vrsuisliderValueDidChangedForButtonWithIndex(VRSUISlider*, uint64_t i) override { calls.push_back({'d', i}); }
    void vrsuisliderDragDidEndForButtonWithIndex(VRSUISlider*, uint64_t i) override { calls.push_back({'e', i}); }
    void vrsUISliderValueIsChangingForButtonAtIndex(VRSUISlider*, uint64_t i) override { calls.push_back({'c', i}); }
};
} // namespace

TEST(HistogramSliderTest, DisplaysOnlyAndReadsNoKnobThatDoesNotExist)
{
    HistogramSlider slider(QRect(20, 445, 300, 130));
    Recorder rec;
    slider.setDelegate(&rec);
    ASSERT_NE(slider.histogram_view(), nullptr);
    EXPECT_EQ(slider.histogram_view()->geometry(), QRect(25, 4, 276, 122));
    EXPECT_EQ(slider.numberOfButtons(), 0);
    EXPECT_TRUE(slider.isInitialized());
    // The one extra entry (range minimum − 1) reads as knob 0; a second knob is never read.
    EXPECT_FLOAT_EQ(slider.valueForButtonWithIndex(0), -0.85f);
    EXPECT_EQ(slider.valueForButtonWithIndex(1), 0.0f);

    slider.resize(300, 130);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(30, 60));
    QTest::mouseMove(&slider, QPoint(200, 60));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(200, 60));
    slider.setValueForButtonWithIndex(100, 0, false);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_FLOAT_EQ(slider.valueForButtonWithIndex(0), -0.85f);
}

TEST(HistogramSliderTest, KnobsKeepTheirDistances)
{
    VRSUISlider slider(QRect(0, 0, 320, 40), 2, QSize(10, 20), 0, 255, 8, 292);
    QLabel third(&slider);
    slider.setThirdSlider(&third);
    Recorder rec;
    slider.setDelegate(&rec);
    slider.setValueForButtonWithIndex(294, 1, false);
    slider.setValueForButtonWithIndex(5, 0, false);
    struct Case {
        uint64_t knob;
        double asked, expected;
    } cases[] = {
        {1, 400, 294}, // white point at most 294
        {0, 290, 254}, // black point at most 254 ...
        {1, 10, 294},  // ... and the white point stays 40 right of it
        {0, 2, 5},     // black point at least 5
        {1, 10, 45},   // white point 40 right of the black point
        {0, 30, 5},    // ... which may not close the gap
        {2, 200, 35},  // gamma at most 10 left of the white point ...
        {2, 0, 35},    // ... and at least 30 right of the black point
    };
    for (const Case& c : cases) {
        slider.setValueForButtonWithIndex(c.asked, c.knob, false);
        EXPECT_NEAR(slider.valueForButtonWithIndex(c.knob) / 0.85, c.expected, 1e-3) << c.knob << " " << c.asked;
    }
    EXPECT_EQ(third.x(), 35);
    // The gamma knob moves silently; the others report each move.
    EXPECT_EQ(std::count_if(rec.calls.begin(), rec.calls.end(), [](auto& p) { return p.second == 2; }), 0);

    // A drag of the black point reports its commit once, at mouse-up.
    rec.calls.clear();
    slider.setValueForButtonWithIndex(200, 1, false);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(7, 5));
    QTest::mouseMove(&slider, QPoint(300, 5));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_NEAR(slider.valueForButtonWithIndex(0) / 0.85, 160, 1e-3);
    EXPECT_EQ(rec.calls.back(), std::make_pair('d', uint64_t(0)));
}

TEST(HistogramViewTest, ScaleLeavesBinZeroOutAndABlackPictureLiesOnTheBaseline)
{
    HistogramView view(QRect(0, 0, 256, 100));
    HistogramView::Counts red(256, 0), green(256, 0), blue(256, 0);
    red[0] = 1000;
    red[10] = 40;
    blue[200] = 80;
    view.setRedHistogram(red);
    view.setGreenHistogram(green);
    view.setBlueHistogram(blue);
    view.setHistogram(HistogramView::Counts(256, 1));
    EXPECT_EQ(view.scale(), 80u);
    EXPECT_DOUBLE_EQ(HistogramView::curveHeight(40, view.scale(), 100), 50);

    // Only bin 0 holds anything: the scale is 0 and nothing rises above the baseline.
    HistogramView::Counts black(256, 0);
    black[0] = 5000;
    view.setRedHistogram(black);
    view.setGreenHistogram(black);
    view.setBlueHistogram(black);
    view.setHistogram(black);
    EXPECT_EQ(view.scale(), 0u);
    EXPECT_EQ(HistogramView::curveHeight(5000, 0, 100), 0);
    QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    view.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < shot.width(); ++x) ASSERT_EQ(qAlpha(shot.pixel(x, y)), 0) << x << "," << y;

    view.setOverlayForLeftPosition(0, 400);
    EXPECT_EQ(view.overlayPositionLeft(), 5);
    EXPECT_EQ(view.overlayPositionRight(), 294);
}
