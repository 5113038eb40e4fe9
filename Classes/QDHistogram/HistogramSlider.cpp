/*
 * Sets up the base slider with no knobs, then stacks a histogram view and a frame label over it.
 * The label is raised last and lets the mouse through.
 */
#include "QDHistogram/HistogramSlider.h"
#include <QPainter>
#include <QPainterPath>
#include <cmath>

// The track is centred: a width of 336 gives floor(300) / 2 = 150 on either side of 168, so 18 to
// 318.
HistogramSlider::HistogramSlider(const QRect& frame, QWidget* parent)
    : VRSUISlider(frame, 0, QSize(0, 0), 0, 255, frame.width() / 2.0 - std::floor(frame.width() - 36.0) / 2.0,
                  frame.width() / 2.0 + std::floor(frame.width() - 36.0) / 2.0, parent)
{
    const int W = frame.width(), H = frame.height();
    const int inner = int(std::floor(W - 36.0));
    m_histogram_view = new HistogramView(QRect(25, 4, inner + 12, H - 8), this);

    // The white rounded frame, drawn over the curves.
    const qreal dpr = devicePixelRatioF();
    QImage background(QSize(W - 16, H) * dpr, QImage::Format_ARGB32_Premultiplied);
    background.setDevicePixelRatio(dpr);
    background.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter p(&background);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 3, W - 16 - 6, H - 6), 5, 5);
    }
    auto* frameView = new QLabel(this);
    frameView->setObjectName("histogramFrame");
    frameView->setGeometry(rect());
    frameView->setScaledContents(true);
    frameView->setPixmap(QPixmap::fromImage(background));
    frameView->setAttribute(Qt::WA_TransparentForMouseEvents);
    frameView->raise();
    m_is_initialized = true;
}
