/*
 * Implements the nodes of the lazy image graph and the geometry and scratch memory they share. The
 * factories at the end build nodes, each holding its input or samples by shared pointer. A render
 * call travels from the outer node inward: crop and transform nodes work out which region of their
 * input they need, render it into a ScratchBuffer and combine it into the caller's buffer, while
 * the leaf nodes convert stored samples to float. In every buffer the first row is the region's
 * lowest, and each node must write all of the region, because scratch memory arrives
 * uninitialised.
 */
#include "CoreImage/CIImage.h"
#include <algorithm>
#include <cmath>
#include <cstring>

PixelRect PixelRect::intersected(const PixelRect& o) const
{
    int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    int x1 = std::min(right(), o.right()), y1 = std::min(top(), o.top());
    // Rectangles that only touch or lie apart give a zero size, never a negative one, so area() is
    // 0 and row loops up to top() do not run.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::enclosing(const QRectF& r)
{
    // An empty rectangle loses its position as well and becomes 0, 0, 0, 0.
    if (r.isEmpty()) return {};
    // Far beyond any picture this program makes; keeps the int arithmetic defined.
    constexpr double lim = 1 << 28;
    // Rounding goes outward on both sides: a span from -0.2 to 2.1 becomes x = -1 with width 4.
    double x0 = std::clamp(std::floor(r.left()), -lim, lim), y0 = std::clamp(std::floor(r.top()), -lim, lim);
    double x1 = std::clamp(std::ceil(r.right()), -lim, lim), y1 = std::clamp(std::ceil(r.bottom()), -lim, lim);
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

// The order matters. Scaling by 2 and then moving by 3 takes x = 1 to 5, while moving first and
// scaling afterwards takes it to 8.
AffineTransform AffineTransform::concatenated(const AffineTransform& t) const
{
    return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d,
            tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const
{
    double det = determinant();
    // The identity returned here cannot be told from a real inverse, so a caller has to test the
    // determinant itself, as TransformImage::render does.
    if (det == 0 || !std::isfinite(det)) return {};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

QRectF AffineTransform::mapRect(const QRectF& r) const
{
    // All four corners are needed, because a rotation, shear or negative scale can make any of
    // them the outermost one.
    QPointF p[4] = {map(r.topLeft()), map(r.topRight()), map(r.bottomLeft()), map(r.bottomRight())};
    double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
    for (const QPointF& q : p) {
        x0 = std::min(x0, q.x()); x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y()); y1 = std::max(y1, q.y());
    }
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

std::vector<float> renderToBuffer(const CIImage& image, const PixelRect& region)
{
    std::vector<float> buf(region.area() * 4);
    if (!buf.empty()) image.render(region, buf.data());
    return buf;
}

namespace {

struct ScratchPool {
    std::vector<std::pair<std::unique_ptr<float[]>, size_t>> free;
};
// One pool per thread, so taking and returning buffers needs no lock. A buffer joins the pool of
// the thread that destroys it.
thread_local ScratchPool t_pool;
// Enough for the nested buffers of a deep graph; more would only hold memory.
constexpr size_t kPoolSize = 8;

} // namespace

// Best fit keeps large buffers for large requests: with 100, 400 and 1000 floats pooled, a request
// for 300 takes the 400. The old contents stay in the buffer, so the user must write every float
// before reading it.
ScratchBuffer::ScratchBuffer(size_t floats)
{
    auto& pool = t_pool.free;
    // The smallest pooled buffer that is large enough.
    size_t best = pool.size();
    for (size_t i = 0; i < pool.size(); ++i)
        if (pool[i].second >= floats && (best == pool.size() || pool[i].second < pool[best].second)) best = i;
    if (best < pool.size()) {
        m_data = std::move(pool[best].first);
        // The full capacity is kept rather than the requested size, so the buffer goes back to the
        // pool at its true size.
        m_capacity = pool[best].second;
        pool.erase(pool.begin() + std::ptrdiff_t(best));
    } else {
        m_capacity = std::max<size_t>(floats, 1);
        m_data.reset(new float[m_capacity]);
    }
}

ScratchBuffer::ScratchBuffer(const CIImage& image, const PixelRect& region) : ScratchBuffer(region.area() * 4)
{
    // The delegated constructor has already finished here, so if render throws, the destructor
    // still runs and returns the memory to the pool.
    if (!region.isEmpty()) image.render(region, data());
}

void ScratchBuffer::releasePool()
{
    // Buffers in use at this moment are not touched; they enter the pool when they are destroyed.
    t_pool.free.clear();
}

ScratchBuffer::~ScratchBuffer()
{
    // A moved-from buffer owns nothing and must not put a null entry into the pool.
    if (!m_data) return;
    auto& pool = t_pool.free;
    pool.emplace_back(std::move(m_data), m_capacity);
    // The pool may hold one entry too many for a moment. Dropping the smallest keeps the buffers
    // that can serve the most requests.
    if (pool.size() > kPoolSize) {
        auto smallest = std::min_element(pool.begin(), pool.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
        pool.erase(smallest);
    }
}

namespace {

class EmptyImage final : public CIImage {
public:
    EmptyImage() : CIImage(QRectF()) {}
    void render(const PixelRect& region, float* out) const override
    {
        std::fill(out, out + region.area() * 4, 0.0f);
    }
};

const std::array<float, 256>& byteTable()
{
    // Built once on first use; the language makes this initialisation safe when several threads
    // arrive together.
    static const std::array<float, 256> t = [] {
        std::array<float, 256> v{};
        for (int i = 0; i < 256; ++i) v[size_t(i)] = float(i) / 255.0f;
        return v;
    }();
    return t;
}

// Fills the part of `region` outside `bounds` with zeros and answers the part inside.
PixelRect clearOutside(const PixelRect& region, const PixelRect& bounds, float* out)
{
    PixelRect in = region.intersected(bounds);
    // Equal areas mean the region lies wholly inside the bounds, and the caller will overwrite
    // every sample, so clearing would be wasted work.
    if (in.area() == region.area()) return in;
    std::fill(out, out + region.area() * 4, 0.0f);
    return in;
}

// Leaf node over an 8-bit picture stored top row first. It flips the rows while reading: with h =
// 10, graph row 9 comes from stored row 0.
class BitmapImage final : public CIImage {
public:
    explicit BitmapImage(ImagePtr img)
        : CIImage(QRectF(0, 0, img->pixelWidth(), img->pixelHeight())), m_img(std::move(img))
    {
    }
    void render(const PixelRect& region, float* out) const override
    {
        const int w = m_img->pixelWidth(), h = m_img->pixelHeight();
        PixelRect in = clearOutside(region, {0, 0, w, h}, out);
        const auto& lut = byteTable();
        for (int y = in.y; y < in.top(); ++y) {
            // Row 0 of the picture is its top, the highest row of the extent.
            const uint8_t* s = m_img->data() + (size_t(h - 1 - y) * w + in.x) * 4;
            float* d = out + (size_t(y - region.y) * region.width + (in.x - region.x)) * 4;
            for (int x = 0; x < in.width; ++x, s += 4, d += 4) {
                // The stored byte order is alpha, red, green, blue; the output order is RGBA.
                // Values are only scaled to 0..1, so the colour must already be premultiplied.
                d[0] = lut[s[1]];
                d[1] = lut[s[2]];
                d[2] = lut[s[3]];
                d[3] = lut[s[0]];
            }
        }
    }

private:
    ImagePtr m_img;
};

class RGBA16Image final : public CIImage {
public:
    RGBA16Image(std::shared_ptr<const std::vector<uint16_t>> px, const PixelRect& r)
        : CIImage(QRectF(r.x, r.y, r.width, r.height)), m_px(std::move(px)), m_rect(r)
    {
    }
    void render(const PixelRect& region, float* out) const override
    {
        PixelRect in = clearOutside(region, m_rect, out);
        for (int y = in.y; y < in.top(); ++y) {
            // Stored rows already run from the lowest up, so there is no flip here. Source offsets
            // count from m_rect, output offsets from the region.
            const uint16_t* s = m_px->data() + (size_t(y - m_rect.y) * m_rect.width + (in.x - m_rect.x)) * 4;
            float* d = out + (size_t(y - region.y) * region.width + (in.x - region.x)) * 4;
            for (int i = 0; i < in.width * 4; ++i) d[i] = float(s[i]) * (1.0f / 65535.0f);
        }
    }

private:
    std::shared_ptr<const std::vector<uint16_t>> m_px;
    PixelRect m_rect;
};

// Leaf node with one level per pixel, spread over three colour channels. Alpha is 1 inside the
// rectangle, so even black is opaque there, while outside it everything is transparent.
class Grey16Image final : public CIImage {
public:
    Grey16Image(std::shared_ptr<const std::vector<uint16_t>> levels, const PixelRect& r)
        : CIImage(QRectF(r.x, r.y, r.width, r.height)), m_levels(std::move(levels)), m_rect(r)
    {
    }
    void render(const PixelRect& region, float* out) const override
    {
        PixelRect in = clearOutside(region, m_rect, out);
        for (int y = in.y; y < in.top(); ++y) {
            const uint16_t* s = m_levels->data() + size_t(y - m_rect.y) * m_rect.width + (in.x - m_rect.x);
            float* d = out + (size_t(y - region.y) * region.width + (in.x - region.x)) * 4;
            for (int x = 0; x < in.width; ++x, d += 4) {
                const float v = float(s[x]) * (1.0f / 65535.0f);
                d[0] = d[1] = d[2] = v;
                d[3] = 1.0f;
            }
        }
    }

private:
    std::shared_ptr<const std::vector<uint16_t>> m_levels;
    PixelRect m_rect;
};

// Limits its input to the pixels of a rectangle. The extent may stay fractional, while m_pixels
// holds the whole pixels that render lets through.
class CropImage final : public CIImage {
public:
    CropImage(CIImagePtr input, const QRectF& rect)
        : CIImage(input->extent().intersected(rect)), m_input(std::move(input))
    {
        // A pixel belongs to the crop when its centre lies inside the rectangle.
        QRectF e = extent();
        // For edges at 0.6 and 3.4 this gives x0 = 1 and x1 = 3, so pixels 1 and 2 remain, with
        // centres at 1.5 and 2.5.
        int x0 = int(std::ceil(e.left() - 0.5)), x1 = int(std::floor(e.right() - 0.5)) + 1;
        int y0 = int(std::ceil(e.top() - 0.5)), y1 = int(std::floor(e.bottom() - 0.5)) + 1;
        m_pixels = e.isEmpty() ? PixelRect{} : PixelRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    void render(const PixelRect& region, float* out) const override
    {
        PixelRect in = region.intersected(m_pixels);
        if (in.area() == region.area()) {
            // A region wholly inside the crop goes straight to the input, without scratch or
            // copying.
            m_input->render(region, out);
            return;
        }
        std::fill(out, out + region.area() * 4, 0.0f);
        if (in.isEmpty()) return;
        // Only the visible part is rendered, tightly packed at in.width, so its rows must be
        // copied one by one into the wider rows of the output.
        ScratchBuffer part(*m_input, in);
        for (int y = 0; y < in.height; ++y)
            std::memcpy(out + (size_t(in.y - region.y + y) * region.width + (in.x - region.x)) * 4,
                        part.data() + size_t(y) * in.width * 4, size_t(in.width) * 4 * sizeof(float));
    }

private:
    CIImagePtr m_input;
    PixelRect m_pixels;
};

// Weights of the input samples one output sample reads along one axis.
struct Taps {
    // Input pixel that w[0] applies to; w[k] belongs to pixel first + k. It may lie outside the
    // input, and the reader must check for that.
    int first = 0;
    std::vector<float> w;
};

// Output pixel i covers [i, i + 1); its input interval is [(i − t) / s, (i + 1 − t) / s].
// Enlarging (|s| ≥ 1) interpolates linearly between pixel centres; shrinking averages the area
// the output pixel covers, so a mask scaled far down keeps its soft edges instead of aliasing.
std::vector<Taps> axisTaps(int first, int count, double s, double t)
{
    std::vector<Taps> taps(size_t(std::max(0, count)));
    for (int k = 0; k < count; ++k) {
        Taps& tp = taps[size_t(k)];
        double i = first + k;
        if (std::fabs(s) >= 1.0) {
            // Maps the output centre back to the input, measured from pixel centres. With s = 2
            // and t = 0, output pixel 0 gives u = -0.25, so pixels -1 and 0 get weights 0.25 and
            // 0.75.
            double u = (i + 0.5 - t) / s - 0.5;
            double f0 = std::floor(u);
            float f = float(u - f0);
            tp.first = int(f0);
            // A whole-pixel move lands exactly on centres and needs one sample, so the picture is
            // copied without blur.
            if (f == 0.0f) tp.w = {1.0f};
            else tp.w = {1.0f - f, f};
        } else {
            double lo = (i - t) / s, hi = (i + 1 - t) / s;
            // A negative scale mirrors the axis and turns the interval round.
            if (lo > hi) std::swap(lo, hi);
            double span = hi - lo;
            int s0 = int(std::floor(lo)), s1 = int(std::ceil(hi));
            tp.first = s0;
            for (int p = s0; p < s1; ++p) {
                // Each input pixel counts by the share of the interval it covers, so the weights
                // add up to 1. With s = 0.4 and t = 0, output pixel 0 covers 0 to 2.5 and gets
                // weights 0.4, 0.4 and 0.2.
                double cover = std::min(hi, double(p + 1)) - std::max(lo, double(p));
                tp.w.push_back(float(cover / span));
            }
        }
    }
    return taps;
}

// The input range [lo, hi) the taps read, clipped to [b0, b1).
std::pair<int, int> tapRange(const std::vector<Taps>& taps, int b0, int b1)
{
    // Starting from the opposite ends makes the range empty when there are no taps.
    int lo = b1, hi = b0;
    for (const Taps& t : taps) {
        lo = std::min(lo, t.first);
        hi = std::max(hi, t.first + int(t.w.size()));
    }
    return {std::max(lo, b0), std::min(hi, b1)};
}

// Resamples its input through an affine map. Scales, flips and moves along the axes take two
// one-dimensional passes; maps with rotation or shear look up each output pixel through the
// inverse.
class TransformImage final : public CIImage {
public:
    TransformImage(CIImagePtr input, const AffineTransform& t)
        : CIImage(input->isEmpty() ? QRectF() : t.mapRect(input->extent())), m_input(std::move(input)), m_t(t),
          m_inv(t.inverted()), m_bounds(PixelRect::enclosing(m_input->extent()))
    {
    }

    void render(const PixelRect& region, float* out) const override
    {
        // Both paths rely on this clearing: they return early when nothing is visible, and the
        // vertical pass adds onto the output.
        std::fill(out, out + region.area() * 4, 0.0f);
        // A singular map must stop here, since axisTaps divides by the scale and m_inv would be
        // the identity.
        if (m_t.determinant() == 0 || m_bounds.isEmpty()) return;
        if (m_t.isAxisAligned()) renderSeparable(region, out);
        else renderGeneral(region, out);
    }

private:
    void renderSeparable(const PixelRect& region, float* out) const
    {
        auto tx = axisTaps(region.x, region.width, m_t.a, m_t.tx);
        auto ty = axisTaps(region.y, region.height, m_t.d, m_t.ty);
        auto [x0, x1] = tapRange(tx, m_bounds.x, m_bounds.right());
        auto [y0, y1] = tapRange(ty, m_bounds.y, m_bounds.top());
        if (x1 <= x0 || y1 <= y0) return;
        PixelRect src{x0, y0, x1 - x0, y1 - y0};
        ScratchBuffer in(*m_input, src);
        // Horizontal pass over every source row, then the vertical pass into the output.
        ScratchBuffer mid(size_t(src.height) * region.width * 4);
        for (int r = 0; r < src.height; ++r) {
            const float* row = in.data() + size_t(r) * src.width * 4;
            float* m = mid.data() + size_t(r) * region.width * 4;
            for (int x = 0; x < region.width; ++x) {
                const Taps& t = tx[size_t(x)];
                float acc[4] = {0, 0, 0, 0};
                for (size_t k = 0; k < t.w.size(); ++k) {
                    int sx = t.first + int(k);
                    // Samples beyond the input count as transparent, and the remaining weights are
                    // not scaled up, so the border fades out smoothly.
                    if (sx < x0 || sx >= x1) continue;
                    const float* p = row + size_t(sx - x0) * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += t.w[k] * p[c];
                }
                for (int c = 0; c < 4; ++c) m[x * 4 + c] = acc[c];
            }
        }
        // Walks whole rows of mid, adding each weighted source row to the output row.
        for (int y = 0; y < region.height; ++y) {
            const Taps& t = ty[size_t(y)];
            float* o = out + size_t(y) * region.width * 4;
            for (size_t k = 0; k < t.w.size(); ++k) {
                int sy = t.first + int(k);
                if (sy < y0 || sy >= y1) continue;
                const float* m = mid.data() + size_t(sy - y0) * region.width * 4;
                const float w = t.w[k];
                for (int i = 0; i < region.width * 4; ++i) o[i] += w * m[i];
            }
        }
    }

    void renderGeneral(const PixelRect& region, float* out) const
    {
        QRectF back = m_inv.mapRect(QRectF(region.x, region.y, region.width, region.height));
        // The extra pixel on each side leaves room for the neighbours that interpolation reads
        // around a mapped centre.
        PixelRect src = PixelRect::enclosing(back).adjusted(1).intersected(m_bounds);
        if (src.isEmpty()) return;
        ScratchBuffer in(*m_input, src);
        auto at = [&](int x, int y, int c) -> float {
            if (x < src.x || y < src.y || x >= src.right() || y >= src.top()) return 0.0f;
            return in.data()[(size_t(y - src.y) * src.width + (x - src.x)) * 4 + size_t(c)];
        };
        for (int y = 0; y < region.height; ++y)
            for (int x = 0; x < region.width; ++x) {
                // Sampling is done at pixel centres: add 0.5 before mapping back, then subtract it
                // to count from input centres.
                QPointF p = m_inv.map(QPointF(region.x + x + 0.5, region.y + y + 0.5));
                double u = p.x() - 0.5, v = p.y() - 0.5;
                int ix = int(std::floor(u)), iy = int(std::floor(v));
                float fx = float(u - ix), fy = float(v - iy);
                float* o = out + (size_t(y) * region.width + x) * 4;
                for (int c = 0; c < 4; ++c) {
                    // Since y grows upward, row iy + 1 is the upper neighbour and gets the weight
                    // fy.
                    float top = at(ix, iy + 1, c) * (1 - fx) + at(ix + 1, iy + 1, c) * fx;
                    float bottom = at(ix, iy, c) * (1 - fx) + at(ix + 1, iy, c) * fx;
                    o[c] = bottom * (1 - fy) + top * fy;
                }
            }
    }

    CIImagePtr m_input;
    AffineTransform m_t, m_inv;
    PixelRect m_bounds;
};

} // namespace

CIImagePtr CIImage::imageWithImage(const ImagePtr& image)
{
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
    return std::make_shared<BitmapImage>(image);
}

CIImagePtr CIImage::imageWithRGBA16(std::shared_ptr<const std::vector<uint16_t>> pixels, const PixelRect& extent)
{
    // The nodes index their samples without further checks, so a buffer too short for the extent
    // is turned away here.
    if (!pixels || extent.isEmpty() || pixels->size() < extent.area() * 4) return emptyImage();
    return std::make_shared<RGBA16Image>(std::move(pixels), extent);
}

CIImagePtr CIImage::imageWithGrey16(std::shared_ptr<const std::vector<uint16_t>> levels, const PixelRect& extent)
{
    if (!levels || extent.isEmpty() || levels->size() < extent.area()) return emptyImage();
    return std::make_shared<Grey16Image>(std::move(levels), extent);
}

CIImagePtr CIImage::emptyImage()
{
    // One shared instance is enough, as the node has no state that differs between uses.
    static const CIImagePtr empty = std::make_shared<EmptyImage>();
    return empty;
}

CIImagePtr CIImage::imageByApplyingTransform(const AffineTransform& t) const
{
    // The identity adds no node. shared_from_this requires that the image is already owned by a
    // shared pointer.
    if (t == AffineTransform()) return shared_from_this();
    return std::make_shared<TransformImage>(shared_from_this(), t);
}

CIImagePtr CIImage::imageByCroppingToRect(const QRectF& rect) const
{
    return std::make_shared<CropImage>(shared_from_this(), rect);
}
