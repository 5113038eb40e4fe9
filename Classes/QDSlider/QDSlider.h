#pragma once
// The one slider of the program: a skinned bar with a knob, a minus button, a value box and a
// plus button. It shows its value as a percentage of its range (plain, or signed around the
// middle) or as the real value; the user drags or clicks the bar, steps with minus and plus
// (repeating while held), types into the value box, or double-clicks the knob for the default.
// It reports changes through its action and never writes a model object itself.
#include "Additional/Controls/LVTextView.h"
#include "Foundation/MainQueue.h"
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QVariantAnimation;
class QDSlider;

// What the value box asks of its slider.
class QDSliderValueFieldDelegate {
public:
    virtual ~QDSliderValueFieldDelegate() = default;
    virtual double maxValue() const = 0;
    virtual double minValue() const = 0;
    virtual double curentValue() const = 0;
    virtual void textFieldValueWasChangedTo(double number) = 0;
    virtual void textFieldValueChangingWasFinished(double number) = 0;
    virtual uint64_t maxValueRange() const = 0;
    virtual bool isShowRealValue() const = 0;
    virtual bool isShowNegativeValue() const = 0;
};

// The value box: a skinned frame around a value-box text view.
class QDSliderValueField : public QWidget, public LVTextViewTextDelegate {
    Q_OBJECT
public:
    QDSliderValueField(const QRect& frame, QWidget* parent = nullptr);
    ~QDSliderValueField() override;

    QDSliderValueFieldDelegate* delegate() const { return _delegate; }
    void setDelegate(QDSliderValueFieldDelegate* d) { _delegate = d; }
    LVTextView* valueTextField() const { return _valueTextField; }
    QString stringValue() const;
    void setStringValue(const QString& s);
    bool isEditable() const { return _editable; }
    void setEditable(bool on) { _editable = on; }

    void textDidChangeInTextView(LVTextView* textView) override;
    QVariantMap getParamsDictionaryForSlider() override;
    bool hasParamsDictionaryForSlider() const override { return true; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QDSliderValueFieldDelegate* _delegate = nullptr;
    LVTextView* _valueTextField = nullptr;
    bool _editable = true;
};

class QDSlider : public QWidget, public QDSliderValueFieldDelegate {
    Q_OBJECT
public:
    // "No default": a double-click on the knob then leaves the value alone.
    static constexpr double kNoDefault = 9223372036854775808.0;
    static constexpr int kRepeatMilliseconds = 100;
    static constexpr int kKnobSelectionDelayMilliseconds = 300;

    explicit QDSlider(QWidget* parent = nullptr);
    QDSlider(const QRect& frame, QWidget* parent = nullptr);
    ~QDSlider() override;

    // Builds the layout and resets the model (range 0..1, value 0.5, no default, scale 100).
    void validateSlider();

    void setMinValue(double v) { _minValue = v; }
    void setMaxValue(double v) { _maxValue = v; }
    double minValue() const override { return _minValue; }
    double maxValue() const override { return _maxValue; }
    // Stores the value clamped to the range and moves the knob (animated); sends no action.
    void setDoubleValue(double v);
    double doubleValue() const { return _doubleValue; }
    double curentValue() const override { return _doubleValue; }
    void setDefaultValue(double v) { _defaultValue = v; }
    double defaultValue() const { return _defaultValue; }
    void setContinuous(bool on) { _continue = on; }
    bool isContinuous() const { return _continue; }
    void setAction(std::function<void(QDSlider*)> action) { _action = std::move(action); }

    // Switching back to percentage display rebuilds the slider (the owner fills it again).
    void setShowRealValue(bool on);
    bool isShowRealValue() const override { return _isShowRealValue; }
    void setShowNegativeValue(bool on) { _isShowNegativeValue = on; }
    bool isShowNegativeValue() const override { return _isShowNegativeValue; }
    void setMaxValueRange(uint64_t r) { _maxValueRange = r; }
    uint64_t maxValueRange() const override { return _maxValueRange; }
    void setHiddenBackground(bool on);
    bool isHiddenBackground() const { return _isHiddenBackground; }
    void setValueTextFieldFormat(const QString& f) { _valueTextFieldFormat = f; }
    QString valueTextFieldFormat() const { return _valueTextFieldFormat; }
    // Width of the value box; takes effect at the next validateSlider (0: no box).
    void setValueTextFieldWidthNumber(double w) { _valueTextFieldWidthNumber = w; }
    double valueTextFieldWidthNumber() const { return _valueTextFieldWidthNumber; }
    void setAdjusterBarAdditionalImageName(const QString& n) { _adjusterBarAdditionalImageName = n; }
    void setDecreaseButtonImageName(const QString& n);
    void setIncreaseButtonImageName(const QString& n);
    void setDecreaseButtonImageNameSelected(const QString& n) { _decreaseButtonImageNameSelected = n; }
    void setIncreaseButtonImageNameSelected(const QString& n) { _increaseButtonImageNameSelected = n; }
    void setSelectionCursor(const std::optional<QCursor>& c) { _selectionCursor = c; }
    // The parameter's name label beside the slider: white while the pointer is over the bar.
    void setDelegate(QLabel* label);
    QLabel* delegate() const { return _delegate; }
    QDSliderValueField* valueLabel() const { return _valueLabel; }

    void validateKnobPositionAnimated(bool animated);
    void decrease();
    void increase();
    int64_t getValueInPerscentsFromValue(double v) const;
    double getValueFromPerscent(double percent) const;
    // The text handed to the value box.
    QString valueLabelText() const;
    bool isChangingContinue() const { return _knobSelected || _increaseSelected || _decreaseSelected; }

    // Geometry, in the slider's coordinates; the knob's is where it is going.
    QRect barFrame() const { return _barFrame; }
    QRect knobFrame() const { return QRect(_knobTargetX, 0, height(), height()); }
    QRect increaseButtonFrame() const { return _increaseFrame; }
    QRect decreaseButtonFrame() const { return _decreaseFrame; }
    bool isSliderSelected() const { return _sliderSelected; }
    bool isKnobSelected() const { return _knobSelected; }

    void textFieldValueWasChangedTo(double number) override;
    void textFieldValueChangingWasFinished(double number) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void initializeSlider();
    void press(const QPoint& p, int clickCount);
    double valueForX(double x) const;
    void placeKnob(bool animated);
    void validateValueLabel();
    void setKnobSelected();
    void increaseButtonClick();
    void decreaseButtonClick();
    void setHover(bool over);
    void sendAction();

    QRect _barFrame, _increaseFrame, _decreaseFrame;
    QDSliderValueField* _valueLabel = nullptr;
    double _minValue = 0, _maxValue = 1, _doubleValue = 0.5, _defaultValue = kNoDefault;
    bool _knobSelected = false, _sliderSelected = false;
    bool _increaseSelected = false, _decreaseSelected = false, _pausedIncreasing = false;
    std::function<void(QDSlider*)> _action;
    bool _isShowNegativeValue = true, _isShowRealValue = false, _isHiddenBackground = false;
    uint64_t _maxValueRange = 100;
    bool _continue = true;
    QString _decreaseButtonImageName = "minus", _increaseButtonImageName = "plus";
    QString _decreaseButtonImageNameSelected = "minus_on", _increaseButtonImageNameSelected = "plus_on";
    QString _valueTextFieldFormat = "%.f";
    double _valueTextFieldWidthNumber = 0;
    QString _adjusterBarAdditionalImageName;
    std::optional<QCursor> _selectionCursor;
    bool _isNeedSetDoubleValueWithoutValidation = false;
    QPointer<QLabel> _delegate;

    int _knobX = 0, _knobTargetX = 0;
    QVariantAnimation* _knobAnimation = nullptr;
    DelayedCall _pendingKnobSelection, _pendingRepeat;
    int _clickCount = 0;
    bool _hoverSkin = false;
};
