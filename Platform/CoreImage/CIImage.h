#pragma once
// The lazy image graph. A CIImage is an immutable recipe for pixels over an extent in pixel space
// with y growing upward (the origin is the lower-left corner of a picture). Nothing is computed
// until a CIContext or an accumulator renders a region; then every node fills the region it is
// asked for in premultiplied float RGBA, reading only what it needs of its inputs.
#include "Graphics/Image.h"
#include <QMetaType>
#include <QRectF>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CIImage;
using CIImagePtr = std::shared_ptr<const CIImage>;

// A premultiplied RGBA sample in the working space, nominally 0..1 (not clamped inside the graph).
struct CIPixel {
    float r = 0, g = 0, b = 0, a = 0;
};

// A whole-pixel rectangle in the graph's y-up space: x, y name the lower-left pixel.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int top() const { return y + height; }
    size_t area() const { return isEmpty() ? 0 : size_t(width) * size_t(height); }
    PixelRect intersected(const PixelRect& o) const;
    PixelRect adjusted(int pad) const { return {x - pad, y - pad, width + 2 * pad, height + 2 * pad}; }
    bool operator==(const PixelRect&) const = default;
    // The smallest whole-pixel rectangle holding `r`.
    static PixelRect enclosing(const QRectF& r);
};

// A 2-D affine map in the Core Graphics convention: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    // This map followed by `then`.
    AffineTransform concatenated(const AffineTransform& then) const;
    AffineTransform inverted() const; // the identity when singular
    double determinant() const { return a * d - b * c; }
    QPointF map(QPointF p) const { return {a * p.x() + c * p.y() + tx, b * p.x() + d * p.y() + ty}; }
    QRectF mapRect(const QRectF& r) const; // bounding box of the mapped corners
    bool isAxisAligned() const { return b == 0 && c == 0; }
    bool operator==(const AffineTransform&) const = default;
};

// A short vector of numbers, the value type of vector-valued filter inputs.
class CIVector {
public:
    CIVector() = default;
    CIVector(double x, double y) : m_v{x, y, 0, 0}, m_count(2) {}
    CIVector(double x, double y, double z, double w) : m_v{x, y, z, w}, m_count(4) {}
    static CIVector vectorWithX(double x, double y, double z, double w) { return {x, y, z, w}; }
    double x() const { return m_v[0]; }
    double y() const { return m_v[1]; }
    double z() const { return m_v[2]; }
    double w() const { return m_v[3]; }
    double valueAtIndex(int i) const { return i >= 0 && i < 4 ? m_v[size_t(i)] : 0.0; }
    int count() const { return m_count; }
    bool operator==(const CIVector&) const = default;

private:
    std::array<double, 4> m_v{0, 0, 0, 0};
    int m_count = 0;
};

class CIImage : public std::enable_shared_from_this<CIImage> {
public:
    virtual ~CIImage() = default;
    CIImage(const CIImage&) = delete;
    CIImage& operator=(const CIImage&) = delete;

    // A picture of the working layout; its top row becomes the highest row of the extent
    // (0, 0, pixel width, pixel height). Nothing for a missing image.
    static CIImagePtr imageWithImage(const ImagePtr& image);
    // 16-bit premultiplied RGBA rows, lowest row first, covering `extent` (shared, not copied).
    static CIImagePtr imageWithRGBA16(std::shared_ptr<const std::vector<uint16_t>> pixels, const PixelRect& extent);
    // An opaque grey picture of 16-bit levels, lowest row first, covering `extent` (shared, not
    // copied): a quarter of the memory of RGBA for a full-size mask.
    static CIImagePtr imageWithGrey16(std::shared_ptr<const std::vector<uint16_t>> levels, const PixelRect& extent);
    // Nothing anywhere, with an empty extent.
    static CIImagePtr emptyImage();

    QRectF extent() const { return m_extent; }
    bool isEmpty() const { return m_extent.isEmpty(); }

    CIImagePtr imageByApplyingTransform(const AffineTransform& t) const;
    CIImagePtr imageByCroppingToRect(const QRectF& rect) const;

    // Evaluation, used by contexts, accumulators, filters and kernels: fills `out` with
    // region.width × region.height premultiplied RGBA samples, lowest row first. Pixels outside
    // the extent are transparent. Safe to call from several threads at once.
    virtual void render(const PixelRect& region, float* out) const = 0;

protected:
    explicit CIImage(const QRectF& extent) : m_extent(extent) {}

private:
    QRectF m_extent;
};

// Renders `image` over `region` into a new buffer (see CIImage::render).
std::vector<float> renderToBuffer(const CIImage& image, const PixelRect& region);

// Uninitialised float scratch for one evaluation step, taken from a per-thread pool and given
// back when it goes: the bands of a render reuse the same memory instead of mapping and zeroing
// fresh pages for every band.
class ScratchBuffer {
public:
    explicit ScratchBuffer(size_t floats);
    // `region` rendered from `image` into new scratch.
    ScratchBuffer(const CIImage& image, const PixelRect& region);
    ~ScratchBuffer();
    ScratchBuffer(ScratchBuffer&& o) noexcept : m_data(std::move(o.m_data)), m_capacity(o.m_capacity) { o.m_capacity = 0; }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    float* data() { return m_data.get(); }
    const float* data() const { return m_data.get(); }
    // Frees what the calling thread keeps pooled.
    static void releasePool();

private:
    std::unique_ptr<float[]> m_data;
    size_t m_capacity = 0;
};

Q_DECLARE_METATYPE(CIImagePtr)
Q_DECLARE_METATYPE(CIVector)
Q_DECLARE_METATYPE(AffineTransform)
