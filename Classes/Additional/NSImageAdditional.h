#pragma once
// Shared picture operations: fit and cover scaling with alignment, the all-black test, border
// trimming, saving, and turning a lazy Core Image image into a picture of the working layout.
#include "CoreImage/CIImage.h"
#include "Graphics/Image.h"
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

// A colour space as far as rendering needs one: its name and number of colour components.
struct ColorSpaceRef {
    QString name;
    int numberOfComponents = 3;
    static ColorSpaceRef genericRGB() { return {QStringLiteral("GenericRGB"), 3}; }
    static ColorSpaceRef genericGray() { return {QStringLiteral("GenericGray"), 1}; }
};

class NSImageAdditional {
public:
    // Placement of a covering picture in its box.
    enum Align {
        kAlignCenter = 0, kAlignTop, kAlignTopLeft, kAlignTopRight, kAlignLeft,
        kAlignBottom, kAlignBottomLeft, kAlignBottomRight, kAlignRight
    };
    // Interpolation levels: 0 default, 1 none, 2 low, 3 high (the short forms use 3).
    static constexpr int kInterpolationHigh = 3;

    // A new picture of `size` with the picture scaled to fit inside and centred; with box, the
    // fitted rectangle is filled white first and outlined in black afterwards.
    static ImagePtr scaledImageToFitSize(const ImagePtr& image, QSizeF size);
    static ImagePtr scaledImageToFitSize(const ImagePtr& image, QSizeF size, int withInterpolation);
    static ImagePtr scaledImageToFitSize(const ImagePtr& image, QSizeF size, int withInterpolation, bool andBox);

    // A new picture of `size` covered by the picture, placed by `align` (the excess is cut off).
    // The short form rounds the size to whole points first.
    static ImagePtr scaledImageToCoverSize(const ImagePtr& image, QSizeF size);
    static ImagePtr scaledImageToCoverSize(const ImagePtr& image, QSizeF size, int withInterpolation);
    static ImagePtr scaledImageToCoverSize(const ImagePtr& image, QSizeF size, int withInterpolation, bool andBox);
    static ImagePtr scaledImageToCoverSize(const ImagePtr& image, QSizeF size, int withInterpolation, bool andBox,
                                           int align);

    // Fitting uses the picture's pixel size, covering its size in points.
    static QSizeF scaledSizeToFitSize(const ImagePtr& image, QSizeF size);
    static QSizeF scaledSizeToFitSize(QSizeF size, QSizeF toFitSize);
    static QSizeF scaledSizeToCoverSize(const ImagePtr& image, QSizeF size);
    static QSizeF scaledSizeToCoverSize(QSizeF size, QSizeF toCoverSize);

    // Drop the border rows and columns whose every pixel is (nearly) transparent / black, answer
    // the rest as a new picture and write its rectangle (pixels, origin at the lower left).
    // A picture with nothing left answers nothing and an empty rectangle.
    static ImagePtr imageByRemovingTransparentAreasWithFinalRect(const ImagePtr& image, QRectF* finalRect);
    static ImagePtr imageByRemovingBlackAreasWithFinalRect(const ImagePtr& image, QRectF* finalRect);

    // YES when red + green + blue of the A, R, G, B pixel (x, y) is 0.
    static bool checkBlackColorInPixelX(int x, int y, int width, const uint8_t* data, int bpp8);
    // YES when no pixel has a colour byte other than 0 (alpha is not looked at).
    static bool isBlackColorImage(const ImagePtr& image);
    static uint8_t validatePixelColorValue(unsigned value) { return uint8_t(value); }

    // The colour island around (x, y) as a mask picture of the picture's pixel size: white where
    // the island is, black elsewhere. The colour (0xAARRGGBB) and the tolerance take no part.
    // Answers the picture itself when no bitmap can be made.
    static ImagePtr imageByMaskingColor(const ImagePtr& image, uint32_t colour, double tolerance, int atPointX, int Y);

    // Write the picture to a file: JPEG at full quality, PNG, TIFF with LZW compression. The file
    // is written beside the target and renamed over it only when the write succeeded.
    static bool saveJPEGPath(const ImagePtr& image, const QString& path);
    static bool savePNGPath(const ImagePtr& image, const QString& path);
    static bool saveTIFFPath(const ImagePtr& image, const QString& path);

    // Renders (0, 0, extent width, extent height) of `image` in software into an 8-bit picture,
    // half its pixel size in points on a Retina screen. `bitsPerComponent` is not used.
    static ImagePtr initWithCIImage(const CIImagePtr& image, int bitsPerComponent, const ColorSpaceRef& colorSpaceRef);
};

class CIContextAdditional {
public:
    // A copy of the options with the working colour space set to the null object, which switches
    // colour management off in a context made with them.
    static QVariantMap turnOffColorSpaceConversionFromOptions(const QVariantMap& options);
};
