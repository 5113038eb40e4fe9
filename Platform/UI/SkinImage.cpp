/*
 * Loads control artwork by name, keeps the result per name and scale, and stretches pieces over
 * rectangles. The part-drawing functions take cap and corner lengths from sizeOf, at scale 1,
 * while drawPiece fetches the pixels at the paint device's own ratio. One cache serves both, so a
 * piece may be held at several scales.
 */
#include "UI/SkinImage.h"
#include "Foundation/Bundle.h"
#include <QHash>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace {
QHash<QString, QImage>& cache()
{
    static QHash<QString, QImage> c;
    return c;
}

}

QImage SkinImage::named(const QString& name, qreal scale)
{
    if (name.isEmpty()) return {};
    scale = std::max<qreal>(scale, 1.0);
    // The scale is part of the key, since a piece rendered for one ratio has the wrong pixel count
    // for another.
    const QString key = name + "@" + QString::number(scale);
    auto it = cache().find(key);
    if (it != cache().end()) return *it;
    QImage out;
    if (QString svg = Bundle::pathForResource(name, "svg"); !svg.isEmpty()) {
        QSvgRenderer r(svg);
        if (r.isValid()) {
            // Rounded up and at least one pixel, so the image is never empty: 20 × 10 at 1.5 gives
            // 30 × 15.
            QSize px(std::max(1, int(std::ceil(r.defaultSize().width() * scale))),
                     std::max(1, int(std::ceil(r.defaultSize().height() * scale))));
            out = QImage(px, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            QPainter p(&out);
            r.render(&p);
            p.end();
            // Set after painting has ended, so that the renderer works on the full pixel size.
            out.setDevicePixelRatio(scale);
        }
    } else if (QString png = Bundle::pathForResource(name, "png"); !png.isEmpty()) {
        out = QImage(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // A missing piece is stored as a null image too, so later calls skip the bundle until
    // clearCache.
    cache().insert(key, out);
    return out;
}

QSizeF SkinImage::sizeOf(const QString& name)
{
    QImage img = named(name);
    if (img.isNull()) return {};
    return QSizeF(img.size()) / img.devicePixelRatio();
}

void SkinImage::clearCache()
{
    cache().clear();
}

namespace {
void drawPiece(QPainter& p, const QRectF& r, const QString& name)
{
    // Leaves out the stretched middle when the caps or corners take up the whole length.
    if (r.width() <= 0 || r.height() <= 0) return;
    QImage img = SkinImage::named(name, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    if (img.isNull()) return;
    // The source rectangle is in image pixels, so the whole piece fills `r` whatever ratio the
    // image carries.
    p.drawImage(r, img, QRectF(QPointF(0, 0), QSizeF(img.size())));
}
}

void SkinImage::drawThreePart(QPainter& p, const QRectF& rect, const QString& start, const QString& middle,
                              const QString& end, bool vertical)
{
    QSizeF s = sizeOf(start), e = sizeOf(end);
    const qreal length = vertical ? rect.height() : rect.width();
    qreal a = vertical ? s.height() : s.width();
    qreal b = vertical ? e.height() : e.width();
    // Two caps of 20 in a length of 30 are scaled by 0.75 to 15 each, which leaves no middle. The
    // second test keeps missing caps out of the division.
    if (a + b > length && a + b > 0) {
        const qreal k = length / (a + b);
        a *= k;
        b *= k;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (vertical) {
        drawPiece(p, QRectF(rect.x(), rect.y(), rect.width(), a), start);
        drawPiece(p, QRectF(rect.x(), rect.y() + a, rect.width(), length - a - b), middle);
        drawPiece(p, QRectF(rect.x(), rect.bottom() - b, rect.width(), b), end);
    } else {
        drawPiece(p, QRectF(rect.x(), rect.y(), a, rect.height()), start);
        drawPiece(p, QRectF(rect.x() + a, rect.y(), length - a - b, rect.height()), middle);
        drawPiece(p, QRectF(rect.right() - b, rect.y(), b, rect.height()), end);
    }
    p.restore();
}

void SkinImage::drawNinePart(QPainter& p, const QRectF& rect, const std::array<QString, 9>& n)
{
    // Only the top-left and bottom-right pieces are measured; they set the margins for all four
    // corners, so the other two are stretched to fit if their size differs.
    const QSizeF tl = sizeOf(n[0]), br = sizeOf(n[8]);
    qreal left = tl.width(), top = tl.height(), right = br.width(), bottom = br.height();
    // A rect smaller than its corners shrinks them evenly rather than overlapping them.
    if (left + right > rect.width() && left + right > 0) {
        const qreal k = rect.width() / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > rect.height() && top + bottom > 0) {
        const qreal k = rect.height() / (top + bottom);
        top *= k;
        bottom *= k;
    }
    // Four grid lines each way bound the nine cells: a width of 100 from 0 with margins 10 and 15
    // gives 0, 10, 85, 100.
    const qreal xs[4] = {rect.left(), rect.left() + left, rect.right() - right, rect.right()};
    const qreal ys[4] = {rect.top(), rect.top() + top, rect.bottom() - bottom, rect.bottom()};
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            drawPiece(p, QRectF(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1])), n[row * 3 + col]);
    p.restore();
}
