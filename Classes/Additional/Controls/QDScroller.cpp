/*
 * Paints a scroll bar from skin pieces but leaves its geometry and mouse handling to QScrollBar,
 * so the knob is drawn exactly where the style places its slider. A child plate covers the bar
 * while it is disabled; construction, resizing and enabled changes all go through
 * checkSpaceForParts to keep its size and visibility right.
 */
#include "Additional/Controls/QDScroller.h"
#include "UI/SkinImage.h"
#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace {
// The back plate: "scroll_back" stretched over the whole bar on both axes.
class ScrollBackView : public QWidget {
public:
    explicit ScrollBackView(QWidget* parent)
        : QWidget(parent)
    {
        // The plate lies over the bar as a child, so without this it would be the target of the
        // mouse events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool vertical = height() > width();
        QImage img = SkinImage::named(vertical ? "scroll_back_vert" : "scroll_back", devicePixelRatioF());
        // Without vertical artwork, the horizontal picture is stretched over the bar instead.
        if (img.isNull()) img = SkinImage::named("scroll_back", devicePixelRatioF());
        if (!img.isNull()) p.drawImage(QRectF(rect()), img, QRectF(QPointF(0, 0), QSizeF(img.size())));
    }
};
}

QDScroller::QDScroller(Qt::Orientation o, QWidget* parent)
    : QScrollBar(o, parent)
{
    // The plate has to exist before checkSpaceForParts runs, as that uses it without a null check.
    _backSubview = new ScrollBackView(this);
    _backSubview->setGeometry(rect());
    checkSpaceForParts();
}

QSize QDScroller::sizeHint() const
{
    QSize s = QScrollBar::sizeHint();
    // Replaces the thickness alone: a horizontal hint of 100 by 16 becomes 100 by 27.
    return orientation() == Qt::Horizontal ? QSize(s.width(), kThickness) : QSize(kThickness, s.height());
}

void QDScroller::checkSpaceForParts()
{
    _backSubview->setGeometry(rect());
    _backSubview->setVisible(!isEnabled());
    if (!isEnabled()) _backSubview->raise();
}

void QDScroller::changeEvent(QEvent* e)
{
    QScrollBar::changeEvent(e);
    // Qt also sends this event when an ancestor is enabled or disabled, so the plate follows that
    // too.
    if (e->type() == QEvent::EnabledChange) checkSpaceForParts();
}

void QDScroller::resizeEvent(QResizeEvent* e)
{
    QScrollBar::resizeEvent(e);
    checkSpaceForParts();
}

QRect QDScroller::knobRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QRect r = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    // Takes one pixel off the top and bottom: a slider 27 high becomes 25 high.
    if (orientation() == Qt::Horizontal) r.adjust(0, 1, 0, -1);
    return r;
}

QRect QDScroller::slotRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, this);
}

void QDScroller::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode overwrites the pixels, alpha included; blending a transparent fill would change
    // nothing. The skins need normal blending again afterwards.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const bool vertical = orientation() == Qt::Vertical;
    const QString v = vertical ? "_vert" : "";
    // The slot spans the whole bar, so the invisible arrow areas read as part of the track.
    SkinImage::drawThreePart(p, QRectF(rect()), "scroll_bar_left" + v, "scroll_bar_center" + v, "scroll_bar_right" + v,
                             vertical);
    // With nothing to scroll, such as a range of 0 to 0, the slot stays empty.
    if (isEnabled() && maximum() > minimum())
        SkinImage::drawThreePart(p, QRectF(knobRect()), "scroll_btn_left" + v, "scroll_btn_center" + v,
                                 "scroll_btn_right" + v, vertical);
}
