#pragma once
// Gives a window the keyboard back when a window it owns (a dialog, panel or alert) goes away.
// A window manager does this by itself; without one the keyboard focus would stay nowhere, and
// every shortcut would be dead until the window is clicked.
#include <QObject>
#include <QPointer>
#include <QWidget>

class FocusReturn : public QObject {
public:
    // Watches every window of the application on behalf of `window`; goes with `window`.
    explicit FocusReturn(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ownedWindowHidden(QWidget* owned);
    QPointer<QWidget> m_window;
};
