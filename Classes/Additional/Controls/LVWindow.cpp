/*
 * Draws a shaded strip along the bottom edge of a main window and can turn a close request into a
 * signal. The strip's height is also the bottom contents margin, which keeps the content clear of
 * it.
 */
#include "Additional/Controls/LVWindow.h"
#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>

LVWindow::LVWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setContentsMargins(0, 0, 0, kBottomBorder);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.19, 0.19, 0.19));
    setPalette(pal);
    setAutoFillBackground(true);
}

void LVWindow::paintEvent(QPaintEvent* e)
{
    QMainWindow::paintEvent(e);
    QPainter p(this);
    QRect strip(0, height() - kBottomBorder, width(), kBottomBorder);
    QLinearGradient g(strip.topLeft(), strip.bottomLeft());
    g.setColorAt(0, QColor::fromRgbF(0.31, 0.31, 0.31));
    g.setColorAt(1, QColor::fromRgbF(0.19, 0.19, 0.19));
    p.fillRect(strip, g);
    p.setPen(QColor::fromRgbF(0.12, 0.12, 0.12));
    p.drawLine(strip.topLeft(), strip.topRight());
}

void LVWindow::closeEvent(QCloseEvent* e)
{
    if (m_intercept) {
        // Ignoring the event keeps the window open; a later close() gets through once
        // setInterceptsClose(false) was called.
        e->ignore();
        emit closeRequested();
        return;
    }
    QMainWindow::closeEvent(e);
}
