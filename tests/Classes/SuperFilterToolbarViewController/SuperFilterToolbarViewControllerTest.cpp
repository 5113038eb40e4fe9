// The Adjust panel: control codes, the sharpen / noise-reduction exclusion, defaults and the
// histogram tables.
#include "Additional/CustomDialog/LVDialogButton.h"
#include "PostProcess/PostProcessParameter.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "QDHistogram/HistogramSlider.h"
#include "QDSlider/QDSlider.h"
#include "SuperFilterToolbarViewController/SuperFilterToolbarViewController.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

namespace {
// Delegate that appends each reported control code and each compare-button state to a vector, so a
// test can check the order of the reports as well as their content.
class SuperToolbarRecorder : public SuperFilterToolbarViewControllerDelegate {
public:
    // Null until a test sets it, and imageForHistogram() passes it on as it is.
    ImagePtr picture;
    std::vector<int> codes;
    std::vector<bool> compare;
    ImagePtr imageForHistogram() override { return picture; }
    void applyButtonDidClick(SuperFilterToolbarViewController*) override {}
    // The callback carries no code, so activeSlider() has to be read while the report is being
    // made.
    void slidersDidChange(SuperFilterToolbarViewController* p) override { codes.push_back(int(p->activeSlider())); }
    void smallSizeClick(SuperFilterToolbarViewController*) override {}
    void cancelButtonDidClick(SuperFilterToolbarViewController*) override {}
    void drawButtonDidClick(SuperFilterToolbarViewController*) override {}
    void hideMaskButtonDidClick(SuperFilterToolbarViewController*) override {}
    void changeEnabledStateForCompareButton(bool on) override { compare.push_back(on); }
};

// Opaque picture of one colour; the bytes of a pixel run alpha, red, green, blue.
ImagePtr picture(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 1] = r;
        px[i + 2] = g;
        px[i + 3] = b;
    }
    return Image::fromPixels(std::move(px), w, h);
}

// The members are destroyed in reverse order, so the panel goes before the delegate and the filter
// whose parameters it was given. Keep it declared last.
class SuperFilterPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The delegate goes in first, so that the compare-button state sent during this set-up is
        // recorded. The first test needs at least one entry.
        panel.setDelegate(&rec);
        panel.setParams(filter.params());
        panel.validateSliders();
        panel.validateButtons();
    }
    // The index is a place in the filter's parameter list, not a control code: code 17 belongs to
    // index 18.
    PostProcessParameter* param(int i) { return filter.params()[size_t(i)]; }
    // A user's move of control `code` to the middle of its range.
    void move(int code)
    {
        QDSlider* s = panel.sliderForCode(code);
        // A fatal failure leaves only move(), not the test that called it; the streamed code tells
        // which turn of a loop went wrong.
        ASSERT_NE(s, nullptr) << code;
        s->textFieldValueChangingWasFinished(s->isShowNegativeValue() ? 20 : 70);
    }

    PP_SuperFilter filter;
    SuperToolbarRecorder rec;
    SuperFilterToolbarViewController panel;
};
} // namespace

TEST_F(SuperFilterPanelTest, OpensAtDefaultsWithItsButtonsOffAndNoLevelsDifference)
{
    EXPECT_FALSE(panel.applyButton()->isEnabled());
    EXPECT_FALSE(panel.cancelButton()->isEnabled());
    EXPECT_FALSE(panel.drawButton()->isEnabled());
    // Has to be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(rec.compare.empty());
    EXPECT_FALSE(rec.compare.back());
    // The knob-less levels display does not count as a change.
    EXPECT_FALSE(panel.filterParamsNotDefault());
    EXPECT_EQ(panel.histogramSlider()->numberOfButtons(), 0);
    EXPECT_EQ(panel.histogramSlider()->geometry().size(), QSize(300, 130));
}

// In this table the index is the code less one up to code 16, but 17, 18 and 19 go to 18, 16 and
// 17. The mapping therefore cannot be replaced by a subtraction.
TEST_F(SuperFilterPanelTest, EachSliderReportsItsCodeAndTheValueOfItsParameter)
{
    // Code → the parameter the controller writes.
    const std::pair<int, int> table[] = {{1, 0},   {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},
                                         {7, 6},   {8, 7},   {9, 8},   {10, 9},  {11, 10}, {14, 13},
                                         {15, 14}, {16, 15}, {17, 18}, {18, 16}, {19, 17}};
    for (auto [code, index] : table) {
        rec.codes.clear();
        move(code);
        // A slider's own report may come only on a later turn of the event loop, as it does for
        // code 18 after a sharpen move.
        TestSupport::drainEvents();
        ASSERT_FALSE(rec.codes.empty()) << code;
        // Only the last report is compared. By the time the loop reaches 18, codes 15 and 16 have
        // been moved, so their resets are reported ahead of it.
        EXPECT_EQ(rec.codes.back(), code);
        EXPECT_EQ(PP_SuperFilter::parameterIndexForActiveSlider(code), index);
        QDSlider* s = panel.sliderForCode(code);
        EXPECT_EQ(panel.valueForCode(code), s->doubleValue());
        EXPECT_EQ(s->minValue(), param(index)->min_value()) << code;
        EXPECT_EQ(s->maxValue(), param(index)->max_value()) << code;
        // The panel itself writes nothing.
        EXPECT_EQ(param(index)->value(), param(index)->default_value()) << code;
    }
    // The parameters checked above still held their defaults, so this answer has to come from the
    // sliders.
    EXPECT_TRUE(panel.filterParamsNotDefault());
}

// Codes 15 and 16 are the sharpen pair and 18 is the noise-reduction amount. Moving one side puts
// the other back to its defaults, and each reset is reported under the code of the slider that was
// reset.
TEST_F(SuperFilterPanelTest, SharpenAndNoiseReductionExcludeEachOther)
{
    move(18);
    TestSupport::drainEvents();
    // The report of 18 itself arrives late, so it is drained and dropped here; otherwise it would
    // mix with the reports of the next move.
    rec.codes.clear();
    move(15);
    // The reset of 18 is reported before the move of 15, and both arrive without a turn of the
    // event loop.
    EXPECT_EQ(rec.codes, (std::vector<int>{18, 15}));
    EXPECT_EQ(panel.sliderForCode(18)->doubleValue(), param(16)->default_value());

    // Now both sharpen sliders are off their defaults, so the next move has two resets to report.
    move(16);
    rec.codes.clear();
    move(18);
    // The sharpen resets at once; the amount's own report on the next turn.
    EXPECT_EQ(rec.codes, (std::vector<int>{15, 16}));
    EXPECT_EQ(panel.sliderForCode(15)->doubleValue(), param(14)->default_value());
    EXPECT_EQ(panel.sliderForCode(16)->doubleValue(), param(15)->default_value());
    TestSupport::drainEvents();
    EXPECT_EQ(rec.codes, (std::vector<int>{15, 16, 18}));

    // The radius of the noise reduction is independent.
    rec.codes.clear();
    move(19);
    EXPECT_EQ(rec.codes, (std::vector<int>{19}));
}

TEST_F(SuperFilterPanelTest, RestoreDefaultsKeepsTheNoiseRadiusAndTellsNothing)
{
    for (int code : {4, 6, 17, 19}) move(code);
    // Read before the restore, as this slider is compared with its own earlier value and not with
    // a default.
    const double radius = panel.sliderForCode(19)->doubleValue();
    // Drops the reports of the four moves, so that anything found below comes from
    // restoreDefaults().
    rec.codes.clear();
    panel.restoreDefaults();
    EXPECT_TRUE(rec.codes.empty());
    EXPECT_EQ(panel.sliderForCode(4)->doubleValue(), param(3)->default_value());
    EXPECT_EQ(panel.sliderForCode(6)->doubleValue(), param(5)->default_value());
    EXPECT_EQ(panel.sliderForCode(17)->doubleValue(), param(18)->default_value());
    EXPECT_EQ(panel.sliderForCode(19)->doubleValue(), radius);
    // The radius that was kept does not make the panel count as changed.
    EXPECT_FALSE(panel.filterParamsNotDefault());

    // A double-click default is its parameter's.
    EXPECT_EQ(panel.sliderForCode(5)->defaultValue(), param(4)->default_value());
}

TEST_F(SuperFilterPanelTest, HueShowsTheSignedAngle)
{
    QDSlider* hue = panel.sliderForCode(6);
    const QVariantMap bounds = hue->valueLabel()->getParamsDictionaryForSlider();
    EXPECT_EQ(bounds.value("kMinValue").toFloat(), -180.f);
    EXPECT_EQ(bounds.value("kMaxValue").toFloat(), 180.f);
    // The ends come from the slider itself, because its own scale is separate from the degrees on
    // the label.
    hue->setDoubleValue(hue->maxValue());
    EXPECT_EQ(hue->valueLabelText(), "+180");
    hue->setDoubleValue(hue->minValue());
    EXPECT_EQ(hue->valueLabelText(), "-180");
}

TEST(SuperFilterHistogramTest, TablesCountUpToTheCapAndAreComputedOffTheMainThread)
{
    // 100 × 100 of one colour: one bin per table, stopped at (5 × 10000) / 256 = 195.
    const auto t = SuperFilterToolbarViewController::histogramTables(picture(100, 100, 200, 100, 50));
    // 60 + 59 + 5.5 = 124.5, cut to bin 124. Table 0 holds this weighted grey; tables 1 to 3 hold
    // red, green and blue.
    const int Y = int(0.3f * 200 + 0.59f * 100 + 0.11f * 50);
    EXPECT_EQ(t[0][size_t(Y)], 195u);
    EXPECT_EQ(t[1][200], 195u);
    EXPECT_EQ(t[2][100], 195u);
    EXPECT_EQ(t[3][50], 195u);
    uint64_t total = 0;
    for (const auto& table : t)
        for (uint64_t c : table) total += c;
    // The sum of 780 shows that no count went to a second bin in any table.
    EXPECT_EQ(total, 4u * 195u);
    // No picture: empty tables.
    const auto none = SuperFilterToolbarViewController::histogramTables(nullptr);
    for (const auto& table : none)
        for (uint64_t c : table) EXPECT_EQ(c, 0u);

    SuperToolbarRecorder rec;
    // reloadHistogram() gets its picture through the delegate, so this must be set before the
    // call.
    rec.picture = picture(64, 64, 0, 0, 0);
    SuperFilterToolbarViewController panel;
    panel.setDelegate(&rec);
    panel.reloadHistogram();
    // The tables are computed on another thread, so the view may be read only after the pending
    // flag has dropped.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !panel.isHistogramPending(); }));
    HistogramView* view = panel.histogramSlider()->histogram_view();
    ASSERT_EQ(view->histogram().size(), 256u);
    // All 4096 pixels are black and fall into bin 0, where the count stops at 20480 / 256 = 80.
    EXPECT_EQ(view->redHistogram()[0], uint64_t((5 * 64 * 64) / 256));
    EXPECT_EQ(view->scale(), 0u);
}
