#pragma once
// Opening caps pictures at a pixel count: larger ones are scaled down, keeping their proportions,
// to a little under the cap before anything else touches them.
#include "Graphics/Image.h"
#include <QSize>

// Whether a picture of `width` × `height` pixels is above `maxPixels` (counted in double
// precision; a picture of exactly `maxPixels` is not).
bool imageNeedsScaleDown(int width, int height, double maxPixels);

// The size a picture above the cap is scaled to: with L and S its long and short side, the long
// side becomes floor(sqrt(L / S × maxPixels)) − 1 and the short one follows the proportion,
// whole pixels kept. Pictures within the cap keep their size.
QSize scaledDownImageSize(int width, int height, double maxPixels);

// `image` scaled to scaledDownImageSize (area averaging), with its properties; the same image
// when it is within the cap; nothing for nothing. Safe on any thread.
ImagePtr scaleDownImage(const ImagePtr& image, double maxPixels);

// Scales a picture down by area averaging while its rows arrive, top row first, so that the
// picture is never held at full size: only the result and one or two rows of sums are.
class ScaleDownRows {
public:
    // From `sourceWidth` × `sourceHeight` to `width` × `height`, each no larger than the source's.
    ScaleDownRows(int sourceWidth, int sourceHeight, int width, int height);
    // `count` rows in the working layout (premultiplied ARGB, stride sourceWidth × 4), following
    // the rows given before.
    void addRows(const uint8_t* rows, int count);
    // Every source row has been added.
    bool isComplete() const { return m_sourceRow >= m_sourceHeight; }
    // The scaled pixels in the working layout, once complete; the scaler is empty afterwards.
    std::vector<uint8_t> takePixels() { return std::move(m_out); }

private:
    void addRow(const uint8_t* row);
    void emitRow(int y);

    int m_sourceWidth, m_sourceHeight, m_width, m_height;
    double m_rx, m_ry;
    // For each output column: its first and last source column and their weights.
    std::vector<int> m_first, m_last;
    std::vector<float> m_firstWeight, m_lastWeight;
    std::vector<float> m_row;      // the source row averaged across, one output row wide
    std::vector<float> m_sums[2];  // the output row being summed and the one after it
    int m_sourceRow = 0;
    int m_outRow = 0;
    std::vector<uint8_t> m_out;
};
