/*
 * Shrinks pictures that exceed a pixel cap by averaging areas. The free functions choose the
 * target size and scale a picture already in memory, while ScaleDownRows does the work for rows
 * that arrive in order. It fixes the horizontal spans and weights once, folds each source row into
 * running sums, and writes an output row as soon as its sums are full. Its pixels are ready to
 * take only after the last source row.
 */
#include "Graphics/ImageScaleDown.h"
#include "Graphics/BitmapContext.h"
#include <algorithm>
#include <cmath>

bool imageNeedsScaleDown(int width, int height, double maxPixels)
{
    // Multiplying as int would overflow for a picture such as 50000 × 50000.
    return double(width) * double(height) > maxPixels;
}

QSize scaledDownImageSize(int width, int height, double maxPixels)
{
    // Sizes of zero or less leave here too, before S is used as a divisor.
    if (width <= 0 || height <= 0 || !imageNeedsScaleDown(width, height, maxPixels)) return QSize(width, height);
    const double L = std::max(width, height), S = std::min(width, height);
    // A long side s gives about s² × S / L pixels, so the root meets the cap and the rest stays
    // below it. For 400 × 100 and a cap of 10000: sqrt(4 × 10000) − 1 = 199, the factor is 0.4975,
    // and the result is 199 × 49.
    const double side = std::floor(std::sqrt(L / S * maxPixels)) - 1.0;
    // The picture is fitted into a side × side square.
    const double factor = std::min(side / width, side / height);
    // Whole pixels of the scaled extent; the small allowance keeps a product like 8001 × (7999 /
    // 8001) from landing a hair under its whole value.
    auto whole = [&](int v) { return std::max(1, int(std::floor(double(v) * factor + 1e-6))); };
    return QSize(whole(width), whole(height));
}

ImagePtr scaleDownImage(const ImagePtr& image, double maxPixels)
{
    if (!image) return nullptr;
    const QSize size = scaledDownImageSize(image->pixelWidth(), image->pixelHeight(), maxPixels);
    // An unchanged size shares the caller's image instead of resampling it.
    if (size == QSize(image->pixelWidth(), image->pixelHeight())) return image;
    std::vector<uint8_t> px = resampleARGB(image->data(), image->pixelWidth(), image->pixelHeight(), size.width(), size.height());
    ImagePtr scaled = Image::fromPixels(std::move(px), size.width(), size.height());
    return scaled ? scaled->withProperties(image->properties()) : nullptr;
}

ScaleDownRows::ScaleDownRows(int sourceWidth, int sourceHeight, int width, int height)
    : m_sourceWidth(sourceWidth)
    , m_sourceHeight(sourceHeight)
    , m_width(std::clamp(width, 1, std::max(1, sourceWidth)))
    , m_height(std::clamp(height, 1, std::max(1, sourceHeight)))
{
    m_rx = double(m_sourceWidth) / m_width;
    m_ry = double(m_sourceHeight) / m_height;
    m_first.resize(size_t(m_width));
    m_last.resize(size_t(m_width));
    m_firstWeight.resize(size_t(m_width));
    m_lastWeight.resize(size_t(m_width));
    for (int x = 0; x < m_width; ++x) {
        // Output column x covers the source span [a, b). Going from 5 columns to 2, column 0
        // covers [0, 2.5): sources 0 and 1 count fully and source 2 by 0.5, and column 1 takes the
        // other half of source 2.
        const double a = x * m_rx, b = std::min(double(m_sourceWidth), (x + 1) * m_rx);
        int first = int(std::floor(a)), last = std::min(m_sourceWidth - 1, int(std::ceil(b)) - 1);
        last = std::max(first, last);
        m_first[size_t(x)] = first;
        m_last[size_t(x)] = last;
        // A span inside one source column has its whole weight in the first entry, since addRow
        // skips the last one.
        if (first == last) {
            m_firstWeight[size_t(x)] = float(b - a);
            m_lastWeight[size_t(x)] = 0;
        } else {
            m_firstWeight[size_t(x)] = float(first + 1 - a);
            m_lastWeight[size_t(x)] = float(b - last);
        }
    }
    m_row.resize(size_t(m_width) * 4);
    m_sums[0].assign(size_t(m_width) * 4, 0.0f);
    m_sums[1].assign(size_t(m_width) * 4, 0.0f);
    m_out.resize(size_t(m_width) * size_t(m_height) * 4);
}

void ScaleDownRows::addRows(const uint8_t* rows, int count)
{
    // Rows beyond the source height are ignored.
    for (int i = 0; i < count && !isComplete(); ++i) addRow(rows + size_t(i) * size_t(m_sourceWidth) * 4);
}

void ScaleDownRows::addRow(const uint8_t* row)
{
    // Across: each output column sums the source columns it covers, the end ones in part.
    for (int x = 0; x < m_width; ++x) {
        const int first = m_first[size_t(x)], last = m_last[size_t(x)];
        const uint8_t* p = row + size_t(first) * 4;
        const float wf = m_firstWeight[size_t(x)];
        float s0 = p[0] * wf, s1 = p[1] * wf, s2 = p[2] * wf, s3 = p[3] * wf;
        if (last > first) {
            for (int c = first + 1; c < last; ++c) {
                p += 4;
                s0 += p[0];
                s1 += p[1];
                s2 += p[2];
                s3 += p[3];
            }
            p = row + size_t(last) * 4;
            const float wl = m_lastWeight[size_t(x)];
            s0 += p[0] * wl;
            s1 += p[1] * wl;
            s2 += p[2] * wl;
            s3 += p[3] * wl;
        }
        float* d = m_row.data() + size_t(x) * 4;
        d[0] = s0;
        d[1] = s1;
        d[2] = s2;
        d[3] = s3;
    }
    // Down: the source row's span [y, y + 1) falls into one output row or straddles two.
    const double top = m_sourceRow, bottom = m_sourceRow + 1.0;
    // The constructor keeps m_ry at 1 or more, so a source row touches at most two output rows,
    // and the parity of y is enough to tell their sums apart.
    const int y = std::min(m_height - 1, int(top / m_ry));
    const double split = (y + 1) * m_ry;
    const float inFirst = float(std::min(bottom, split) - top);
    float* sums = m_sums[y & 1].data();
    for (size_t i = 0; i < m_row.size(); ++i) sums[i] += m_row[i] * inFirst;
    if (bottom > split && y + 1 < m_height) {
        const float inNext = float(bottom - split);
        float* next = m_sums[(y + 1) & 1].data();
        for (size_t i = 0; i < m_row.size(); ++i) next[i] += m_row[i] * inNext;
    }
    // Advanced before the test below, which needs the number of rows consumed. The tolerance there
    // absorbs rounding in the edge, and completion flushes whatever row is left.
    ++m_sourceRow;
    // An output row is done once the source rows have passed its lower edge.
    while (m_outRow < m_height && (m_sourceRow >= (m_outRow + 1) * m_ry - 1e-9 || isComplete())) emitRow(m_outRow++);
}

void ScaleDownRows::emitRow(int y)
{
    float* sums = m_sums[y & 1].data();
    // The sums are weighted by covered area, so dividing by the area of one output pixel makes
    // them averages.
    const float inv = float(1.0 / (m_rx * m_ry));
    uint8_t* d = m_out.data() + size_t(y) * size_t(m_width) * 4;
    for (int x = 0; x < m_width; ++x) {
        const float* s = sums + size_t(x) * 4;
        const uint8_t a = uint8_t(std::clamp(std::lround(s[0] * inv), 0L, 255L));
        d[0] = a;
        // Premultiplied colour never exceeds its alpha.
        for (int c = 1; c < 4; ++c) d[c] = uint8_t(std::clamp(std::lround(s[c] * inv), 0L, long(a)));
        d += 4;
    }
    // Output row y + 2 reuses this buffer and must start from zero.
    std::fill(m_sums[y & 1].begin(), m_sums[y & 1].end(), 0.0f);
}
