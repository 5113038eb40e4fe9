#include "UI/ImageConversion.h"
#include <cstring>

QImage ImageConversion::toQImage(const Image* image)
{
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return {};
    const int w = image->pixelWidth(), h = image->pixelHeight();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = image->data() + size_t(y) * image->bytesPerRow();
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x, s += 4) d[x] = (QRgb(s[0]) << 24) | (QRgb(s[1]) << 16) | (QRgb(s[2]) << 8) | s[3];
    }
    return out;
}

ImagePtr ImageConversion::fromQImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width(), h = src.height();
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
