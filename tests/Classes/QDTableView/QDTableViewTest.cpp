/*
 * Checks a horizontally scrolling strip of columns and the thumbnail cells made for it. The strip
 * tests feed it from a small data source that also records clicks, then send mouse and wheel
 * events straight to the strip and read back positions, tags and scroll state. The cell tests
 * mostly act from outside, by setting a preview on the effect or posting a picture change through
 * the notification centre, and then look at the cell's two stacked image views. Fades, scrolling
 * and the reduction of large pictures finish later, so those results are awaited by running the
 * event loop.
 */
#include "QDTableView/QDTableView.h"
#include "Additional/NotificationNames.h"
#include "QDTableView/QDTableViewCell.h"
#include "Foundation/NotificationCenter.h"
#include "PostProcess/PostProcess.h"
#include "support/IccProfiles.h"
#include "support/TestSupport.h"
#include "UI/DisplayColor.h"
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <map>

namespace {
// Serves as both data source and delegate. Tests declare it before the Strip that holds a plain
// pointer to it, so it is destroyed after the strip.
class Columns : public QDTableViewDataSource, public QDTableViewDelegate {
public:
    int64_t n = 10;
    std::map<int64_t, std::unique_ptr<QWidget>> cells;
    std::vector<int64_t> clicks;
    int64_t numberOfColumns() override { return n; }
    int64_t widthForColumnAtIndex(int64_t) override { return 194; }
    QWidget* cellForColumnAtIndex(int64_t i) override
    {
        // operator[] inserts an empty entry for a new index, which is then filled, so asking again
        // for the same column returns the same widget.
        auto& c = cells[i];
        if (!c) c = std::make_unique<QWidget>();
        return c.get();
    }
    void qdTableViewDidSelectColumnAtIndex(QDTableView*, int64_t index) override { clicks.push_back(index); }
};

// Hosts the strip in a scroll area without frame or scroll bars, so the full width passed in is
// visible and the expected column counts can be worked out from it.
struct Strip {
    QScrollArea area;
    QDTableView* strip;
    explicit Strip(Columns* c, int width = 600)
    {
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setFrameShape(QFrame::NoFrame);
        area.resize(width, 181);
        strip = new QDTableView(&area);
        area.show();
        // A null source is allowed, for testing a strip with no data. Otherwise both pointers are
        // set before reloadData(), which needs the source to know its columns.
        if (c) {
            strip->setDataSource(c);
            strip->setDelegate(c);
        }
        strip->reloadData();
    }
    void press(int x)
    {
        // Sent directly to the strip in its own coordinates: x counts from the start of the
        // content, and the result can be checked as soon as press() returns.
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, 50), strip->mapToGlobal(QPointF(x, 50)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &e);
    }
    void wheel(QPoint angle)
    {
        // The pixel delta is left empty, so the strip has just the angle to go by; 120 is one
        // notch of an ordinary wheel.
        QWheelEvent e(QPointF(50, 50), strip->mapToGlobal(QPointF(50, 50)), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &e);
    }
    void settle() { QTest::qWait(300); }
};
}

TEST(QDTableView, PlacesOnlyTheVisibleColumnsWithTheirTags)
{
    Columns c;
    Strip s(&c);
    // Ten columns of 194 plus an inset of 4 at either end make 1948.
    EXPECT_EQ(s.strip->width(), 10 * 194 + 8);
    // Four columns show in 600 points; the count is generous by one on each side of them.
    for (int64_t i = 0; i < 10; ++i) {
        QWidget* v = s.strip->viewWithTag(200 + i);
        // Columns 0 to 3 reach into the 600 points, the fourth starting at 4 + 3 * 194 = 586. The
        // spare ones bring the placed columns up to index 5.
        EXPECT_EQ(v != nullptr, i < 6) << i;
        if (v) {
            EXPECT_EQ(v->geometry().x(), 4 + 194 * i);
        }
    }
    // The view now covers 800 to 1400, and column 7 starts at 4 + 7 * 194 = 1362, so it must have
    // been placed by the scroll alone.
    s.strip->setClipOriginX(800, false);
    EXPECT_NE(s.strip->viewWithTag(200 + 7), nullptr);
    EXPECT_GT(s.strip->cellsCount(), 5);
    // Reload after scrolling removes every placed column, whatever its tag.
    c.n = 2;
    s.strip->setClipOriginX(0, false);
    s.strip->reloadData();
    // Counts direct children and not tags, so a column left behind from before the reload would be
    // found even if its tag were out of the new range.
    EXPECT_EQ(s.strip->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
}

TEST(QDTableView, ClicksReportTheColumnUnderThePointerOnly)
{
    Columns c;
    c.n = 3;
    Strip s(&c);
    struct Case {
        int x;
        std::vector<int64_t> reported;
    };
    // Column i covers 4 + 194 * i up to, but not including, 4 + 194 * (i + 1). That makes 197 the
    // last point of column 0 and 585 the last point of column 2.
    const std::vector<Case> cases = {
        {2, {}},             // the leading inset has no column
        {4, {0}},
        {197, {0}},          // the last points of column 0 are still column 0
        {198, {1}},
        {4 + 3 * 194 - 1, {2}},
        {4 + 3 * 194, {}},   // past the last column
        {4 + 3 * 194 + 3, {}},
    };
    for (const Case& k : cases) {
        c.clicks.clear();
        s.press(k.x);
        EXPECT_EQ(c.clicks, k.reported) << "x " << k.x;
    }
    // With no source or delegate a press has nobody to report to and must simply do nothing.
    Strip none(nullptr);
    none.press(50);
    EXPECT_EQ(none.strip->visibleCellsCount(), 0);
}

TEST(QDTableView, ScrollTestsAndOneColumnWheelSteps)
{
    Columns empty;
    empty.n = 0;
    Strip e(&empty);
    // With no columns just the two insets of 4 remain.
    EXPECT_EQ(e.strip->width(), 8);
    EXPECT_FALSE(e.strip->canScrollLeft());
    EXPECT_FALSE(e.strip->canScrollRight());

    Columns c;
    Strip s(&c);
    EXPECT_FALSE(s.strip->canScrollLeft());
    EXPECT_TRUE(s.strip->canScrollRight());
    // An offset of one point still counts as being at the left end; two points count as scrolled.
    s.strip->setClipOriginX(1, false);
    EXPECT_FALSE(s.strip->canScrollLeft());
    s.strip->setClipOriginX(2, false);
    EXPECT_TRUE(s.strip->canScrollLeft());
    s.strip->setClipOriginX(0, false);

    s.wheel(QPoint(0, -120));
    // The step is animated, so the test waits for the offset to land on exactly one column width.
    // A negative angle scrolls right and a positive one back.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return s.strip->clipOriginX() == 194; }, 3000));
    s.wheel(QPoint(0, 120));
    EXPECT_TRUE(TestSupport::spinUntil([&] { return s.strip->clipOriginX() == 0; }, 3000));
    // With a horizontal component the event is the scroll area's, not a one-column step.
    s.wheel(QPoint(-30, -120));
    s.settle();
    EXPECT_NE(s.strip->clipOriginX(), 194);
}

namespace {
// The smallest effect a cell can be given: it supplies a name, and the tests use what it inherits
// for previews and the favourite flag.
class Thumb : public PostProcess {
public:
    QString get_name() override { return "Thumb"; }
};

// Every byte is 255, which gives opaque white. Each call makes a new image, so the tests can tell
// pictures apart by pointer. The cast comes first so that the multiplication is done in size_t.
ImagePtr picture(int w, int h)
{
    return Image::fromPixels(std::vector<uint8_t>(size_t(w) * h * 4, 255), w, h);
}
}

TEST(QDTableViewCell, CoverFrames)
{
    const QRectF box(9, 27, 176, 132);
    struct Case {
        QSizeF size;
        QRectF frame;
    };
    // The larger of the two scales is used and the overflow is centred. For 1600 x 900 that is
    // 132/900, so the width is 234.7, shown as 235, and x is 9 - 29.3, taken down to -21. For 3000
    // x 2000 the width is exactly 198 and x is 9 - 11 = -2. A 4:3 picture fits the box as it is.
    const std::vector<Case> cases = {
        {{1600, 900}, {-21, 27, 235, 132}},
        {{900, 1600}, {9, -64, 176, 313}},
        {{3000, 2000}, {-2, 27, 198, 132}},
        {{4000, 3000}, box},
    };
    for (const Case& c : cases) EXPECT_EQ(QDTableViewCell::coverFrameForImageSize(c.size, box), c.frame);
}

TEST(QDTableViewCell, ThumbnailStatesFromWaitingToCrossFade)
{
    Thumb effect;
    QDTableViewCell cell(QRect(0, 0, 194, 174), &effect);
    cell.show();
    const ImagePtr photo = picture(400, 300);
    cell.setOriginalImage(photo);
    // The original's view lies behind the preview's view. Until there is a preview it shows the
    // photo dimmed to a quarter.
    EXPECT_EQ(cell.originalImageView()->image(), photo);
    EXPECT_EQ(cell.originalImageView()->alpha(), 0.25);
    EXPECT_FALSE(cell.previewImageView()->image());

    // A preview smaller than the box fades in and the picture behind fades out.
    const ImagePtr first = picture(160, 120);
    // The preview is set on the effect and not on the cell, which has to notice the change by
    // itself.
    effect.setPreviewImage(first);
    EXPECT_EQ(cell.previewImageView()->image(), first);
    EXPECT_TRUE(TestSupport::spinUntil([&] {
        return cell.previewImageView()->alpha() == 1.0 && cell.originalImageView()->alpha() == 0.0;
    }, 3000));

    // Cleared: the last preview stays visible, dimmed.
    effect.setPreviewImage(nullptr);
    // The handover is immediate: the old preview is already behind and the front view is already
    // transparent before the event loop runs. The dimming to 0.25 is what takes time.
    EXPECT_EQ(cell.originalImageView()->image(), first);
    EXPECT_EQ(cell.previewImageView()->alpha(), 0.0);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return cell.originalImageView()->alpha() == 0.25; }, 3000));

    // A shown preview replaced: the old one goes behind at full strength, the new one follows.
    const ImagePtr second = picture(176, 132);
    effect.setPreviewImage(second);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return cell.previewImageView()->alpha() == 1.0; }, 3000));
    const ImagePtr third = picture(176, 132);
    effect.setPreviewImage(third);
    // Checked before events run again. The old preview has to be opaque behind at the moment the
    // front view drops to 0, otherwise the thumbnail would blink during the change.
    EXPECT_EQ(cell.originalImageView()->image(), second);
    EXPECT_EQ(cell.originalImageView()->alpha(), 1.0);
    EXPECT_EQ(cell.previewImageView()->alpha(), 0.0);
    // Image and alpha are tested together, because the front view was also opaque earlier, with
    // the second preview.
    EXPECT_TRUE(TestSupport::spinUntil(
        [&] { return cell.previewImageView()->image() == third && cell.previewImageView()->alpha() == 1.0; }, 3000));
}

TEST(QDTableViewCell, PictureChangeReachesEveryCell)
{
    Thumb effect;
    QDTableViewCell cell(QRect(0, 0, 194, 174), &effect);
    const ImagePtr photo = picture(64, 48);
    // Posted without a sender and with the picture under "image" in the user info. The cell is not
    // called directly, so it must be listening to the default centre.
    NotificationCenter::defaultCenter().postNotification(kQuillmereOriginalImageDidChange, nullptr, {},
                                                         QVariantMap{{"image", QVariant::fromValue(photo)}});
    EXPECT_EQ(cell.originalImageView()->image(), photo);
}

TEST(QDTableViewCell, ALargePictureReachesEveryCellFromOneCopyReducedOnAWorker)
{
    Thumb a, b;
    QDTableViewCell one(QRect(0, 0, 194, 174), &a), two(QRect(194, 0, 194, 174), &b);
    const ImagePtr photo = picture(2000, 1100);
    NotificationCenter::defaultCenter().postNotification(kQuillmereOriginalImageDidChange, nullptr, {},
                                                         QVariantMap{{"image", QVariant::fromValue(photo)}});
    // The cells know their picture at once and show it when the reduced copy arrives.
    EXPECT_EQ(one.originalImageView()->image(), photo);
    // image() already returns the new picture, while hasImage() tells whether there is something
    // to draw. The two differ until the worker's copy is delivered.
    EXPECT_FALSE(one.originalImageView()->hasImage());
    ASSERT_TRUE(TestSupport::spinUntil(
        [&] { return one.originalImageView()->hasImage() && two.originalImageView()->hasImage(); }));
    // The size reported is that of the full picture, not of the reduced copy that is drawn.
    EXPECT_EQ(one.originalImageView()->imagePixelSize(), QSize(2000, 1100));
    // A column made later takes the copy already made.
    Thumb c;
    QDTableViewCell three(QRect(0, 0, 194, 174), &c);
    // The same ImagePtr is passed and no events run before the check, so the copy has to be found
    // ready and not made again.
    three.setOriginalImage(photo);
    EXPECT_TRUE(three.originalImageView()->hasImage());
}

TEST(QDTableViewCell, ThumbnailsOfAPictureWithAWideProfileShowInScreenColours)
{
    const QByteArray adobe = IccProfiles::adobeRgb();
    const QRgb expected = IccProfiles::shownOnScreen(adobe, QColor(34, 49, 81));
    // Guards the test itself: if the profile left this colour unchanged, the comparison below
    // would pass without any conversion.
    ASSERT_NE(expected, qRgb(34, 49, 81));
    // Small pictures are reduced at once, large ones on a worker: both are shown converted.
    for (QSize size : {QSize(64, 48), QSize(2000, 1100)}) {
        SCOPED_TRACE(size.width());
        std::vector<uint8_t> px(size_t(size.width()) * size.height() * 4);
        // The bytes of a pixel are in the order alpha, red, green, blue.
        for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 34, px[i + 2] = 49, px[i + 3] = 81;
        const ImagePtr sky = Image::fromPixels(std::move(px), size.width(), size.height());
        DisplayColor::setPictureProfile(adobe);
        QDCellImageView view;
        view.resize(176, 132);
        view.setImage(sky);
        // The profile is cleared before the wait, so the view must have taken it by the time
        // setImage() returns, even when a worker does the reduction. It also keeps the profile
        // from leaking into later tests.
        DisplayColor::setPictureProfile({});
        ASSERT_TRUE(TestSupport::spinUntil([&] { return view.hasImage(); }));
        QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is filled before the view is rendered into
        // it.
        shot.fill(Qt::black);
        view.render(&shot);
        EXPECT_EQ(shot.pixel(88, 66), expected);
    }
}

TEST(QDTableViewCell, StarSelectionAndPresetButtons)
{
    Thumb effect;
    effect.set_fav(true);
    QDTableViewCell cell(QRect(0, 0, 194, 174), &effect);
    EXPECT_EQ(cell.favoritesImageName(), "star_on");
    int favouriteChanges = 0;
    // The counter's address identifies the observer, and passing the effect as sender limits it to
    // that effect's changes.
    NotificationCenter::defaultCenter().addObserver(&favouriteChanges, kPostProcessFavoriteStateDidChange, &effect,
                                                    [&](const Notification&) { ++favouriteChanges; });
    cell.favoritesButton()->click();
    EXPECT_EQ(cell.favoritesImageName(), "star_off");
    EXPECT_FALSE(effect.favorite());
    EXPECT_EQ(favouriteChanges, 1);
    // The handler refers to a local counter, and the notification centre outlives this test, so
    // the observer has to be removed here.
    NotificationCenter::defaultCenter().removeObserver(&favouriteChanges);

    cell.setSelected(true);
    // targetAlpha() gives the value a fade is heading for, so selection can be checked without
    // waiting.
    EXPECT_EQ(cell.backgroundViewSelected()->targetAlpha(), 1.0);
    EXPECT_EQ(cell.nameColor(), QColor(Qt::black));
    cell.setSelected(false);
    EXPECT_EQ(cell.backgroundViewSelected()->targetAlpha(), 0.0);

    struct Recorder : QDTableViewCellDelegate {
        std::vector<QString> calls;
        void deleteButtonClickInTableViewCell(QDTableViewCell*) override { calls.push_back("delete"); }
        void shareButtonClickInTableViewCell(QDTableViewCell*) override { calls.push_back("share"); }
        void editButtonClickInTableViewCell(QDTableViewCell*) override { calls.push_back("edit"); }
    } rec;
    auto preset = std::make_shared<CustomPreset>(QVariantList{}, "Mine");
    QDTableViewCell presetCell(QRect(0, 0, 224, 174), preset);
    presetCell.setDelegate(&rec);
    presetCell.deleteButton()->click();
    presetCell.editButton()->click();
    presetCell.shareButton()->click();
    EXPECT_EQ(rec.calls, (std::vector<QString>{"delete", "edit", "share"}));
    // Without a preset, delete and share report nothing.
    rec.calls.clear();
    QDTableViewCell bare(QRect(0, 0, 224, 174), CustomPresetPtr());
    bare.setDelegate(&rec);
    // The handlers are called directly, so the null preset is what has to stop the report.
    bare.deleteButtonClick();
    bare.shareButtonClick();
    EXPECT_TRUE(rec.calls.empty());
}

TEST(QDTableViewCell, ASquareThumbnailStaysInsideItsBox)
{
    Thumb effect;
    QDTableViewCell cell(QRect(0, 0, 194, 174), &effect);
    cell.show();
    // Larger than the box, so that it is scaled down to cover it.
    std::vector<uint8_t> red(size_t(400) * 400 * 4);
    // Sets alpha and red and leaves green and blue at 0. The vector starts zeroed.
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 1] = 255;
    effect.setPreviewImage(Image::fromPixels(std::move(red), 400, 400));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return cell.previewImageView()->alpha() == 1.0; }, 3000));
    const QImage shown = cell.grab().toImage();
    const auto isRed = [&](int x, int y) {
        const QRgb c = shown.pixel(x, y);
        // The limits are loose so that small colour shifts from scaling or drawing still count as
        // red.
        return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
    };
    // The box is 176 x 132 at (9, 15) from the cell's top left.
    EXPECT_TRUE(isRed(97, 80));
    EXPECT_TRUE(isRed(10, 16));
    EXPECT_TRUE(isRed(183, 145));
    // Covering the box scales the square to 176 x 176, which reaches 22 points past it above and
    // below, from y = -7 to 169. Rows 10 and 150 would therefore be red if the picture were not
    // cut off at the box, which spans 15 to 147.
    for (int x : {20, 97, 180}) {
        EXPECT_FALSE(isRed(x, 10)) << "above the box at x " << x;
        EXPECT_FALSE(isRed(x, 150)) << "below the box at x " << x;
    }
}
