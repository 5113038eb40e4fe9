#pragma once
// A picture with copies of itself halved again and again (a small pyramid), made once when the
// picture is installed, so that drawing it at any zoom scales down at most by two from the
// nearest copy and never visits the whole full-size picture for a small view of it.
#include <QImage>
#include <QRectF>
#include <vector>

class QPainter;

class ImagePyramid {
public:
    ImagePyramid() = default;
    // Halves `image` (premultiplied ARGB) until the next copy would be under `smallestSide`
    // pixels on its longer side.
    explicit ImagePyramid(QImage image, int smallestSide = 256);

    bool isNull() const { return m_levels.empty(); }
    const QImage& base() const;
    int levelCount() const { return int(m_levels.size()); }
    const QImage& level(int i) const { return m_levels[size_t(i)]; }
    // The smallest copy that still has at least `pixelsPerPoint` × `target` pixels each way.
    int levelFor(QSizeF target, double pixelsPerPoint = 1) const;

    // Draws the whole picture into `target` with the painter's current transform, from the
    // copy that fits and only the part of it that shows in `visible` (painter coordinates).
    void draw(QPainter& p, const QRectF& target, const QRectF& visible) const;

    // One halving step: each pixel the mean of a 2 × 2 block (the last row or column alone when
    // the side is odd).
    static QImage halved(const QImage& image);

private:
    std::vector<QImage> m_levels;
};
