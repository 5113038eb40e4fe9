#pragma once
// A drawing surface over a caller's buffer in the working layout (A, R, G, B, premultiplied,
// stride width × 4). Coordinates have their origin at the top-left corner, y growing downward;
// code that thinks in y-up rectangles flips them first (y' = height − y − h).
#include "Graphics/Image.h"
#include <QRectF>
#include <cstdint>
#include <functional>
#include <memory>

enum class Interpolation { None, Low, High };

class BitmapContext {
public:
    // Does not take ownership of `data`.
    BitmapContext(uint8_t* data, int width, int height, uint32_t bitmapInfo = kPremultipliedFirst);
    static constexpr uint32_t kPremultipliedFirst = 2; // alpha first, premultiplied

    uint8_t* data() const { return m_data; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_width * 4; }
    uint32_t bitmapInfo() const { return m_bitmapInfo; }

    void setInterpolationQuality(Interpolation q) { m_quality = q; }
    // Draws `image` scaled into `rect` (source-over, premultiplied), clipped to the bitmap.
    void drawImage(const Image& image, const QRectF& rect);
    // drawImage with the same bytes, for a picture drawn small again and again (a large photo in
    // one thumbnail after another): the last few small copies are kept, each as long as its
    // picture lives, and reused when the same picture is drawn at the same size and quality.
    void drawSharedImage(const ImagePtr& image, const QRectF& rect);
    // Fills `rect` with a premultiplied ARGB colour (copy, not blend).
    void fillRect(const QRectF& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b);
    void clear();
    // An image of the current contents; shares no memory with the buffer.
    ImagePtr makeImage(QSizeF pointSize = {}) const;

private:
    // Source-over of a dw × dh picture whose top-left corner lands on (x0, y0), clipped.
    void blendOver(const uint8_t* scaledData, int x0, int y0, int dw, int dh);
    // The same for one row of dw pixels landing on row y.
    void blendRow(const uint8_t* row, int x0, int y, int dw);

    uint8_t* m_data;
    int m_width, m_height;
    uint32_t m_bitmapInfo;
    Interpolation m_quality = Interpolation::High;
};

// Makes a zero-filled bitmap of the working layout with a context over it. The buffer belongs to
// the caller, who frees it with std::free after dropping the context. Nothing when it cannot be
// made (the reason goes to standard error).
std::unique_ptr<BitmapContext> CreateARGBBitmapContext(int width, int height);

// The rows of `image` drawn into a dw × dh bitmap as drawImage draws it at the origin, before
// they meet the bitmap: each row of dw pixels (A, R, G, B premultiplied) goes to row(y, bytes)
// once, from several threads at once. For callers that put the rows into a layout of their own
// without a picture-size bitmap between.
void drawnRows(const Image& image, int dw, int dh, Interpolation q, const std::function<void(int y, const uint8_t* bytes)>& row);

// Resamples an ARGB image to a new pixel size: area averaging when shrinking, bilinear when
// enlarging (per axis).
std::vector<uint8_t> resampleARGB(const uint8_t* src, int sw, int sh, int dw, int dh);
