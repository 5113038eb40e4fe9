#pragma once
// A momentary button: on exactly while the mouse button is held over it. It turns off at the
// first release or as soon as the pointer leaves, and sends no action of its own on press.
#include <QPushButton>

class LVButton : public QPushButton {
    Q_OBJECT
public:
    explicit LVButton(QWidget* parent = nullptr);
    bool state() const { return m_on; }

signals:
    void stateChanged(bool on);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void turnOff();
    bool m_on = false;
};
