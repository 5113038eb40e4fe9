#pragma once
// The skinned scroll bar of the editor: a 27-point thick bar with a three-part slot and knob, no
// visible arrows, and a plain back plate while it is disabled.
#include <QScrollBar>

class QDScroller : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kThickness = 27;
    explicit QDScroller(Qt::Orientation o, QWidget* parent = nullptr);

    static int scrollerWidth() { return 13; }
    bool isHorizontal() const { return width() > height(); }
    // The plate shown while disabled.
    QWidget* backSubview() const { return _backSubview; }
    QSize sizeHint() const override;

    QRect knobRect() const;
    QRect slotRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void checkSpaceForParts();
    QWidget* _backSubview = nullptr;
};
