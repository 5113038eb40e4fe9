#pragma once
// How the bundle effects lay an overlay picture over the picture: proportionally, with x and y
// exchanged when the picture and the overlay bitmap have strictly opposite orientations (a square
// picture is never read transposed).
#include "PostProcess/Additional/ImageEditable.h"
#include <vector>

namespace overlay {

inline bool transposed(int W, int H, const ImageEditable& o)
{
    const uint64_t tw = o.width(), th = o.height();
    return (W > H && tw < th) || (W < H && tw > th);
}

// Nearest sample of an overlay scaled to the picture (or to its transpose).
inline rgb_t nearest(const ImageEditable& o, int x, int y, int W, int H)
{
    return transposed(W, H, o) ? o.get_pixel_relative_x(y, x, H, W) : o.get_pixel_relative_x(x, y, W, H);
}

// Bilinear sample of an overlay kept at its own size.
inline rgb_t bilinear(const ImageEditable& o, int x, int y, int W, int H)
{
    return transposed(W, H, o) ? o.get_pixel_relative_e_x(y, x, H, W) : o.get_pixel_relative_e_x(x, y, W, H);
}

// nearest() for row loops: the overlay index of every picture column is worked out once per run
// and that of a picture row once per row, by the same expressions, so the same pixels are read.
class NearestSampler {
public:
    void prepare(const ImageEditable* o, int W, int H)
    {
        m_o = o;
        m_W = W;
        m_H = H;
        m_columns.clear();
        if (!o || W <= 0 || H <= 0) return;
        m_transposed = transposed(W, H, *o);
        const float n = float(m_transposed ? o->height() : o->width());
        m_columns.resize(size_t(W));
        for (int x = 0; x < W; ++x) m_columns[size_t(x)] = int(float(x) / float(W) * n);
    }
    int rowIndex(int y) const
    {
        if (!m_o || m_H <= 0) return 0;
        return int(float(y) / float(m_H) * float(m_transposed ? m_o->width() : m_o->height()));
    }
    // The overlay at picture (x, y), rowIndex being rowIndex(y).
    rgb_t at(int x, int y, int rowIndex) const
    {
        if (!m_o) return {};
        if (x < 0 || size_t(x) >= m_columns.size()) return nearest(*m_o, x, y, m_W, m_H);
        const int c = m_columns[size_t(x)];
        return m_transposed ? m_o->get_pixel_x(rowIndex, c) : m_o->get_pixel_x(c, rowIndex);
    }

private:
    const ImageEditable* m_o = nullptr;
    int m_W = 0, m_H = 0;
    bool m_transposed = false;
    std::vector<int> m_columns;
};

} // namespace overlay
