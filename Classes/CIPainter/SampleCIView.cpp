/*
 * Keeps a lazy image as a plain bitmap and paints that bitmap scaled into the widget, so painting
 * never evaluates the image. Full and partial changes both go through renderInto, which clips,
 * flips from y up to y down and converts to screen colours. paintEvent and viewRectForImageRect
 * both take zoom and pan from realFrame and have to agree, or repaints would miss the changed
 * pixels.
 */
#include "CIPainter/SampleCIView.h"
#include "CoreImage/CIContext.h"
#include "UI/DisplayColor.h"
#include <QPaintEvent>
#include <QPainter>

SampleCIView::SampleCIView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    // Qt no longer clears the background, so paintEvent has to cover the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CIImagePtr SampleCIView::scaledImageFromImage(const CIImagePtr& image, double scale)
{
    if (!image || scale == 1.0) return image;
    return image->imageByApplyingTransform(AffineTransform::scale(scale, scale));
}

void SampleCIView::renderInto(const CIImagePtr& image, const PixelRect& r)
{
    // Clipping keeps the raw writes below inside the bitmap when a dab overlaps the picture's
    // edge.
    const PixelRect part = r.intersected(m_displayRect);
    if (part.isEmpty() || m_display.isNull()) return;
    // The picture's rows run top down; the image's y grows upward.
    const int topRow = m_displayRect.top() - part.top();
    // For a picture covering y 0 to 100 and a part covering y 10 to 30, topRow is 70; each pixel
    // takes 4 bytes.
    uchar* dst = m_display.bits() + size_t(topRow) * size_t(m_display.bytesPerLine()) +
                 size_t(part.x - m_displayRect.x) * 4;
    CIContext().render(image, dst, int(m_display.bytesPerLine()), part, kCIFormatBGRA8);
    showInScreenColours(part);
}

void SampleCIView::showInScreenColours(const PixelRect& part)
{
    // The picture's own values become the screen's colours only here, as they are shown.
    DisplayColor::toScreen(m_display, QRect(part.x - m_displayRect.x, m_displayRect.top() - part.top(), part.width,
                                            part.height));
}

void SampleCIView::setImage(const CIImagePtr& image, const QRectF& dirtyRect)
{
    // Passing the held image again does nothing, even with a dirty rectangle;
    // updateDisplayedRegion is the way to refresh pixels without a new image.
    if (image == _image) return;
    _image = image;
    if (!image || image->isEmpty()) {
        m_display = QImage();
        m_displayRect = {};
        update();
        return;
    }
    const PixelRect rect = PixelRect::enclosing(image->extent());
    if (rect != m_displayRect || m_display.isNull() || dirtyRect.isEmpty()) {
        if (rect != m_displayRect || m_display.isNull()) {
            m_display = QImage(rect.width, rect.height, QImage::Format_ARGB32_Premultiplied);
            m_displayRect = rect;
        }
        renderInto(image, rect);
        update();
        return;
    }
    updateDisplayedRegion(image, dirtyRect);
}

void SampleCIView::updateDisplayedRegion(const CIImagePtr& image, const QRectF& part)
{
    if (!image) return;
    renderInto(image, PixelRect::enclosing(part));
    repaintImageRect(part);
}

void SampleCIView::repaintImageRect(const QRectF& part)
{
    // Rounding outwards plus one pixel a side covers neighbours that smooth scaling blends with
    // the changed part.
    update(viewRectForImageRect(part).toAlignedRect().adjusted(-1, -1, 1, 1));
}

QRectF SampleCIView::viewRectForImageRect(const QRectF& r) const
{
    if (m_displayRect.isEmpty()) return QRectF(rect());
    const QRectF R = realFrame();
    const QRect f = geometry();
    // One factor serves both axes, so realFrame has to keep the picture's proportions. With k 2,
    // the picture's left edge at -50 and the view's at 0, image x 30 lands at view x 10.
    const double k = R.width() / m_displayRect.width;
    const double topDown = m_displayRect.top() - (r.y() + r.height());
    return QRectF((r.x() - m_displayRect.x) * k - (f.x() - R.x()), topDown * k - (f.y() - R.y()), r.width() * k,
                  r.height() * k);
}

void SampleCIView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(e->rect(), Qt::black);
    if (m_display.isNull()) return;
    // Only the part of the picture under the view is drawn, scaled into it.
    const QRectF R = realFrame();
    const QRect f = geometry();
    const double k = R.width() / m_display.width();
    if (k <= 0) return;
    const QRectF source((f.x() - R.x()) / k, (f.y() - R.y()) / k, f.width() / k, f.height() / k);
    // Smoothing applies only when shrinking; at actual size or larger, pixels stay sharp.
    p.setRenderHint(QPainter::SmoothPixmapTransform, k < 1);
    p.drawImage(QRectF(rect()), m_display, source);
}

void SampleCIView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (rect() == _lastBounds) return;
    _lastBounds = rect();
    viewBoundsDidChange(rect());
}

void SampleCIView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Reports the size only if resizeEvent has not already done so, since both share _lastBounds.
    if (_lastBounds.isNull() || rect() != _lastBounds) {
        _lastBounds = rect();
        viewBoundsDidChange(rect());
    }
}
