#include "Additional/Controls/LVButton.h"
#include <QMouseEvent>

LVButton::LVButton(QWidget* parent)
    : QPushButton(parent)
{
    setMouseTracking(true);
}

void LVButton::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (!isEnabled() || e->button() != Qt::LeftButton) return;
    m_on = true;
    setDown(true);
    emit stateChanged(true);
}

void LVButton::turnOff()
{
    if (!m_on) return;
    m_on = false;
    setDown(false);
    emit stateChanged(false);
}

void LVButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (isEnabled() && m_on) turnOff();
    QPushButton::mouseReleaseEvent(e);
}

void LVButton::mouseMoveEvent(QMouseEvent* e)
{
    // While the mouse is held the button keeps the grab and hears no leave; a move outside counts.
    if (m_on && !rect().contains(e->position().toPoint())) turnOff();
    e->accept();
}

void LVButton::leaveEvent(QEvent* e)
{
    turnOff();
    QPushButton::leaveEvent(e);
}
