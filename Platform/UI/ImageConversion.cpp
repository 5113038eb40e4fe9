/*
 * Repacks pixels between byte-ordered A, R, G, B rows and Qt's 32-bit values, at full size or
 * reduced by block means. Both sides are premultiplied, so channels are moved or averaged without
 * dividing by alpha. The BMP fallback is built on the same path: Qt decodes the file, fromQImage
 * repacks it, and the bytes are copied out to the picture reader.
 */
#include "UI/ImageConversion.h"
#include "Foundation/Parallel.h"
#include "Graphics/ImageFile.h"
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <vector>

QImage ImageConversion::toQImage(const Image* image)
{
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return {};
    const int w = image->pixelWidth(), h = image->pixelHeight();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    // Each range writes only its own rows, and `out` shares its pixels with no other image, so
    // scanLine makes no copy.
    Parallel::forRanges(h, Parallel::grainFor(h), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* s = image->data() + size_t(y) * image->bytesPerRow();
            auto* d = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
            // Shifts build the value whatever the machine's byte order: bytes 80 40 20 10 (hex)
            // become 0x80402010.
            for (int x = 0; x < w; ++x, s += 4) d[x] = (QRgb(s[0]) << 24) | (QRgb(s[1]) << 16) | (QRgb(s[2]) << 8) | s[3];
        }
    });
    return out;
}

QImage ImageConversion::toQImageReduced(const Image* image, QSize atLeast)
{
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return {};
    const int w = image->pixelWidth(), h = image->pixelHeight();
    // The smaller ratio wins so that neither side falls below the request: 6000 × 4000 for 500 ×
    // 500 gives min(12, 8) = 8, hence 750 × 500. A requested side of zero counts as one, which
    // avoids dividing by zero.
    const int f = std::max(1, std::min(w / std::max(1, atLeast.width()), h / std::max(1, atLeast.height())));
    if (f == 1) return toQImage(image);
    const int ow = w / f, oh = h / f;
    QImage out(ow, oh, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    // Up to 4 × 4 samples spread evenly over each block: a 24-megapixel picture reduced for a
    // small view reads a few megabytes, not all of it, and still shows no aliasing at that size.
    const int s = std::min(f, 4);
    std::vector<int> offsets(static_cast<size_t>(s));
    // Centres of s equal parts of the block, always below f: f = 8 gives 1, 3, 5, 7, and f = 3
    // gives 0, 1, 2, which is every pixel.
    for (int j = 0; j < s; ++j) offsets[size_t(j)] = f * (2 * j + 1) / (2 * s);
    // Adding half of n before the division rounds to the nearest value rather than down.
    const uint32_t n = uint32_t(s) * uint32_t(s), half = n / 2;
    for (int y = 0; y < oh; ++y) {
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < ow; ++x) {
            uint32_t a[4] = {0, 0, 0, 0};
            for (int dy : offsets) {
                const uint8_t* row = image->data() + size_t(y * f + dy) * image->bytesPerRow();
                for (int dx : offsets) {
                    const uint8_t* p = row + size_t(x * f + dx) * 4;
                    for (int c = 0; c < 4; ++c) a[c] += p[c];
                }
            }
            d[x] = (((a[0] + half) / n) << 24) | (((a[1] + half) / n) << 16) | (((a[2] + half) / n) << 8) |
                   ((a[3] + half) / n);
        }
    }
    return out;
}

ImagePtr ImageConversion::fromQImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width(), h = src.height();
    // Rows are packed without padding, four bytes per pixel; the size_t start keeps the product
    // out of int arithmetic.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uint8_t* d = px.data() + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x, d += 4) {
            d[0] = uint8_t(s[x] >> 24);
            d[1] = uint8_t(s[x] >> 16);
            d[2] = uint8_t(s[x] >> 8);
            d[3] = uint8_t(s[x]);
        }
    }
    return Image::fromPixels(std::move(px), w, h);
}

void ImageConversion::installBmpFallbackReader()
{
    FallbackImageReader reader;
    // An invalid size tells the caller that Qt cannot read the file either.
    reader.size = [](const QString& path) {
        QImageReader r(path, "bmp");
        return r.canRead() ? r.size() : QSize();
    };
    reader.read = [](const QString& path, std::vector<uint8_t>& argb, QSize& size, QString* error) {
        QImageReader r(path, "bmp");
        const QImage image = r.read();
        if (image.isNull()) {
            if (error) *error = r.errorString();
            return false;
        }
        const ImagePtr picture = fromQImage(image);
        if (!picture) return false;
        size = QSize(picture->pixelWidth(), picture->pixelHeight());
        argb.assign(picture->data(), picture->data() + size_t(size.width()) * size_t(size.height()) * 4);
        return true;
    };
    setBmpFallbackReader(std::move(reader));
}
