/*
 * Checks the popover list: its height and position, the marks on its rows, and how clicks and a
 * window resize close it. Owner supplies the numbers as data source, logs the calls as delegate
 * and opens the list inside a content widget. A test sets Owner's fields before opening, then
 * sends mouse events in the list's coordinates and compares the logged events in order.
 */
#include "QDPopoverView/QDPopoverView.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {
class Owner : public QDPopoverViewDataSource, public QDPopoverViewDelegate {
public:
    int64_t rows = 4, rowHeight = 20, maxHeight = 800, selected = 1;
    std::vector<QString> events;
    // A QPointer turns null when the list is destroyed, so it does not dangle after a release.
    QPointer<QDPopoverView> list;

    int64_t qdPopoverViewTableCellHeight() override { return rowHeight; }
    int64_t qdPopoverViewTableViewWidth() override { return 160; }
    QStringList qdPopoverViewTableViewCellsArray() override
    {
        QStringList out;
        for (int64_t i = 0; i < rows; ++i) out << QStringLiteral("Row %1").arg(i);
        return out;
    }
    int64_t qdPopoverViewSelectedCellIndex() override { return selected; }
    int64_t qdPopoverViewMaxPopoverHeight() override { return maxHeight; }
    QFont qdPopoverViewFont() override { return QFont("Helvetica", 13); }
    void qdPopoverViewDidSelectCellAtIndex(QDPopoverView*, int64_t index) override
    {
        events.push_back(QStringLiteral("select %1").arg(index));
    }
    void qdPopoverViewWantsRelease(QDPopoverView* v, bool) override
    {
        events.push_back("release");
        v->hide();
        // The request comes from inside the list's own event handling. Deleting it there would
        // destroy an object whose method is still running, so the deletion is left to the event
        // loop.
        v->deleteLater();
    }
    bool qdPopoverViewHasBottomSeparatorAtIndex(QDPopoverView*, int64_t index) override { return index == 0; }

    QDPopoverView* open(QWidget* content, QPointF origin = {20, 40})
    {
        // The content widget is the parent and owns the list, so lists a test leaves open go with
        // it. The origin is measured from the lower left corner.
        list = new QDPopoverView(content->rect(), origin, content);
        list->setDataSource(this);
        list->setDelegate(this);
        list->show();
        return list;
    }
};

// Takes a point in the list's coordinates and converts it for the widget that receives the event.
// A move is sent with no buttons held, which makes it a hover and not a drag.
void mouseAt(QWidget* w, QEvent::Type type, QPoint posInList, QDPopoverView* list)
{
    const QPoint local = w->mapFrom(list, posInList);
    QMouseEvent e(type, QPointF(local), w->mapToGlobal(QPointF(local)), Qt::LeftButton,
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Centred in height only; x is a fixed 40 points into the table. The result is in the list's
// coordinates, as mouseAt expects.
QPoint rowCentre(QDPopoverView* list, int row)
{
    QWidget* table = list->scrollView()->widget();
    return table->mapTo(list, QPoint(40, list->cellAtRow(row)->geometry().center().y()));
}
}

TEST(QDPopoverView, HeightFollowsRowsAndMaximum)
{
    QWidget content;
    content.resize(600, 1200);
    Owner owner;
    QDPopoverView* four = owner.open(&content);
    // Each row adds one point less than the cell height, and 12 points are fixed: 4 × 19 + 12 =
    // 88.
    EXPECT_EQ(four->listFrame().height(), 4 * 19 + 12);
    // The list grows upward from its lower-left corner.
    EXPECT_EQ(four->listFrame().bottom() + 1, 1200 - 40);
    four->deleteLater();

    owner.rows = 50;
    QDPopoverView* fifty = owner.open(&content);
    // Fifty rows need 50 × 19 = 950 points plus 12, so the frame stops at the maximum of 800 while
    // the table keeps its full height and scrolls.
    EXPECT_EQ(fifty->listFrame().height(), 800);
    EXPECT_EQ(fifty->tableHeight(), 950);

    owner.rows = 4;
    owner.maxHeight = 600;
    QDPopoverView* lowered = owner.open(&content, {20, 240});
    EXPECT_EQ(lowered->tableViewOrigin().y(), 40);
    EXPECT_EQ(lowered->listFrame().bottom() + 1, 1200 - 40);
}

// A 500-point list starting 60 points above the bottom of a 500-point window would stick out 60
// points at the top, so its position has to give way.
TEST(QDPopoverView, ALoweredListStaysInsideTheWindow)
{
    QWidget content;
    content.resize(600, 500);
    Owner owner;
    owner.rows = 50;
    owner.maxHeight = 500;
    QDPopoverView* list = owner.open(&content, {20, 60});
    EXPECT_GE(list->listFrame().top(), 0);
    EXPECT_LE(list->listFrame().bottom(), 500);
}

TEST(QDPopoverView, RowsShowCheckSeparatorAndOneHoverRow)
{
    QWidget content;
    content.resize(600, 800);
    content.show();
    Owner owner;
    QDPopoverView* list = owner.open(&content);
    QWidget* table = list->scrollView()->widget();
    EXPECT_EQ(list->cellAtRow(1)->checkImageName(), "check_b");
    EXPECT_TRUE(list->cellAtRow(0)->checkImageName().isEmpty());
    EXPECT_FALSE(list->cellAtRow(0)->bottomSeparator()->findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(list->cellAtRow(2)->bottomSeparator()->findChildren<QWidget*>().isEmpty());

    mouseAt(table, QEvent::MouseMove, rowCentre(list, 1), list);
    // selected() on a row means that the mouse is over it. The chosen row is the one with a check
    // image, which changes from check_b to check_y under the mouse.
    EXPECT_TRUE(list->cellAtRow(1)->selected());
    EXPECT_EQ(list->cellAtRow(1)->checkImageName(), "check_y");
    mouseAt(table, QEvent::MouseMove, rowCentre(list, 3), list);
    int hovered = 0;
    // Adds the flags as 0 or 1, so a row left highlighted by the earlier move would make the sum
    // 2.
    for (int r = 0; r < 4; ++r) hovered += list->cellAtRow(r)->selected();
    EXPECT_EQ(hovered, 1);
    EXPECT_TRUE(list->cellAtRow(3)->selected());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list->scrollView(), &leave);
    EXPECT_FALSE(list->cellAtRow(3)->selected());
}

TEST(QDPopoverView, ClicksChooseOrCloseAndAResizeCloses)
{
    QWidget content;
    content.resize(600, 800);
    content.show();
    Owner owner;
    {
        QDPopoverView* list = owner.open(&content);
        mouseAt(list->scrollView()->widget(), QEvent::MouseButtonPress, rowCentre(list, 3), list);
        // The choice is reported before the release, while the list still exists for the delegate
        // to use.
        EXPECT_EQ(owner.events, (std::vector<QString>{"select 3", "release"}));
    }
    for (QPoint outside : {QPoint(500, 100)}) {
        owner.events.clear();
        QDPopoverView* list = owner.open(&content);
        mouseAt(list, QEvent::MouseButtonPress, outside, list);
        EXPECT_EQ(owner.events, (std::vector<QString>{"release"}));
    }
    owner.events.clear();
    owner.open(&content);
    // Lists from the steps above may still be waiting for their deferred deletion. A single
    // release shows that they no longer answer the notification.
    NotificationCenter::defaultCenter().postNotification(kWindowDidResize);
    EXPECT_EQ(owner.events, (std::vector<QString>{"release"}));
    TestSupport::drainEvents();
}

TEST(QDPopoverView, EveryRowOfALongListShowsWithoutScrolling)
{
    // Rows are h - 3 high, one point apart; the list of n x (h - 1) then holds the header and every row.
    for (int64_t h : {20, 26}) {
        for (int64_t n : {4, 9, 10, 21}) {
            QWidget content;
            content.resize(600, 1200);
            Owner owner;
            owner.rows = n;
            owner.rowHeight = h;
            QDPopoverView* list = owner.open(&content);
            QWidget* viewport = list->scrollView()->viewport();
            for (int64_t row = 0; row < n; ++row) {
                const QRect cell = list->cellAtRow(row)->geometry();
                // With a height of 20 the rows are 17 points high and start at 0, 18, 36 and so
                // on. For 21 rows the last one ends at 20 × 18 + 17 = 377, inside the 21 × 19 =
                // 399 points of the list.
                EXPECT_EQ(cell.top(), row * (h - 2)) << h << " " << n << " " << row;
                EXPECT_EQ(cell.height(), h - 3);
                const QRect shown(list->scrollView()->widget()->mapTo(viewport, cell.topLeft()), cell.size());
                EXPECT_TRUE(shown.top() >= 0 && shown.bottom() <= viewport->rect().bottom())
                    << "row " << row << " of " << n << ", height " << h;
            }
            delete list;
        }
    }
}
