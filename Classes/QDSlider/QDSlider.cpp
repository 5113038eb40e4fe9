/*
 * A horizontal slider with a bar and knob, minus and plus buttons, and an optional box for typing
 * the value. Mouse input and typed text both change _doubleValue, which is kept in the owner's
 * units; the knob position and the label are derived from it by validateKnobPositionAnimated().
 * The label shows either the value itself or whole steps of _maxValueRange, optionally centred on
 * zero. The owner hears of changes through sendAction(), during a knob drag, while typing and on
 * release. validateSlider() sets the layout but also resets range and value, so callers that must
 * keep those save them first.
 */
#include "QDSlider/QDSlider.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "UI/SkinImage.h"
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <cmath>

namespace {

constexpr int kKnobAnimationMilliseconds = 200;
const QColor kGridColor(128, 128, 128);

int64_t roundHalfAway(double v) { return int64_t(std::llround(v)); }

// The format must contain one floating-point conversion, as "%.f" does, because a double is passed
// for it.
QString formatted(const QString& format, double v) { return QString::asprintf(format.toLatin1().constData(), v); }

// Places the image by its size in points while fetching pixels for the device's scale. An image of
// empty size draws nothing.
void drawCentred(QPainter& p, const QString& name, const QRect& box)
{
    const QSizeF s = SkinImage::sizeOf(name);
    if (s.isEmpty()) return;
    const QImage img = SkinImage::named(name, p.device()->devicePixelRatioF());
    p.drawImage(QRectF(box.x() + (box.width() - s.width()) / 2.0, box.y() + (box.height() - s.height()) / 2.0,
                       s.width(), s.height()),
                img);
}

} // namespace

// ---------------------------------------------------------------- value box

QDSliderValueField::QDSliderValueField(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    const int w = frame.width(), h = frame.height();
    // The text view reaches three points past the box on each side and is centred vertically on a
    // 12-point line: a box 20 high puts it at y = 4.
    _valueTextField = new LVTextView(QRect(-3, int(std::lround((h - 12) / 2.0)), w + 6, 14), this);
    QFont font("Helvetica");
    font.setPixelSize(12);
    _valueTextField->setObjectName("valueTextField");
    _valueTextField->setFont(font);
    _valueTextField->setStyle(4);
    _valueTextField->setTextColor(QColor::fromRgbF(0.682f, 0.682f, 0.682f));
    _valueTextField->setAlignment(Qt::AlignCenter);
    // Every label a slider can show must fit: the hue slider's signed scale reaches −180.
    _valueTextField->setMinIntValue(-20000);
    _valueTextField->setMaxIntValue(20000);
    _valueTextField->setTextDelegate(this);
    NotificationCenter::defaultCenter().addObserver(this, kLVTextViewStartIntValueUserDidChange, nullptr,
                                                    [this](const Notification& n) {
                                                        // Acts only on the notification sent by this box's
                                                        // own text view.
                                                        if (n.sender != _valueTextField) return;
                                                        // The box's text, not its committed value:
                                                        // live typing leaves that at the value the
                                                        // slider last showed.
                                                        if (_delegate)
                                                            _delegate->textFieldValueChangingWasFinished(
                                                                double(LVTextView::leadingInteger(
                                                                    _valueTextField->text())));
                                                    });
}

QDSliderValueField::~QDSliderValueField() { NotificationCenter::defaultCenter().removeObserver(this); }

QString QDSliderValueField::stringValue() const { return _valueTextField->stringValue(); }

void QDSliderValueField::setStringValue(const QString& s) { _valueTextField->setStringValue(s); }

// Runs on each change of the text, while the observer above handles the end of editing. The two go
// to different delegate methods because the slider must not rewrite the text while it is being
// typed.
void QDSliderValueField::textDidChangeInTextView(LVTextView* textView)
{
    if (_delegate) _delegate->textFieldValueWasChangedTo(double(LVTextView::leadingInteger(textView->text())));
}

// Gives the limits in the units the box displays. A range of 100 yields -50 to 50 with negative
// values shown and 0 to 100 without; showing the real value takes precedence over both and yields
// the slider's own minimum and maximum. Without a delegate the map is empty.
QVariantMap QDSliderValueField::getParamsDictionaryForSlider()
{
    if (!_delegate) return {};
    const double R = double(_delegate->maxValueRange());
    double lo, hi;
    if (_delegate->isShowRealValue()) {
        lo = _delegate->minValue();
        hi = _delegate->maxValue();
    } else if (_delegate->isShowNegativeValue()) {
        lo = -R / 2.0;
        hi = R / 2.0;
    } else {
        lo = 0;
        hi = R;
    }
    return {{"kMinValue", float(lo)}, {"kMaxValue", float(hi)}, {"kShowNegativeValue", _delegate->isShowNegativeValue()}};
}

void QDSliderValueField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SkinImage::drawThreePart(p, QRectF(rect()), "slider_input_left", "slider_input_center", "slider_input_right", false);
}

// ---------------------------------------------------------------- slider

QDSlider::QDSlider(QWidget* parent) : QWidget(parent) { initializeSlider(); }

QDSlider::QDSlider(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    // The size has to be set first, since initializeSlider() lays out the parts from it.
    setGeometry(frame);
    initializeSlider();
}

QDSlider::~QDSlider()
{
    // Drops delayed calls still waiting, so neither fires for a destroyed slider.
    _pendingKnobSelection.cancel();
    _pendingRepeat.cancel();
}

void QDSlider::initializeSlider()
{
    setMouseTracking(true);
    _continue = true;
    _valueTextFieldFormat = "%.f";
    _isShowNegativeValue = true;
    // Has to exist before validateSlider(), which places the knob and stops this animation on the
    // way.
    _knobAnimation = new QVariantAnimation(this);
    _knobAnimation->setDuration(kKnobAnimationMilliseconds);
    connect(_knobAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _knobX = v.toInt();
        update();
    });
    validateSlider();
}

// Lays the parts out from the right: plus button, value box, minus button, and the bar in what
// remains. With a width of 200, a height of 20 and a box of 40, the bar is 0 to 120, minus starts
// at 120, the box at 140 and plus at 180. Range, value and default go back to their initial
// settings as well.
void QDSlider::validateSlider()
{
    _maxValueRange = 100;
    _minValue = 0;
    _maxValue = 1;
    // With this marker in place a double click on the knob has no value to return to.
    _defaultValue = kNoDefault;
    const int W = width(), H = height();
    const int w = int(_valueTextFieldWidthNumber);
    // A box of the same size is kept: replacing it while the slider is being shown could leave
    // the new one hidden.
    const QRect boxFrame(W - w - H, 0, w, H);
    if (_valueLabel && (w <= 0 || _valueLabel->size() != boxFrame.size())) {
        _valueLabel->deleteLater();
        _valueLabel = nullptr;
    }
    if (w > 0 && !_valueLabel) {
        _valueLabel = new QDSliderValueField(boxFrame, this);
        _valueLabel->setDelegate(this);
    }
    if (_valueLabel) {
        _valueLabel->move(boxFrame.topLeft());
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        _valueLabel->setVisible(true);
    }
    _decreaseFrame = QRect(W - 2 * H - w, 0, H, H);
    _increaseFrame = QRect(W - H, 0, H, H);
    _barFrame = QRect(0, 0, std::max(0, W - w - 2 * H), H);
    // A fresh value that differs from whatever was stored, so the label and knob follow.
    _doubleValue = std::nan("");
    setDoubleValue(0.5);
    // Setting the value may have started the knob animation; this stops it and puts the knob at
    // its target at once.
    placeKnob(false);
    update();
}

void QDSlider::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (e->oldSize() == e->size()) return;
    // Keep the range and value the owner set; only the geometry follows the new size.
    const double min = _minValue, max = _maxValue, value = _doubleValue, def = _defaultValue;
    // validateSlider() would otherwise turn a value of 7 in a range of 0 to 10 into 0.5 in 0 to 1.
    const uint64_t range = _maxValueRange;
    validateSlider();
    _minValue = min;
    _maxValue = max;
    _maxValueRange = range;
    _defaultValue = def;
    _doubleValue = value;
    // The fields were restored directly, so knob and label still have to be brought in line with
    // them.
    validateKnobPositionAnimated(false);
}

// Clamps and stores the value, then updates knob and label; it does not send the action, which is
// left to the callers. An unchanged value returns early and refreshes nothing. NaN stands for the
// minimum.
void QDSlider::setDoubleValue(double v)
{
    if (v == _doubleValue && !std::isnan(v)) return;
    if (std::isnan(v)) v = _minValue;
    // std::clamp needs its lower bound first, so the limits are ordered here in case the minimum
    // is above the maximum.
    _doubleValue = std::clamp(v, std::min(_minValue, _maxValue), std::max(_minValue, _maxValue));
    validateKnobPositionAnimated(true);
}

void QDSlider::setShowRealValue(bool on)
{
    if (on == _isShowRealValue) return;
    _isShowRealValue = on;
    // Turning the mode off resets range, value and default too, so an owner has to set its own
    // again afterwards. Turning it on leaves them alone.
    if (!on) validateSlider();
}

void QDSlider::setHiddenBackground(bool on)
{
    _isHiddenBackground = on;
    update();
}

// Sets both the normal and the held image, so a different held image has to be assigned after this
// call.
void QDSlider::setDecreaseButtonImageName(const QString& n)
{
    _decreaseButtonImageName = n;
    _decreaseButtonImageNameSelected = n;
}

void QDSlider::setIncreaseButtonImageName(const QString& n)
{
    _increaseButtonImageName = n;
    _increaseButtonImageNameSelected = n;
}

// The label is the slider's caption: it is coloured for the current hover state here and
// recoloured by setHover(). Null detaches it.
void QDSlider::setDelegate(QLabel* label)
{
    _delegate = label;
    if (_delegate) {
        QPalette pal = _delegate->palette();
        pal.setColor(QPalette::WindowText, _sliderSelected ? Qt::white : kGridColor);
        _delegate->setPalette(pal);
    }
}

// Turns the value into the knob's left edge. The knob is as wide as the slider is high, so a bar
// of 120 with a height of 20 leaves 100 points of travel, and 0.5 in 0 to 1 lands at 50.
void QDSlider::placeKnob(bool animated)
{
    const int kw = height();
    const double span = _maxValue - _minValue;
    const double v = std::clamp(_doubleValue, std::min(_minValue, _maxValue), std::max(_minValue, _maxValue));
    // An empty or infinite range has no usable fraction, so the knob rests at the left end.
    const double t = span != 0 && std::isfinite(span) ? (v - _minValue) / span : 0.0;
    _knobTargetX = int(std::lround((_barFrame.width() - kw) * t));
    _knobAnimation->stop();
    if (animated && isVisible()) {
        // Starting from the position drawn now lets a new target take over in mid-animation
        // without a jump.
        _knobAnimation->setStartValue(_knobX);
        _knobAnimation->setEndValue(_knobTargetX);
        _knobAnimation->start();
    } else {
        _knobX = _knobTargetX;
        update();
    }
}

void QDSlider::validateKnobPositionAnimated(bool animated)
{
    placeKnob(animated);
    // While the user types, the flag keeps the label, which is the same text box, from being
    // overwritten.
    if (!_isNeedSetDoubleValueWithoutValidation) validateValueLabel();
}

// Converts a value to whole steps, rounding halves away from zero: 0.25 in 0 to 1 with a range of
// 100 gives 25. A range of zero width gives 0 instead of a division by zero.
int64_t QDSlider::getValueInPerscentsFromValue(double v) const
{
    const double span = _maxValue - _minValue;
    if (span == 0) return 0;
    return roundHalfAway(double(_maxValueRange) * (v - _minValue) / span);
}

// The way back from a displayed number to a value. With negative values shown and a range of 100,
// -25 becomes step 25 and then 0.25 in 0 to 1. The result is not clamped here; setDoubleValue()
// does that.
double QDSlider::getValueFromPerscent(double percent) const
{
    const int64_t half = int64_t(_maxValueRange / 2);
    const double t = percent + (_isShowNegativeValue ? double(half) : 0.0);
    return _minValue + t * (_maxValue - _minValue) / double(_maxValueRange);
}

QString QDSlider::valueLabelText() const
{
    if (_isShowRealValue) return formatted(_valueTextFieldFormat, _doubleValue);
    const int64_t p = getValueInPerscentsFromValue(_doubleValue);
    if (_isShowNegativeValue) {
        const int64_t half = int64_t(_maxValueRange / 2);
        // The signed format would print the middle as "+0". Other steps keep their sign: 75 of 100
        // shows as "+25".
        if (p == half) return QStringLiteral("0");
        return QString::asprintf("%+lld", (long long)(p - half));
    }
    return formatted(_valueTextFieldFormat, double(p));
}

void QDSlider::validateValueLabel()
{
    if (_valueLabel) _valueLabel->setStringValue(valueLabelText());
}

// Inverse of placeKnob(), taking x as the knob's centre. With a bar of 120 and a knob of 20,
// anything left of 10 is the minimum, anything right of 110 the maximum, and 60 is halfway.
double QDSlider::valueForX(double x) const
{
    const double bx = _barFrame.x(), bw = _barFrame.width(), kw = height();
    if (x < bx + kw / 2) return _minValue;
    if (x > bx + bw - kw / 2) return _maxValue;
    // A bar exactly as wide as the knob leaves no travel, and the division below would be by zero.
    if (bw - kw <= 0) return _minValue;
    return (x - bx - kw / 2) * (_maxValue - _minValue) / (bw - kw) + _minValue;
}

// Takes one thirtieth of the range off, stopping at the minimum, and schedules the next step. The
// delayed call goes through decreaseButtonClick(), which continues only while the button is held
// and not paused, so the two methods form the repeat loop. The steps do not send the action; the
// release does.
void QDSlider::decrease()
{
    _doubleValue = std::max(_minValue, _doubleValue - (_maxValue - _minValue) / 30.0);
    validateKnobPositionAnimated(true);
    QPointer<QDSlider> self(this);
    _pendingRepeat = DelayedCall::after(kRepeatMilliseconds, [self] {
        if (self) self->decreaseButtonClick();
    });
}

// Mirror of decrease(), stopping at the maximum.
void QDSlider::increase()
{
    _doubleValue = std::min(_maxValue, _doubleValue + (_maxValue - _minValue) / 30.0);
    validateKnobPositionAnimated(true);
    QPointer<QDSlider> self(this);
    _pendingRepeat = DelayedCall::after(kRepeatMilliseconds, [self] {
        if (self) self->increaseButtonClick();
    });
}

void QDSlider::increaseButtonClick()
{
    if (_increaseSelected && !_pausedIncreasing) increase();
}

void QDSlider::decreaseButtonClick()
{
    if (_decreaseSelected && !_pausedIncreasing) decrease();
}

void QDSlider::setKnobSelected()
{
    _knobSelected = true;
    update();
}

void QDSlider::sendAction()
{
    if (_action) _action(this);
}

void QDSlider::setHover(bool over)
{
    if (over == _sliderSelected) return;
    _sliderSelected = over;
    if (_delegate) {
        QPalette pal = _delegate->palette();
        pal.setColor(QPalette::WindowText, over ? Qt::white : kGridColor);
        _delegate->setPalette(pal);
    }
    update();
}

// Starts one of four interactions, testing the buttons first, then the knob, then the bar. A
// button steps at once and begins repeating. The knob is grabbed immediately and centred on the
// pointer. Elsewhere on the bar the knob glides to the pointer and counts as grabbed only after a
// delay.
void QDSlider::press(const QPoint& pos, int clickCount)
{
    _clickCount = clickCount;
    QPointer<QDSlider> self(this);
    if (_increaseFrame.contains(pos)) {
        _increaseSelected = true;
        update();
        increase();
    } else if (_decreaseFrame.contains(pos)) {
        _decreaseSelected = true;
        update();
        decrease();
    } else if (knobFrame().contains(pos) && !_barFrame.isEmpty()) {
        setKnobSelected();
        _doubleValue = valueForX(pos.x());
        validateKnobPositionAnimated(false);
    } else if (_barFrame.contains(pos)) {
        _pendingKnobSelection = DelayedCall::after(kKnobSelectionDelayMilliseconds, [self] {
            if (self) self->setKnobSelected();
        });
        _doubleValue = valueForX(pos.x());
        validateKnobPositionAnimated(true);
    }
}

void QDSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    press(e->position().toPoint(), 1);
}

// Qt sends this in place of the second press, so it has to run the whole press logic, or a quick
// second click on a button would do nothing.
void QDSlider::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    press(e->position().toPoint(), 2);
}

void QDSlider::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Has to come first: the branches below read the hover state it sets.
    setHover(_barFrame.contains(pos));
    if (!(e->buttons() & Qt::LeftButton)) return;
    QPointer<QDSlider> self(this);
    // A grabbed knob follows the pointer without animation and, when _continue is set, reports
    // each move.
    if (_knobSelected) {
        _doubleValue = valueForX(pos.x());
        validateKnobPositionAnimated(false);
        if (_continue) sendAction();
        if (_selectionCursor) setCursor(*_selectionCursor);
    } else if (_sliderSelected && !_increaseSelected && !_decreaseSelected) {
        // Each move before the grab restarts the delay, so the knob keeps gliding until the
        // pointer rests. The action is not sent in this phase.
        _pendingKnobSelection.cancel();
        _pendingKnobSelection = DelayedCall::after(kKnobSelectionDelayMilliseconds, [self] {
            if (self) self->setKnobSelected();
        });
        _doubleValue = valueForX(pos.x());
        validateKnobPositionAnimated(true);
    } else if (_increaseSelected || _decreaseSelected) {
        const QRect held = _increaseSelected ? _increaseFrame : _decreaseFrame;
        const bool inside = held.contains(pos);
        // Sliding off a held button pauses the repeat. Coming back clears the pause first, because
        // the click methods refuse to step while it is set, and then steps at once.
        if (!inside && !_pausedIncreasing) {
            _pendingRepeat.cancel();
            _pausedIncreasing = true;
            update();
        } else if (inside && _pausedIncreasing) {
            _pausedIncreasing = false;
            update();
            if (_increaseSelected)
                increaseButtonClick();
            else
                decreaseButtonClick();
        }
    }
}

void QDSlider::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    // A grab still waiting would otherwise mark the knob as held after the button is up.
    _pendingKnobSelection.cancel();
    if (!_knobSelected && !_sliderSelected && (_increaseSelected || _decreaseSelected)) {
        _pendingRepeat.cancel();
        _increaseSelected = _decreaseSelected = _pausedIncreasing = false;
        sendAction();
        update();
        return;
    }
    if (_selectionCursor) unsetCursor();
    // Needs _knobSelected from the press, so it runs before the flag is cleared. Only a double
    // click that holds the knob restores the default.
    if (_knobSelected && _clickCount == 2 && _defaultValue != kNoDefault) setDoubleValue(_defaultValue);
    _knobSelected = false;
    // A button held while the pointer wandered onto the bar ends here too.
    _pendingRepeat.cancel();
    _increaseSelected = _decreaseSelected = _pausedIncreasing = false;
    sendAction();
    update();
}

void QDSlider::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    setHover(false);
}

// Follows typing without touching the text. With signed labels and a range of 100 over 0 to 1,
// typing 500 gives 5.5, clamped to 1, while the box still reads 500; finishing the edit turns it
// into "+50".
void QDSlider::textFieldValueWasChangedTo(double number)
{
    _isNeedSetDoubleValueWithoutValidation = true;
    setDoubleValue(_isShowRealValue ? number : getValueFromPerscent(number));
    // Cleared before the action runs, so a value the owner sets from there does reach the label.
    _isNeedSetDoubleValueWithoutValidation = false;
    sendAction();
}

void QDSlider::textFieldValueChangingWasFinished(double number)
{
    setDoubleValue(_isShowRealValue ? number : getValueFromPerscent(number));
    // The box shows what the value became, also when a clamped value equals the stored one.
    validateValueLabel();
    sendAction();
}

void QDSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!_isHiddenBackground && !_barFrame.isEmpty()) {
        const bool on = _sliderSelected;
        const QString l = on ? "adjuster_bar_on_left" : "adjuster_bar_left";
        const QString c = on ? "adjuster_bar_on_center" : "adjuster_bar_center";
        const QString r = on ? "adjuster_bar_on_right" : "adjuster_bar_right";
        const double ih = SkinImage::sizeOf(c).height();
        // Rounded to a whole point after centring the bar image vertically.
        const double y = std::round((height() - ih) / 2.0);
        SkinImage::drawThreePart(p, QRectF(_barFrame.x(), y, _barFrame.width(), ih), l, c, r, false);
        if (!_adjusterBarAdditionalImageName.isEmpty()) {
            const QSizeF s = SkinImage::sizeOf(_adjusterBarAdditionalImageName);
            if (!s.isEmpty())
                p.drawImage(QRectF(4, std::floor((_barFrame.height() - s.height()) / 2.0), _barFrame.width() - 8,
                                   s.height()),
                            SkinImage::named(_adjusterBarAdditionalImageName, devicePixelRatioF()));
        }
    }
    // A paused button is drawn as released, although its selected flag stays set until the mouse
    // button goes up.
    const bool decHeld = _decreaseSelected && !_pausedIncreasing;
    const bool incHeld = _increaseSelected && !_pausedIncreasing;
    drawCentred(p, decHeld ? _decreaseButtonImageNameSelected : _decreaseButtonImageName, _decreaseFrame);
    drawCentred(p, incHeld ? _increaseButtonImageNameSelected : _increaseButtonImageName, _increaseFrame);
    // Drawn last so it lies above the bar, and at the animated position rather than the target.
    drawCentred(p, _knobSelected ? "adjuster_tumb_on" : "adjuster_tumb", QRect(_knobX, 0, height(), height()));
}
