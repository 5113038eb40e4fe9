/*
 * Filters the application's events for hides of windows owned by the watched one, then activates
 * it from the event loop unless something else holds the keyboard.
 */
#include "UI/FocusReturn.h"
#include <QApplication>
#include <QEvent>
#include <QTimer>

FocusReturn::FocusReturn(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Only direct ownership counts: a dialog opened from another dialog has that dialog as its
        // parent's window and is passed over.
        if (w->isWindow() && w != m_window && w->parentWidget() && w->parentWidget()->window() == m_window) {
            const Qt::WindowType type = w->windowType();
            if (type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen) ownedWindowHidden(w);
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusReturn::ownedWindowHidden(QWidget* owned)
{
    // The owned window may be deleted before the timer fires; this pointer then turns null instead
    // of dangling.
    QPointer<QWidget> gone(owned);
    // Once the hide is over: another dialog still up, or another window that took the keyboard,
    // keeps it.
    QTimer::singleShot(0, this, [this, gone] {
        if (!m_window || !m_window->isVisible() || m_window->isMinimized()) return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return;
        QWidget* active = QApplication::activeWindow();
        if (active && active != gone && active->isVisible()) return;
        m_window->activateWindow();
    });
}
