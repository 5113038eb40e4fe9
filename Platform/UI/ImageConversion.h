#pragma once
// Between the working layout (A, R, G, B bytes, premultiplied) and Qt's images, for display and for
// pictures that arrive as Qt images (pasted or dropped data).
#include "Graphics/Image.h"
#include <QImage>

namespace ImageConversion {
// A premultiplied 32-bit Qt image of the same pixels; null for a missing or empty picture.
QImage toQImage(const Image* image);
inline QImage toQImage(const ImagePtr& image) { return toQImage(image.get()); }
// The picture reduced by the largest whole factor that keeps it at least `atLeast` in both
// directions, as a Qt image: each output pixel the mean of its block (of at most 4 × 4 pixels
// spread evenly over a larger block); the picture's own size when no reduction fits. For views
// that only ever show a picture small.
QImage toQImageReduced(const Image* image, QSize atLeast);
// The working-layout picture of any Qt image; nothing for a null image.
ImagePtr fromQImage(const QImage& image);
// Makes Qt's BMP reader the picture reader's second try for BMP files it refuses (run-length
// encoded ones among them).
void installBmpFallbackReader();
}
