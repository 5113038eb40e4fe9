/*
 * Turns mouse drags into knob positions and reports them to the delegate. A press picks the knob
 * and notes its origin, moves go through setValueForButtonWithIndex, which limits, stores and
 * shows the position, and the release arms _readyToSendEvent so that the same method also sends
 * the commit. Positions are stored in points, while valueForButtonWithIndex returns levels.
 */
#include "QDHistogram/VRSUISlider.h"
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

VRSUISlider::VRSUISlider(const QRect& frame, int numButtons, const QSize& buttonSize, double rangeMin, double rangeMax,
                         double xPosMin, double xPosMax, QWidget* parent)
    : QWidget(parent)
    , _rangeMin(rangeMin)
    , _rangeMax(rangeMax)
    , _xPosMin(xPosMin)
    , _xPosMax(xPosMax)
{
    setGeometry(frame);
    for (int i = 0; i < std::max(0, numButtons); ++i) {
        auto* knob = new QLabel(this);
        knob->setGeometry(0, 0, buttonSize.width(), buttonSize.height());
        knob->setAttribute(Qt::WA_TransparentForMouseEvents);
        _buttonsArray.push_back(knob);
        // Knobs start one below the range, at -1 for a range from 0. Place knob 1 before knob 0:
        // against a neighbour still at -1, knob 0 would be held at -41.
        _buttonsValues.push_back(float(rangeMin - 1));
    }
    // One more entry after the knobs: the third knob's position.
    _buttonsValues.push_back(float(rangeMin - 1));
}

void VRSUISlider::setBackground_image(const QImage& image)
{
    _backgroundImage = image;
    update();
}

void VRSUISlider::setButton_image(const QImage& image)
{
    _buttonImage = image;
    for (QLabel* knob : _buttonsArray) {
        knob->setAlignment(Qt::AlignCenter);
        knob->setPixmap(QPixmap::fromImage(image));
    }
}

void VRSUISlider::paintEvent(QPaintEvent*)
{
    if (_backgroundImage.isNull()) return;
    QPainter p(this);
    const QSizeF s = _backgroundImage.deviceIndependentSize();
    p.drawImage(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), _backgroundImage);
}

void VRSUISlider::tellChanging(uint64_t index)
{
    if (m_delegate) m_delegate->vrsUISliderValueIsChangingForButtonAtIndex(this, index);
}

// The neighbours' values come back as levels, so dividing by 0.85 returns them to points before
// the gaps are applied. With the white knob at 100 points, a black knob asked to go to 80 stops at
// 100 - 40 = 60.
void VRSUISlider::setValueForButtonWithIndex(double position, uint64_t index, bool)
{
    const double a = valueForButtonWithIndex(0), b = valueForButtonWithIndex(1);
    const size_t n = _buttonsArray.size();
    auto move = [this](uint64_t i, double x) {
        if (i < _buttonsArray.size()) _buttonsArray[i]->move(int(x), 0);
    };
    if (index == 0 && n > 0) {
        position = std::clamp(position, 5.0, 254.0);
        // Applied after the fixed range, so the 40-point gap wins where the two disagree.
        position = std::min(position, b / kValuePerPoint - 40);
        _buttonsValues[0] = float(position);
        move(0, position);
        tellChanging(0);
    } else if (index == 1 && n > 1) {
        position = std::clamp(position, 20.0, 294.0);
        position = std::max(position, a / kValuePerPoint + 40);
        _buttonsValues[1] = float(position);
        move(1, position);
        tellChanging(1);
    } else if (index == 2) {
        // With black at 50 and white at 150 the third knob stays within 80 to 140. Its moves are
        // not announced through tellChanging; the delegate hears of the commit.
        position = std::min(position, b / kValuePerPoint - 10);
        position = std::max(position, a / kValuePerPoint + 30);
        _buttonsValues.back() = float(position);
        if (_thirdSlider) _thirdSlider->move(int(position), _thirdSlider->y());
    } else if (index != kNone && index < n) {
        _buttonsValues[index] = float(position);
        move(index, position);
        tellChanging(index);
    } else {
        // No such knob: nothing to move and nothing to report.
        return;
    }
    // Cleared before the delegate is called, so a set made from inside that callback does not
    // commit again.
    if (_readyToSendEvent) {
        _readyToSendEvent = false;
        if (m_delegate) m_delegate->vrsuisliderValueDidChangedForButtonWithIndex(this, index);
    }
}

float VRSUISlider::valueForButtonWithIndex(uint64_t index) const
{
    // With up to two knobs, index 2 means the extra last entry; with none or one, the size check
    // below would turn it away.
    if (index == 2 && _buttonsArray.size() <= 2) return float(_buttonsValues.back() * kValuePerPoint);
    if (index >= _buttonsValues.size()) return 0;
    return float(_buttonsValues[index] * kValuePerPoint);
}

void VRSUISlider::mousePressEvent(QMouseEvent* e)
{
    _mouseDragged = false;
    _previousTouchedPosition = e->position().toPoint();
    _draggedButtonIndex = kNone;
    // The first two knobs are tried in order, so where they overlap knob 0 is taken; the third
    // knob comes after them.
    for (size_t i = 0; i < std::min<size_t>(2, _buttonsArray.size()); ++i)
        if (_buttonsArray[i]->geometry().contains(_previousTouchedPosition)) {
            _draggedButtonIndex = i;
            break;
        }
    if (_draggedButtonIndex == kNone && _thirdSlider && _thirdSlider->geometry().contains(_previousTouchedPosition))
        _draggedButtonIndex = 2;
    if (_draggedButtonIndex == 2) originalOrigin = _thirdSlider->pos();
    else if (_draggedButtonIndex != kNone) originalOrigin = _buttonsArray[_draggedButtonIndex]->pos();
}

void VRSUISlider::mouseMoveEvent(QMouseEvent* e)
{
    if (_draggedButtonIndex == kNone) return;
    _mouseDragged = true;
    const int dx = e->position().toPoint().x() - _previousTouchedPosition.x();
    // Working from the origin keeps the grip point: a knob at 100 grabbed at 110 goes to 120 when
    // the mouse reaches 130.
    _touchedPosition = QPoint(std::clamp(originalOrigin.x() + dx, 0, 300), originalOrigin.y());
    setValueForButtonWithIndex(_touchedPosition.x(), _draggedButtonIndex, false);
}

void VRSUISlider::mouseReleaseEvent(QMouseEvent*)
{
    // Armed before the call below, which reads the flag at its end and sends the commit.
    _readyToSendEvent = true;
    if (_draggedButtonIndex != kNone && _mouseDragged)
        setValueForButtonWithIndex(_touchedPosition.x(), _draggedButtonIndex, false);
    _draggedButtonIndex = kNone;
}

void VRSUISlider::touchesCanceled() { drag_end(); }

void VRSUISlider::drag_end()
{
    // A release has already cleared the index, so a cancel arriving after it reports nothing.
    if (_draggedButtonIndex == kNone) return;
    if (m_delegate) m_delegate->vrsuisliderDragDidEndForButtonWithIndex(this, _draggedButtonIndex);
    _draggedButtonIndex = kNone;
}
