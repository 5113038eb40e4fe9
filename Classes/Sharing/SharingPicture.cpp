/*
 * Turns a picture into what a sharing service takes: a list of output sizes, a copy redrawn at one
 * of them, a copy within Flickr's limit, or JPEG bytes. The size list and its titles count pixels,
 * while the Flickr limit is measured in points. The functions keep no state between calls.
 */
#include "Sharing/SharingPicture.h"
#include "Additional/NSImageAdditional.h"
#include "UI/ImageConversion.h"
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>

QByteArray QDExtesions::dataFromNSImage(const ImagePtr& image)
{
    if (!image) return {};
    // JPEG has no alpha: the premultiplied colours are the picture over black.
    const QImage rgb = ImageConversion::toQImage(image).convertToFormat(QImage::Format_RGB32);
    // A failed conversion or write gives empty bytes, the same answer as for no picture.
    if (rgb.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    if (!writer.write(rgb)) return {};
    return bytes;
}

// For 3000 x 2000 the ratio at 1600 is 1.875, so the second entry is 1600 x 1066.67, followed by
// 1280 x 853.33 and so on down to 640. A picture 1600 wide skips the 1600 step, which would repeat
// its first entry. A side of 0 or less gives an empty list.
std::vector<QSizeF> SharingPicture::possibleResolutions(int W, int H)
{
    std::vector<QSizeF> out;
    if (W <= 0 || H <= 0) return out;
    out.emplace_back(W, H);
    const double L = std::max(W, H), S = std::min(W, H);
    for (double N : {1600.0, 1280.0, 1024.0, 800.0, 640.0}) {
        if (!(L > N)) continue;
        const double shortSide = S / (L / N);
        out.push_back(W > H ? QSizeF(N, shortSide) : QSizeF(shortSide, N));
    }
    return out;
}

QString SharingPicture::resolutionTitle(QSizeF size)
{
    return QStringLiteral("%1 x %2").arg(qint64(size.width())).arg(qint64(size.height()));
}

ImagePtr SharingPicture::imageAtSize(const ImagePtr& image, QSizeF size, double divisor)
{
    if (!image) return nullptr;
    // Truncation could turn a very thin side into 0, so at least one pixel is kept.
    const int w = std::max(1, int(size.width())), h = std::max(1, int(size.height()));
    const QImage source = ImageConversion::toQImage(image);
    QImage scaled(w, h, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    {
        QPainter p(&scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Area averaging first: one bilinear step from a large picture would alias.
        p.drawImage(QRect(0, 0, w, h), source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    ImagePtr out = ImageConversion::fromQImage(scaled);
    if (!out) return nullptr;
    // A divisor of 0 or less counts as 1. With 2, a result of 1280 x 853 pixels measures 640 x
    // 426.5 points.
    const double d = divisor > 0 ? divisor : 1;
    return out->withPointSize(QSizeF(w / d, h / d))->withProperties(image->properties());
}

ImagePtr SharingPicture::flickrUploadImage(const ImagePtr& image)
{
    if (!image) return nullptr;
    const QSizeF points = image->size();
    if (points.width() <= 2048 && points.height() <= 2048) return image;
    const QSizeF fitted = NSImageAdditional::scaledSizeToFitSize(image, QSizeF(2048, 2048));
    ImagePtr scaled = NSImageAdditional::scaledImageToCoverSize(image, fitted);
    // When scaling fails, the picture goes out at its own size rather than not at all.
    return scaled ? scaled : image;
}
