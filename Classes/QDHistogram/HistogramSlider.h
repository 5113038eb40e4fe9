#pragma once
// The levels display of the Adjust panel: a white rounded frame over a histogram view. It is made
// without knobs and ignores the mouse, so it only shows the picture's histogram.
#include "QDHistogram/HistogramView.h"
#include "QDHistogram/VRSUISlider.h"

class HistogramSlider : public VRSUISlider {
    Q_OBJECT
public:
    explicit HistogramSlider(const QRect& frame, QWidget* parent = nullptr);

    HistogramView* histogram_view() const { return m_histogram_view; }
    void setHistogram_view(HistogramView* v) { m_histogram_view = v; }
    bool isInitialized() const { return m_is_initialized; }
    void refresh() {}

protected:
    void mousePressEvent(QMouseEvent*) override {}

private:
    HistogramView* m_histogram_view = nullptr;
    bool m_is_initialized = false;
};
