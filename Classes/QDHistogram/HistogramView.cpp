/*
 * Keeps the counts and paints them on demand. The setters of the colour arrays do not repaint;
 * setHistogram does, and paintEvent then takes one common scale for the three curves so that their
 * heights compare.
 */
#include "QDHistogram/HistogramView.h"
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

HistogramView::HistogramView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HistogramView::setHistogram(const Counts& c)
{
    _histogram = c;
    update();
}

void HistogramView::setOverlayForLeftPosition(float left, float right)
{
    _overlayPositionLeft = std::clamp(left, 5.0f, 254.0f);
    _overlayPositionRight = std::clamp(right, 45.0f, 294.0f);
    update();
}

uint64_t HistogramView::scale() const
{
    uint64_t m = 0;
    // Bin 0 is left out so that a large black area does not flatten the rest; its own point may
    // then rise above the view, where the clip cuts it.
    for (const Counts* c : {&_redHistogram, &_greenHistogram, &_blueHistogram})
        for (size_t i = 1; i < std::min<size_t>(256, c->size()); ++i) m = std::max(m, (*c)[i]);
    return m;
}

double HistogramView::curveHeight(uint64_t count, uint64_t scale, double height)
{
    // A black picture has nothing above bin 0: its curves lie on the baseline.
    if (scale == 0) return 0;
    // A count of 50 at scale 200 in a view 100 high gives 25.
    return double(count) * height / double(scale);
}

void HistogramView::paintEvent(QPaintEvent*)
{
    // The combined histogram serves here as a switch: with fewer than two entries nothing is
    // drawn.
    if (_histogram.size() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    const double W = width(), H = height();
    const uint64_t m = scale();
    const std::pair<const Counts*, QColor> curves[3] = {
        {&_redHistogram, QColor(208, 45, 53)}, {&_greenHistogram, QColor(0, 146, 123)}, {&_blueHistogram, QColor(17, 87, 132)}};
    for (const auto& [counts, colour] : curves) {
        QPainterPath path(QPointF(0, H));
        for (size_t i = 0; i < std::min<size_t>(256, counts->size()); ++i)
            path.lineTo(double(i) * W / 255.0, H - curveHeight((*counts)[i], m, H));
        path.lineTo(W, H);
        p.setPen(colour);
        p.setBrush(colour);
        p.drawPath(path);
    }
}
