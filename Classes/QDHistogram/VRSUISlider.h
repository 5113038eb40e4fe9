#pragma once
// A multi-knob levels slider over 0 to 300 points: knob 0 is the black point, knob 1 the white
// point and an optional third knob the gamma between them. Knob positions read as levels values
// (position × 0.85, so 0 to 255) and are reported to a delegate.
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <limits>
#include <vector>

class VRSUISlider;

class VRSUISliderDelegate {
public:
    virtual ~VRSUISliderDelegate() = default;
    // A knob's change was committed (mouse-up).
    virtual void vrsuisliderValueDidChangedForButtonWithIndex(VRSUISlider*, uint64_t) {}
    // A drag ended without a mouse-up.
    virtual void vrsuisliderDragDidEndForButtonWithIndex(VRSUISlider*, uint64_t) {}
    // Knob 0 or 1 moved.
    virtual void vrsUISliderValueIsChangingForButtonAtIndex(VRSUISlider*, uint64_t) {}
};

class VRSUISlider : public QWidget {
    Q_OBJECT
public:
    static constexpr double kValuePerPoint = 0.85;
    static constexpr uint64_t kNone = uint64_t(std::numeric_limits<int64_t>::max());

    VRSUISlider(const QRect& frame, int numButtons, const QSize& buttonSize, double rangeMin, double rangeMax,
                double xPosMin, double xPosMax, QWidget* parent = nullptr);

    QImage background_image() const { return _backgroundImage; }
    void setBackground_image(const QImage& image);
    QImage button_image() const { return _buttonImage; }
    void setButton_image(const QImage& image);

    // Moves knob `index` to `position` points under the levels constraints.
    void setValueForButtonWithIndex(double position, uint64_t index, bool animated);
    // The knob's levels value. Index 0 of a slider without knobs reads the extra entry; a higher
    // index that does not exist reads nothing (0).
    float valueForButtonWithIndex(uint64_t index) const;
    int numberOfButtons() const { return int(_buttonsArray.size()); }

    VRSUISliderDelegate* delegate() const { return m_delegate; }
    void setDelegate(VRSUISliderDelegate* d) { m_delegate = d; }
    QLabel* thirdSlider() const { return _thirdSlider; }
    void setThirdSlider(QLabel* knob) { _thirdSlider = knob; }
    double range_min() const { return _rangeMin; }
    double range_max() const { return _rangeMax; }
    QWidget* buttonAtIndex(int i) const { return _buttonsArray.at(size_t(i)); }

    void touchesCanceled();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void drag_end();
    void tellChanging(uint64_t index);

    QPointer<QLabel> _thirdSlider;
    std::vector<QLabel*> _buttonsArray;
    std::vector<float> _buttonsValues;
    QImage _backgroundImage, _buttonImage;
    double _rangeMin, _rangeMax, _xPosMin, _xPosMax;
    uint64_t _draggedButtonIndex = kNone;
    VRSUISliderDelegate* m_delegate = nullptr;
    QPoint _previousTouchedPosition, originalOrigin, _touchedPosition;
    bool _readyToSendEvent = false;
    bool _mouseDragged = false;
};
