#pragma once
// The 4-connected scanline seed fill over 32-bit pixels and the line rasteriser the cell effects
// draw their outlines with.
//
// The fill works through a pixel processor that reads whole 32-bit pixels and writes the fill
// value; effects supply processors that collect or mark instead of writing. Segments wait on a
// fixed stack of kFloodFillStack entries: a region that needs more drops the surplus, and the
// unreached part is left as it was for the caller's region scan to pick up.
#include <cstdint>
#include <cstring>

inline constexpr int kFloodFillStack = 10000;

class CPixelProcessorBase {
public:
    CPixelProcessorBase(uint8_t* buffer, int width, int height, int bypr)
        : m_buffer(buffer), m_width(width), m_height(height), m_bypr(bypr)
    {
    }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    uint32_t getPixel(int x, int y) const
    {
        if (!inside(x, y)) return 0;
        uint32_t v;
        std::memcpy(&v, m_buffer + size_t(y) * size_t(m_bypr) + size_t(x) * 4, 4);
        return v;
    }
    void putPixel(int x, int y, uint32_t value)
    {
        if (!inside(x, y)) return;
        std::memcpy(m_buffer + size_t(y) * size_t(m_bypr) + size_t(x) * 4, &value, 4);
    }

protected:
    uint8_t* m_buffer;
    int m_width, m_height, m_bypr;
};

// Segment coordinates are 32-bit, so pictures of any size the bitmap layer accepts can be filled.
template <class Processor>
class CFloodFill {
public:
    CFloodFill(Processor& processor, int x, int y, uint32_t value) : m_pp(processor), m_x(x), m_y(y), m_value(value) {}

    void process()
    {
        if (!m_pp.inside(m_x, m_y)) return;
        const uint32_t ov = m_pp.getPixel(m_x, m_y);
        // Writing the value the region already holds would refill it for ever.
        if (ov == m_value) return;
        const int W = m_pp.width();
        m_sp = 0;
        push(m_y, m_x, m_x, 1);
        push(m_y + 1, m_x, m_x, -1);
        while (m_sp > 0) {
            const Segment s = m_stack[--m_sp];
            const int y = s.y + s.dy, x1 = s.x1, x2 = s.x2, dy = s.dy;
            int x = x1;
            for (; x >= 0 && m_pp.getPixel(x, y) == ov; --x) m_pp.putPixel(x, y, m_value);
            int l = x1;
            bool skip = x >= x1;
            if (!skip) {
                l = x + 1;
                if (l < x1) push(y, l, x1 - 1, -dy);
                x = x1 + 1;
            }
            do {
                if (!skip) {
                    for (; x <= W - 1 && m_pp.getPixel(x, y) == ov; ++x) m_pp.putPixel(x, y, m_value);
                    push(y, l, x - 1, dy);
                    if (x > x2 + 1) push(y, x2 + 1, x - 1, -dy);
                }
                skip = false;
                for (++x; x <= x2 && m_pp.getPixel(x, y) != ov; ++x) {
                }
                l = x;
            } while (x <= x2);
        }
    }

private:
    struct Segment {
        int y, x1, x2, dy;
    };
    void push(int y, int x1, int x2, int dy)
    {
        if (m_sp < kFloodFillStack && y + dy >= 0 && y + dy < m_pp.height()) m_stack[m_sp++] = {y, x1, x2, dy};
    }

    Processor& m_pp;
    int m_x, m_y;
    uint32_t m_value;
    Segment m_stack[kFloodFillStack];
    int m_sp = 0;
};

// Fills the 4-connected region of equal 32-bit pixels around (x, y) with `value`.
void flood_fill(uint8_t* buffer, int width, int height, int bypr, int x, int y, uint32_t value);

// Visits the points of the 8-connected line from (x1, y1) to (x2, y2), both ends included, in
// order from the first end.
template <class Plot>
void walk_line(int x1, int y1, int x2, int y2, Plot plot)
{
    const long long dx = (long long)x2 - x1, dy = (long long)y2 - y1;
    const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool steep = adx < ady;
    const long long m = steep ? ady : adx, n = steep ? adx : ady;
    long long e = 2 * n - m;
    long long x = x1, y = y1;
    plot(x, y);
    for (long long i = 0; i < m; ++i) {
        const bool diag = e >= 0;
        if (steep) {
            y += sy;
            if (diag) x += sx;
        } else {
            x += sx;
            if (diag) y += sy;
        }
        plot(x, y);
        e += diag ? 2 * n - 2 * m : 2 * n;
    }
}

// Writes `value` into byte 0 of every pixel of the 8-connected line from (x1, y1) to (x2, y2),
// both ends included, that lies inside the buffer.
void draw_line_alpha(uint8_t* buffer, int width, int height, int bypr, int x1, int y1, int x2, int y2, uint8_t value);
