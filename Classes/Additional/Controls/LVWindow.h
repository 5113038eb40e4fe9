#pragma once
// The editor's window: a main window whose content leaves a 20-point border strip at the bottom.
#include <QMainWindow>

class LVWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kBottomBorder = 20;
    explicit LVWindow(QWidget* parent = nullptr);

signals:
    // Asked to close; the owner decides (the window does not close by itself).
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

public:
    // While set, a close request goes to the owner instead of closing the window.
    void setInterceptsClose(bool on) { m_intercept = on; }

private:
    bool m_intercept = false;
};
