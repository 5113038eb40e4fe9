#include "Additional/Controls/LVButton.h"
#include "Additional/Controls/LVDropView.h"
#include "Additional/Controls/LVView.h"
#include "Additional/Controls/QDScroller.h"
#include <QMimeData>
#include <QMouseEvent>
#include <QApplication>
#include <gtest/gtest.h>

namespace {
// held is the set of buttons down after the event: a press includes the left button, a release no
// longer does. The event is delivered before the call returns, so state can be checked at once.
void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void press(QWidget* w, QPoint pos) { mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton); }
void release(QWidget* w, QPoint pos) { mouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton); }

QImage renderOf(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Leaving out the window background flag keeps Qt from filling it in, so alpha 0 means the
    // widget painted nothing there.
    w.render(&img, {}, {}, QWidget::DrawChildren);
    return img;
}

class ClickCounter : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }

public:
    int presses = 0;
};

class Reader : public LVDropDelegate {
public:
    bool canReadDataFromPasteboard(const QMimeData* d) override { return d->hasUrls(); }
    // The comma operator counts the read, then reports success.
    bool readDataFromPasteboard(const QMimeData*) override { return ++reads, true; }
    int reads = 0;
};
}

TEST(LVView, DrawsNothingOrColourOrSkin)
{
    LVView v;
    v.resize(60, 40);
    EXPECT_EQ(v.type(), -1);
    QImage img = renderOf(v);
    EXPECT_EQ(qAlpha(img.pixel(30, 20)), 0);
    v.setType(0);
    EXPECT_EQ(qAlpha(renderOf(v).pixel(30, 20)), 0);

    v.setBackgroundColor(QColor(10, 20, 30));
    img = renderOf(v);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(img.pixelColor(59, 39), QColor(10, 20, 30));

    // An invalid colour takes the plain background away again, so the skin is what gets drawn.
    v.setBackgroundColor(QColor());
    v.setType(2);
    img = renderOf(v);
    // The dialog skin: its centre fill in the middle, transparent outside the rounded corner.
    EXPECT_EQ(img.pixelColor(30, 20), QColor(0x30, 0x30, 0x30));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    // Right-open panels repeat the centre where a right column would be.
    EXPECT_EQ(LVView::skinPieces(4)[2], "adj_center_top_s");
    EXPECT_EQ(LVView::skinPieces(1)[8], "adj_center_bottm");
    EXPECT_TRUE(LVView::skinPieces(0)[0].isEmpty());
}

TEST(LVView, SwallowsClicks)
{
    ClickCounter parent;
    parent.resize(100, 100);
    LVView panel(&parent);
    panel.setGeometry(10, 10, 50, 50);
    parent.show();
    // Qt passes a mouse press that a child ignores on to its parent, so a count of zero shows that
    // the panel accepted it.
    press(&panel, QPoint(5, 5));
    release(&panel, QPoint(5, 5));
    EXPECT_EQ(parent.presses, 0);
    // Proves that the counter does work when the parent itself is pressed.
    press(&parent, QPoint(80, 80));
    EXPECT_EQ(parent.presses, 1);
}

TEST(LVDropView, OffersCopyOnlyForReadableData)
{
    LVDropView drop;
    QMimeData files, text;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
    text.setText("hello");
    // With no delegate there is nobody to read the data, so even files are refused.
    EXPECT_EQ(drop.draggingEntered(&files, Qt::CopyAction), Qt::IgnoreAction);
    Reader reader;
    drop.setDelegate(&reader);
    drop.registerForDraggedTypes({"text/uri-list"});
    EXPECT_TRUE(drop.acceptDrops());
    // Copy is picked out of several offered actions; a source that offers only a move is refused
    // below.
    EXPECT_EQ(drop.draggingEntered(&files, Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
    EXPECT_EQ(drop.draggingEntered(&files, Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_EQ(drop.draggingEntered(&text, Qt::CopyAction), Qt::IgnoreAction);
    // Performing the drop tests the data again, so unreadable text never reaches the delegate's
    // read.
    EXPECT_FALSE(drop.performDragOperation(&text));
    EXPECT_EQ(reader.reads, 0);
    EXPECT_TRUE(drop.performDragOperation(&files));
    EXPECT_EQ(reader.reads, 1);
}

TEST(QDScroller, BackPlateOnlyWhileDisabled)
{
    QDScroller s(Qt::Horizontal);
    s.resize(200, QDScroller::kThickness);
    s.setRange(0, 100);
    EXPECT_TRUE(s.isHorizontal());
    EXPECT_EQ(QDScroller::scrollerWidth(), 13);
    // isVisibleTo asks whether the plate would show if the scroller did; the scroller is never
    // shown here, so isVisible would be false throughout.
    EXPECT_FALSE(s.backSubview()->isVisibleTo(&s));
    s.setEnabled(false);
    EXPECT_TRUE(s.backSubview()->isVisibleTo(&s));
    EXPECT_EQ(s.backSubview()->geometry(), s.rect());
    s.setEnabled(true);
    EXPECT_FALSE(s.backSubview()->isVisibleTo(&s));
}

TEST(LVButton, OnOnlyWhileHeldOverIt)
{
    LVButton b;
    b.resize(40, 20);
    b.show();
    int clicks = 0;
    QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
    press(&b, QPoint(10, 10));
    EXPECT_TRUE(b.state());
    release(&b, QPoint(10, 10));
    EXPECT_FALSE(b.state());

    press(&b, QPoint(10, 10));
    ASSERT_TRUE(b.state());
    // A move has no button of its own, only the held one. At x = 80 it lies outside the
    // 40-pixel-wide button, which must drop its pressed state while the mouse is still down.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 10), b.mapToGlobal(QPointF(80, 10)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&b, &move);
    EXPECT_FALSE(b.state());
    release(&b, QPoint(80, 10));
    EXPECT_EQ(clicks, 0);

    b.setEnabled(false);
    press(&b, QPoint(10, 10));
    EXPECT_FALSE(b.state());
}
