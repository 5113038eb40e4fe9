#include "Graphics/ImageTransform.h"
#include "Foundation/Parallel.h"
#include "Graphics/PixelBuffer.h"
#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Output tiles: a quarter turn reads the source down its columns, so rows are done in short
// runs that keep the source lines they touch in cache.
constexpr int kTile = 64;

// An angle in (−360, 360) as a whole number of quarter turns, or −1 when it is not one.
int quarterTurns(double angle)
{
    const double a = std::fmod(angle, 360.0);
    const double q = a / 90.0;
    const double r = std::round(q);
    if (std::abs(q - r) > 1e-9) return -1;
    return ((int(r) % 4) + 4) % 4;
}

// The source pixel of an output pixel for mirrors and quarter turns: source = origin + u·du + v·dv.
struct IntMap {
    int ox = 0, oy = 0, dux = 1, duy = 0, dvx = 0, dvy = 1;
};

IntMap dihedralMap(int W, int H, int turns, bool flipH, bool flipV, QPoint outOrigin)
{
    // Forward map of source pixel indices onto the turned picture's, as p' = A·p + t.
    auto forward = [&](int x, int y) {
        if (flipH) x = W - 1 - x;
        if (flipV) y = H - 1 - y;
        int w = W, h = H;
        for (int i = 0; i < turns; ++i) {
            const int nx = h - 1 - y, ny = x;
            x = nx;
            y = ny;
            std::swap(w, h);
        }
        return QPoint(x, y);
    };
    const QPoint t = forward(0, 0);
    const QPoint a0 = forward(1, 0) - t, a1 = forward(0, 1) - t;
    // A is a signed permutation, so its inverse is its transpose.
    IntMap m;
    m.dux = a0.x();
    m.duy = a1.x();
    m.dvx = a0.y();
    m.dvy = a1.y();
    const int px = outOrigin.x() - t.x(), py = outOrigin.y() - t.y();
    m.ox = a0.x() * px + a0.y() * py;
    m.oy = a1.x() * px + a1.y() * py;
    return m;
}

void copyDihedral(const Image& src, uint8_t* out, QRect r, const IntMap& m)
{
    const int ow = r.width(), oh = r.height();
    const uint8_t* base = src.data();
    const ptrdiff_t stride = src.bytesPerRow();
    const ptrdiff_t stepU = ptrdiff_t(m.dux) * 4 + ptrdiff_t(m.duy) * stride;
    const ptrdiff_t stepV = ptrdiff_t(m.dvx) * 4 + ptrdiff_t(m.dvy) * stride;
    const uint8_t* origin = base + ptrdiff_t(m.ox) * 4 + ptrdiff_t(m.oy) * stride;
    const int bands = (oh + kTile - 1) / kTile;
    Parallel::forRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t band = b0; band < b1; ++band) {
            const int v0 = int(band) * kTile, v1 = std::min(oh, v0 + kTile);
            if (stepU == 4) {
                for (int v = v0; v < v1; ++v)
                    std::memcpy(out + size_t(v) * ow * 4, origin + v * stepV, size_t(ow) * 4);
                continue;
            }
            for (int u0 = 0; u0 < ow; u0 += kTile) {
                const int u1 = std::min(ow, u0 + kTile);
                for (int v = v0; v < v1; ++v) {
                    const uint8_t* s = origin + v * stepV + u0 * stepU;
                    auto* d = reinterpret_cast<uint32_t*>(out + (size_t(v) * ow + u0) * 4);
                    for (int u = u0; u < u1; ++u, s += stepU) std::memcpy(d++, s, 4);
                }
            }
        }
    });
}

// Any angle: each output pixel's centre is taken back through the turn and the mirrors and
// sampled bilinearly, alpha with the colours; what falls outside the source is transparent, so
// the corners the turned picture leaves uncovered stay empty and its edges are smooth.
void sampleTurned(const Image& src, uint8_t* out, QRect r, QSize turned, const ImageTransformGeometry& g)
{
    const int W = src.pixelWidth(), H = src.pixelHeight();
    const double th = g.angle * kPi / 180.0, c = std::cos(th), s = std::sin(th);
    const double fx = g.flipHorizontal ? -1 : 1, fy = g.flipVertical ? -1 : 1;
    const uint8_t* base = src.data();
    const size_t stride = size_t(src.bytesPerRow());
    const int ow = r.width();
    Parallel::forRanges(r.height(), Parallel::grainFor(r.height()), [&](int64_t v0, int64_t v1) {
        for (int64_t v = v0; v < v1; ++v) {
            uint8_t* d = out + size_t(v) * ow * 4;
            const double py = r.y() + double(v) + 0.5 - turned.height() / 2.0;
            for (int u = 0; u < ow; ++u, d += 4) {
                const double px = r.x() + u + 0.5 - turned.width() / 2.0;
                // Inverse turn, inverse mirrors, back to pixel-centre coordinates of the source.
                const double sx = fx * (px * c + py * s) + W / 2.0 - 0.5;
                const double sy = fy * (-px * s + py * c) + H / 2.0 - 0.5;
                const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
                const double ax = sx - x0, ay = sy - y0;
                double acc[4] = {0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const int x = x0 + (k & 1), y = y0 + (k >> 1);
                    if (x < 0 || y < 0 || x >= W || y >= H) continue;
                    const double wgt = ((k & 1) ? ax : 1 - ax) * ((k >> 1) ? ay : 1 - ay);
                    const uint8_t* p = base + size_t(y) * stride + size_t(x) * 4;
                    for (int ch = 0; ch < 4; ++ch) acc[ch] += wgt * p[ch];
                }
                for (int ch = 0; ch < 4; ++ch) d[ch] = uint8_t(std::clamp(std::lround(acc[ch]), 0L, 255L));
            }
        }
    });
}
} // namespace

QSize ImageTransform::turnedSize(QSize source, double angle)
{
    const int q = quarterTurns(angle);
    if (q == 0 || q == 2) return source;
    if (q == 1 || q == 3) return source.transposed();
    const double th = angle * kPi / 180.0;
    const double c = std::abs(std::cos(th)), s = std::abs(std::sin(th));
    return QSize(int(std::lround(source.width() * c + source.height() * s)),
                 int(std::lround(source.width() * s + source.height() * c)));
}

QRect ImageTransform::outputRect(QSize source, const ImageTransformGeometry& g)
{
    const QSize t = turnedSize(source, g.angle);
    const QRect whole(QPoint(0, 0), t);
    if (g.cropFromCentre.isEmpty()) return whole;
    const QRectF& c = g.cropFromCentre;
    const double x = std::round(c.x() + t.width() / 2.0), y = std::round(c.y() + t.height() / 2.0);
    // Sizes come back from view points divided by the scale; a hair under a whole pixel is that
    // pixel, so a typed size survives the round trip.
    const double w = std::floor(c.width() + 1e-4), h = std::floor(c.height() + 1e-4);
    // Far outside the picture the numbers are cut before they are made whole.
    const double x0 = std::max(x, 0.0), y0 = std::max(y, 0.0);
    const double x1 = std::min(x + w, double(t.width())), y1 = std::min(y + h, double(t.height()));
    if (x1 <= x0 || y1 <= y0) return {};
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

ImagePtr ImageTransform::apply(const Image& source, const ImageTransformGeometry& g)
{
    const QSize srcSize(source.pixelWidth(), source.pixelHeight());
    if (srcSize.isEmpty() || !std::isfinite(g.angle)) return nullptr;
    const QRect r = outputRect(srcSize, g);
    if (r.isEmpty()) return nullptr;
    std::shared_ptr<uint8_t> out = makePixelBuffer(size_t(r.width()) * size_t(r.height()) * 4);
    if (!out) return nullptr;
    const int q = quarterTurns(g.angle);
    if (q >= 0) {
        copyDihedral(source, out.get(), r,
                     dihedralMap(srcSize.width(), srcSize.height(), q, g.flipHorizontal, g.flipVertical, r.topLeft()));
    } else {
        sampleTurned(source, out.get(), r, turnedSize(srcSize, g.angle), g);
    }
    // Points keep the source's points-per-pixel.
    const double ppp = source.size().width() / source.pixelWidth();
    ImagePtr img = Image::fromBuffer(out, r.width(), r.height(), QSizeF(r.width() * ppp, r.height() * ppp));
    if (img && !source.properties().isEmpty()) img = img->withProperties(source.properties());
    return img;
}
