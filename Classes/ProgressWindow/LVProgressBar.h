#pragma once
// The skinned progress bar: a three-part track with a three-part fill over it, from the left edge
// to the value's share of the width. Nothing is clamped: any value may be stored.
#include <QWidget>

class LVProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LVProgressBar(QWidget* parent = nullptr);

    double minValue() const { return _minValue; }
    void setMinValue(double v) { _minValue = v; }
    double maxValue() const { return _maxValue; }
    void setMaxValue(double v) { _maxValue = v; }
    double doubleValue() const { return _doubleValue; }
    // Stores the value and redraws.
    void setDoubleValue(double v);

    // The width the fill is drawn over; 0 when only the track shows. A fill never gets narrower
    // than 23 points, so that its two caps always show.
    double fillWidth() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double _minValue = 0;
    double _maxValue = 100;
    double _doubleValue = 0;
};
