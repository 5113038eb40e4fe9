/*
 * Builds a chain of images, each half the one before, and draws from the smallest that still has
 * enough pixels for the painter's scale. The constructor fills the chain once, and drawing only
 * reads it. Smoothing follows the render hints already set on the painter.
 */
#include "UI/ImagePyramid.h"
#include "Foundation/Parallel.h"
#include <QPainter>
#include <algorithm>
#include <cmath>

ImagePyramid::ImagePyramid(QImage image, int smallestSide)
{
    if (image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_levels.push_back(std::move(image));
    // With 256 as the limit, 4000 × 3000 is followed by copies 2000, 1000 and 500 wide; the next
    // would be 250, so it stops. A picture already small keeps just its base.
    while (std::max(m_levels.back().width(), m_levels.back().height()) / 2 >= smallestSide)
        m_levels.push_back(halved(m_levels.back()));
}

const QImage& ImagePyramid::base() const
{
    // A lasting null image, so that an empty pyramid can return a reference too.
    static const QImage none;
    return m_levels.empty() ? none : m_levels.front();
}

QImage ImagePyramid::halved(const QImage& src)
{
    const int w = std::max(1, src.width() / 2), h = std::max(1, src.height() / 2);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    const int sw = src.width(), sh = src.height();
    Parallel::forRanges(h, Parallel::grainFor(h), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const auto* r0 = reinterpret_cast<const QRgb*>(src.constScanLine(int(std::min<int64_t>(2 * y, sh - 1))));
            const auto* r1 = reinterpret_cast<const QRgb*>(src.constScanLine(int(std::min<int64_t>(2 * y + 1, sh - 1))));
            auto* d = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
            for (int x = 0; x < w; ++x) {
                const int a = std::min(2 * x, sw - 1), b = std::min(2 * x + 1, sw - 1);
                const QRgb p[4] = {r0[a], r0[b], r1[a], r1[b]};
                // Starting at 2 makes the shift by two round to nearest: 10 + 11 + 11 + 11 + 2 =
                // 45 gives 11. Four times 255 still gives 255.
                uint32_t acc[4] = {2, 2, 2, 2};
                for (QRgb q : p) {
                    acc[0] += q >> 24;
                    acc[1] += (q >> 16) & 0xff;
                    acc[2] += (q >> 8) & 0xff;
                    acc[3] += q & 0xff;
                }
                d[x] = ((acc[0] >> 2) << 24) | ((acc[1] >> 2) << 16) | ((acc[2] >> 2) << 8) | (acc[3] >> 2);
            }
        }
    });
    return out;
}

int ImagePyramid::levelFor(QSizeF target, double pixelsPerPoint) const
{
    if (m_levels.empty()) return -1;
    const double need = std::max(target.width(), target.height()) * pixelsPerPoint;
    int best = 0;
    for (int i = 1; i < int(m_levels.size()); ++i) {
        const QImage& l = m_levels[size_t(i)];
        const double longer = target.width() >= target.height() ? l.width() : l.height();
        // Sizes fall along the chain, so the first copy too small ends the search; a need beyond
        // the base leaves level 0. Half a pixel is forgiven because halving rounds down: 1001
        // becomes 500, which still serves a need of 500.5.
        if (longer + 0.5 < need) break;
        best = i;
    }
    return best;
}

void ImagePyramid::draw(QPainter& p, const QRectF& target, const QRectF& visible) const
{
    if (m_levels.empty() || target.isEmpty()) return;
    const QTransform& t = p.worldTransform();
    // Device pixels per point along the painter's transform (turns included).
    const double ppp = std::sqrt(std::abs(t.determinant())) * p.device()->devicePixelRatioF();
    const int li = levelFor(target.size(), ppp > 0 ? ppp : 1);
    const QImage& img = m_levels[size_t(li)];
    // Only the part of the copy behind the visible rectangle is handed to the painter.
    const QRectF shown = visible.isEmpty() ? target : target.intersected(visible);
    if (shown.isEmpty()) return;
    const double kx = img.width() / target.width(), ky = img.height() / target.height();
    QRectF src((shown.x() - target.x()) * kx, (shown.y() - target.y()) * ky, shown.width() * kx, shown.height() * ky);
    // Whole source pixels, so that the bilinear filter has its neighbours at the edges.
    QRectF whole(std::floor(src.x()), std::floor(src.y()), 0, 0);
    whole.setRight(std::min(double(img.width()), std::ceil(src.right())));
    whole.setBottom(std::min(double(img.height()), std::ceil(src.bottom())));
    whole.setLeft(std::max(0.0, whole.left()));
    whole.setTop(std::max(0.0, whole.top()));
    // The target is worked back from the widened source, so the picture does not shift. At 2
    // pixels per point from x = 0, points 10.3 to 60.2 are pixels 20.6 to 120.4, widened to 20 to
    // 121 and drawn at 10 to 60.5.
    const QRectF dst(target.x() + whole.x() / kx, target.y() + whole.y() / ky, whole.width() / kx, whole.height() / ky);
    p.drawImage(dst, img, whole);
}
