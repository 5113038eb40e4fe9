/*
 * Pulls pixels out of lazy images and stores them in a raw buffer, a new picture or an existing
 * bitmap. All three ways go through renderInBands, which cuts the wanted rectangle into bands of
 * rows, lets several threads render them as float samples and hands each finished band to a sink.
 * The sinks convert the samples and flip the rows, since images count rows upwards while the
 * buffers start with the highest row. Sinks run at the same time without a lock, which works
 * because no two bands share a destination row.
 */
#include "CoreImage/CIContext.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

void renderInBands(const CIImage& image, const PixelRect& bounds,
                   const std::function<void(const PixelRect& band, const float* samples)>& sink)
{
    if (bounds.isEmpty()) return;
    // Small bands keep the scratch of every node small (a strongly shrinking transform reads many
    // source rows per output row) while leaving plenty of bands to share out.
    const int bandRows = std::clamp(int(16384 / std::max(1, bounds.width)), 4, 64);
    // Rounds up so that a short last band is counted: a width of 1000 gives 16 rows per band, and
    // a height of 100 then gives (100 + 15) / 16 = 7 bands, the last with 4 rows.
    const int bands = (bounds.height + bandRows - 1) / bandRows;
    // hardware_concurrency may return 0 when the count is unknown, and at least one thread has to
    // remain.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    int threads = int(std::min<unsigned>(cores, unsigned(bands)));
    if (bounds.area() < 16384) threads = 1;

    // Shared ticket counter: each fetch-and-increment hands out a different band number, so no
    // band is rendered twice and quick threads simply take more of them.
    std::atomic<int> next{0};
    auto work = [&] {
        // One buffer per thread, sized for a full band and reused for each band that thread takes.
        ScratchBuffer buf(size_t(bandRows) * size_t(bounds.width) * 4);
        for (int b = next++; b < bands; b = next++) {
            PixelRect band{bounds.x, bounds.y + b * bandRows, bounds.width,
                           std::min(bandRows, bounds.height - b * bandRows)};
            image.render(band, buf.data());
            sink(band, buf.data());
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    // The calling thread works too, which is why only threads - 1 helpers are started.
    work();
    // The helpers use this function's locals by reference, so they must end before it returns.
    for (auto& t : pool) t.join();
    // The helper threads' pools went with them; the caller's would otherwise outlive the render.
    ScratchBuffer::releasePool();
}

namespace {

inline uint8_t toByte(float v)
{
    // NaN compares false everywhere and ends as 0.
    if (!(v > 0.0f)) return 0;
    // Clamping comes before the cast, as converting an out-of-range float to an integer is
    // undefined. The added 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    if (v >= 1.0f) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

inline uint16_t toWord(float v)
{
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 65535;
    return uint16_t(v * 65535.0f + 0.5f);
}

} // namespace

void CIContext::render(const CIImagePtr& image, void* data, int rowBytes, const PixelRect& bounds, CIFormat format) const
{
    if (!data || bounds.isEmpty()) return;
    auto* base = static_cast<uint8_t*>(data);
    // A null image still renders, as an empty one, so the buffer gets overwritten rather than
    // keeping its old contents.
    CIImagePtr src = image ? image : CIImage::emptyImage();
    renderInBands(*src, bounds, [&](const PixelRect& band, const float* s) {
        for (int r = 0; r < band.height; ++r) {
            // The highest row of the bounds is the first row of the buffer.
            int row = bounds.top() - 1 - (band.y + r);
            uint8_t* d = base + size_t(row) * size_t(rowBytes);
            const float* p = s + size_t(r) * band.width * 4;
            for (int x = 0; x < band.width; ++x, p += 4) {
                switch (format) {
                case kCIFormatRGBAf:
                    // Float samples are copied as they are, without the clamping to 0..1 or to
                    // alpha that the integer formats get.
                    std::memcpy(d + size_t(x) * 16, p, 16);
                    break;
                case kCIFormatRGBA16: {
                    uint16_t a = toWord(p[3]);
                    uint16_t px[4] = {std::min(toWord(p[0]), a), std::min(toWord(p[1]), a), std::min(toWord(p[2]), a), a};
                    std::memcpy(d + size_t(x) * 8, px, 8);
                    break;
                }
                default: {
                    uint8_t a = toByte(p[3]);
                    uint8_t r8 = std::min(toByte(p[0]), a), g8 = std::min(toByte(p[1]), a), b8 = std::min(toByte(p[2]), a);
                    uint8_t* q = d + size_t(x) * 4;
                    if (format == kCIFormatARGB8) { q[0] = a; q[1] = r8; q[2] = g8; q[3] = b8; }
                    else if (format == kCIFormatBGRA8) { q[0] = b8; q[1] = g8; q[2] = r8; q[3] = a; }
                    else { q[0] = r8; q[1] = g8; q[2] = b8; q[3] = a; }
                }
                }
            }
        }
    });
}

ImagePtr CIContext::createImage(const CIImagePtr& image, const QRectF& fromRect) const
{
    PixelRect r = PixelRect::enclosing(fromRect);
    if (r.isEmpty()) return nullptr;
    std::vector<uint8_t> px;
    try {
        px.resize(r.area() * 4);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Rows are packed without padding, matching the r.area() * 4 bytes allocated above.
    render(image, px.data(), r.width * 4, r, kCIFormatARGB8);
    return Image::fromPixels(std::move(px), r.width, r.height);
}

void CIContext::drawImage(const CIImagePtr& image, const QRectF& inRect, const QRectF& fromRect,
                          BitmapContext& context) const
{
    if (!image || inRect.isEmpty() || fromRect.isEmpty()) return;
    // Moves the corner of fromRect to the origin, scales, then moves to inRect. From (10, 0,
    // 100×50) into (20, 20, 200×100), the point (60, 25) goes to (50, 25), (100, 50) and finally
    // (120, 70).
    AffineTransform t = AffineTransform::translation(-fromRect.x(), -fromRect.y())
                            .concatenated(AffineTransform::scale(inRect.width() / fromRect.width(),
                                                                 inRect.height() / fromRect.height()))
                            .concatenated(AffineTransform::translation(inRect.x(), inRect.y()));
    // Cropping must precede the transform, because fromRect is in the source image's coordinates.
    CIImagePtr placed = image->imageByCroppingToRect(fromRect)->imageByApplyingTransform(t);
    // Clipping to the bitmap keeps the row and column offsets computed below inside its memory.
    PixelRect dest = PixelRect::enclosing(inRect).intersected({0, 0, context.width(), context.height()});
    if (dest.isEmpty()) return;
    uint8_t* base = context.data();
    const int h = context.height(), w = context.width();
    renderInBands(*placed, dest, [&](const PixelRect& band, const float* s) {
        for (int r = 0; r < band.height; ++r) {
            uint8_t* d = base + (size_t(h - 1 - (band.y + r)) * w + band.x) * 4;
            const float* p = s + size_t(r) * band.width * 4;
            for (int x = 0; x < band.width; ++x, p += 4, d += 4) {
                uint8_t sa = toByte(p[3]);
                uint8_t sc[3] = {std::min(toByte(p[0]), sa), std::min(toByte(p[1]), sa), std::min(toByte(p[2]), sa)};
                if (sa == 255) {
                    d[0] = 255; d[1] = sc[0]; d[2] = sc[1]; d[3] = sc[2];
                } else if (sa || sc[0] || sc[1] || sc[2]) {
                    // Source-over on premultiplied bytes, with + 127 rounding the division to
                    // nearest. Source alpha 128 and colour 64 over an opaque 200 give inv = 127,
                    // alpha 128 + 127 = 255 and colour 64 + 100 = 164.
                    unsigned inv = 255u - sa;
                    d[0] = uint8_t(std::min(255u, sa + (d[0] * inv + 127) / 255));
                    for (int c = 0; c < 3; ++c) d[c + 1] = uint8_t(std::min(255u, sc[c] + (d[c + 1] * inv + 127) / 255));
                }
            }
        }
    });
}
