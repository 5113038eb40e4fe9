/*
 * Paints twelve fading spokes whose brightest one follows the value. No timer runs here: the
 * caller turns the spinner through setValue, and start and stop only show or hide it.
 */
#include "UI/SpinnerView.h"
#include <QPainter>
#include <cmath>

SpinnerView::SpinnerView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpinnerView::setValue(double v)
{
    // Keeps the fraction of a turn: 1.25 becomes 0.25, and -0.25 becomes 0.75.
    m_value = v - std::floor(v);
    update();
}

void SpinnerView::startAnimation()
{
    m_spinning = true;
    update();
}

void SpinnerView::stopAnimation()
{
    m_spinning = false;
    update();
}

void SpinnerView::paintEvent(QPaintEvent*)
{
    if (!m_spinning) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    // The remainder wraps values near 1: 0.99 × 12 rounds to 12, which is spoke 0.
    const int lead = int(std::lround(m_value * 12)) % 12;
    for (int i = 0; i < 12; ++i) {
        // Steps behind the lead: with lead 3, spoke 2 has age 1 and alpha 237, spoke 4 has age 11
        // and alpha 57.
        const int age = (lead - i + 12) % 12;
        QColor c(255, 255, 255, 255 - age * 18);
        p.save();
        p.rotate(i * 30.0);
        p.setPen(QPen(c, std::max(1.5, side / 12), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        p.restore();
    }
}
