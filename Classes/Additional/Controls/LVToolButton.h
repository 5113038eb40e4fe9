#pragma once
// A tool button of the window's top bar: its face is the tool's "<name>_on" artwork while its
// tool is active (the button is checked) and "<name>_off" otherwise, with the title over it.
#include <QPushButton>

// The artwork shown is also the button's "imageName" property, for the checks that drive the window.
class LVToolButton : public QPushButton {
public:
    LVToolButton(const QString& title, const QString& imageBaseName, QWidget* parent = nullptr);
    // The artwork shown now.
    QString imageName() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QString m_base;
    bool m_hover = false;
};
