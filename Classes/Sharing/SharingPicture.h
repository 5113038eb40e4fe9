#pragma once
// The picture as the services receive it: JPEG bytes at full quality, the output sizes offered
// for a picture, the picture at a chosen size, and Flickr's fit within 2048 points.
#include "Graphics/Image.h"
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <vector>

namespace QDExtesions {
// JPEG bytes of the picture at quality 1.0; empty for no picture.
QByteArray dataFromNSImage(const ImagePtr& image);
}

namespace SharingPicture {
// The picture's own pixel size first, then every one of 1600, 1280, 1024, 800 and 640 that is
// strictly below its long side, as the long side, the short side keeping the proportion
// (unrounded).
std::vector<QSizeF> possibleResolutions(int pixelWidth, int pixelHeight);
// "%ld x %ld" with both sides truncated.
QString resolutionTitle(QSizeF size);
// The picture drawn into `size` (pixels, truncated); its size in points is that divided by
// `divisor` (2 on a screen with a backing scale above 1).
ImagePtr imageAtSize(const ImagePtr& image, QSizeF size, double divisor);
// Pictures above 2048 points on a side scaled so that the long side is 2048; others as they are.
ImagePtr flickrUploadImage(const ImagePtr& image);
}
