/*
 * Draws a skinned track and a fill over it, whose width is worked out from the stored value and
 * range at each repaint.
 */
#include "ProgressWindow/LVProgressBar.h"
#include "UI/SkinImage.h"
#include <QPainter>
#include <cmath>

LVProgressBar::LVProgressBar(QWidget* parent)
    : QWidget(parent)
{
}

void LVProgressBar::setDoubleValue(double v)
{
    _doubleValue = v;
    update();
}

double LVProgressBar::fillWidth() const
{
    const double d = _doubleValue - _minValue;
    if (!(d > 0)) return 0;
    const double r = _maxValue - _minValue;
    if (d > r) return width();
    // With a width of 200 and a range of 0 to 100, 50 gives 100, while 5 gives 10 and is raised to
    // 23.
    const float w = std::round(float(width()) / float(r) * float(d));
    return w < 23.0f ? 23.0 : double(w);
}

void LVProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SkinImage::drawThreePart(p, QRectF(rect()), "progress_left", "progress_center", "progress_right", false);
    const double fill = fillWidth();
    if (fill <= 0) return;
    SkinImage::drawThreePart(p, QRectF(0, 0, fill, height()), "progress_left_fill", "progress_center_fill",
                             "progress_right_fill", false);
}
