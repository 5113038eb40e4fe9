#pragma once
// A spinning progress indicator of twelve spokes. Its owner turns it by stepping its value (a
// revolution is twelve steps), so several spinners can share one timer.
#include <QWidget>

class SpinnerView : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerView(QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double v);
    // One twelfth of a turn.
    void step() { setValue(m_value + 1.0 / 12.0); }
    bool isSpinning() const { return m_spinning; }
    void startAnimation();
    void stopAnimation();
    // Not drawn while stopped.
    bool displayedWhenStopped() const { return false; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double m_value = 0;
    bool m_spinning = false;
};
