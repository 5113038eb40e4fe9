#pragma once
// Plots the red, green and blue 256-bin histograms of a picture as filled curves, baseline at
// the bottom and bin 0 on the left. The curves are scaled by the tallest bin other than bin 0.
#include <QWidget>
#include <cstdint>
#include <vector>

class HistogramView : public QWidget {
    Q_OBJECT
public:
    using Counts = std::vector<uint64_t>;
    explicit HistogramView(const QRect& frame, QWidget* parent = nullptr);

    const Counts& histogram() const { return _histogram; }
    // Redraws; the curves come from the three colour arrays, so callers set those first.
    void setHistogram(const Counts& c);
    const Counts& redHistogram() const { return _redHistogram; }
    const Counts& greenHistogram() const { return _greenHistogram; }
    const Counts& blueHistogram() const { return _blueHistogram; }
    void setRedHistogram(const Counts& c) { _redHistogram = c; }
    void setGreenHistogram(const Counts& c) { _greenHistogram = c; }
    void setBlueHistogram(const Counts& c) { _blueHistogram = c; }
    // Stored clamped; not drawn.
    void setOverlayForLeftPosition(float left, float right);
    float overlayPositionLeft() const { return _overlayPositionLeft; }
    float overlayPositionRight() const { return _overlayPositionRight; }

    // The largest count over bins 1 to 255 of the three colour arrays (0 for a black picture).
    uint64_t scale() const;
    // The curve heights above the baseline, in points, of `counts` for a view `height` high.
    static double curveHeight(uint64_t count, uint64_t scale, double height);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Counts _histogram, _redHistogram, _greenHistogram, _blueHistogram;
    float _overlayPositionLeft = 5, _overlayPositionRight = 294;
};
