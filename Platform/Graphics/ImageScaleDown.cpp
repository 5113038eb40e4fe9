#include "Graphics/ImageScaleDown.h"
#include "Graphics/BitmapContext.h"
#include <algorithm>
#include <cmath>

bool imageNeedsScaleDown(int width, int height, double maxPixels)
{
    return double(width) * double(height) > maxPixels;
}

QSize scaledDownImageSize(int width, int height, double maxPixels)
{
    if (width <= 0 || height <= 0 || !imageNeedsScaleDown(width, height, maxPixels)) return QSize(width, height);
    const double L = std::max(width, height), S = std::min(width, height);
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
    if (size == QSize(image->pixelWidth(), image->pixelHeight())) return image;
    std::vector<uint8_t> px = resampleARGB(image->data(), image->pixelWidth(), image->pixelHeight(), size.width(), size.height());
    ImagePtr scaled = Image::fromPixels(std::move(px), size.width(), size.height());
    return scaled ? scaled->withProperties(image->properties()) : nullptr;
}
