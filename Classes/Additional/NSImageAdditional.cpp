/*
 * Makes new pictures out of existing ones, mostly by drawing into a temporary ARGB bitmap and
 * reading the result back. The short scaling overloads forward to the longest one, which asks a
 * size helper for the scaled size, places that rectangle in the box and draws. Trimming skips the
 * bitmap and reads the source pixels directly. Pixels are four bytes in the order A, R, G, B,
 * which the black and transparency tests rely on. Operations given no picture answer null, false
 * or an empty size.
 */
#include "Additional/NSImageAdditional.h"
#include "PostProcess/Additional/ColorIsland.h"
#include "Additional/ServiceUtils.h"
#include "CoreImage/CIContext.h"
#include "Graphics/BitmapContext.h"
#include "Graphics/ImageFile.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Levels other than 1 and 2, including 0 and unknown values, end up as high quality.
Interpolation interpolationFor(int level)
{
    if (level == 1) return Interpolation::None;
    if (level == 2) return Interpolation::Low;
    return Interpolation::High;
}

// A bitmap of the working layout that frees its buffer with the context.
struct OwnedBitmap {
    std::unique_ptr<BitmapContext> ctx;
    explicit OwnedBitmap(int w, int h) : ctx(CreateARGBBitmapContext(w, h)) {}
    ~OwnedBitmap()
    {
        // The destructor body runs before the members are destroyed, so the context can still be
        // asked for its buffer here. Any picture must therefore be made while the OwnedBitmap is
        // in scope.
        if (ctx) std::free(ctx->data());
    }
    // A copy would free the same buffer a second time.
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
};

// A one-pixel black outline inside `r` (top-down coordinates).
void frameRect(BitmapContext& ctx, const QRectF& r)
{
    ctx.fillRect(QRectF(r.left(), r.top(), r.width(), 1), 255, 0, 0, 0);
    // QRectF::bottom() is top plus height, so subtracting 1 keeps the line inside the rectangle;
    // the right edge below works the same way.
    ctx.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), 255, 0, 0, 0);
    ctx.fillRect(QRectF(r.left(), r.top(), 1, r.height()), 255, 0, 0, 0);
    ctx.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), 255, 0, 0, 0);
}

// Drops the border rows and columns in which every pixel is `empty`; see the header.
ImagePtr trimBorders(const ImagePtr& image, QRectF* finalRect, const std::function<bool(const uint8_t*)>& empty)
{
    // Rows are trimmed first, and columns are then tested only within the surviving rows. The
    // tests run on the source pixels, with rows taken to be w * 4 bytes long.
    const int w = image->pixelWidth(), h = image->pixelHeight();
    const uint8_t* d = image->data();
    auto rowEmpty = [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            if (!empty(d + (size_t(y) * w + x) * 4)) return false;
        return true;
    };
    auto colEmpty = [&](int x, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            if (!empty(d + (size_t(y) * w + x) * 4)) return false;
        return true;
    };
    // Rows top-down: [top, bottom) survive; columns [left, right).
    int top = 0, bottom = h, left = 0, right = w;
    while (bottom > top && rowEmpty(bottom - 1, 0, w)) --bottom;
    while (top < bottom && rowEmpty(top, 0, w)) ++top;
    while (left < right && colEmpty(left, top, bottom)) ++left;
    while (right > left && colEmpty(right - 1, top, bottom)) --right;
    // When every pixel is empty, the first loop brings bottom down to 0, so no rows are left. The
    // outputs are settled here, before a zero-sized picture could be built.
    if (top >= bottom || left >= right) {
        if (finalRect) *finalRect = QRectF();
        return nullptr;
    }
    // The scan counts rows from the top but the rectangle counts from the bottom: with h = 100,
    // top = 10 and bottom = 70 it gets y = 30 and height 60.
    if (finalRect) *finalRect = QRectF(left, h - bottom, right - left, bottom - top);
    // The start pointer moves to the first kept pixel while the stride stays that of the full
    // source row, so each step down lands in the same column.
    return Image::fromARGB(d + (size_t(top) * w + left) * 4, right - left, bottom - top, w * 4);
}

} // namespace

QSizeF NSImageAdditional::scaledSizeToFitSize(QSizeF size, QSizeF box)
{
    const double w = size.width(), h = size.height(), W = box.width(), H = box.height();
    // A square picture takes the shorter side of the box. This branch also catches a 0 x 0 size,
    // which would otherwise divide zero by zero.
    if (w == h) {
        double m = std::min(W, H);
        return {m, m};
    }
    // The width is filled first, and the height only if that would overflow. In a 100 x 100 box,
    // 400 x 200 gives 0.5 * 100 = 50 and so 100 x 50, while 200 x 400 gives 200, which is too
    // tall, and so 50 x 100. The ratios are narrowed to float, which affects the last digits of
    // the result.
    const double hw = float(h / w);
    if (hw * W <= H) return {W, hw * W};
    const double wh = float(w / h);
    return {wh * H, H};
}

QSizeF NSImageAdditional::scaledSizeToCoverSize(QSizeF size, QSizeF box)
{
    const double w = size.width(), h = size.height(), W = box.width(), H = box.height();
    // e is the height the picture gets when it fills the box width. For 400 x 200 over 100 x 100
    // it is 50, too low to cover, so the height is filled instead and the result is 200 x 100.
    const double e = double(float(h / w)) * W;
    if (H > e) return {double(float(w / h)) * H, H};
    return {W, e};
}

QSizeF NSImageAdditional::scaledSizeToFitSize(const ImagePtr& image, QSizeF size)
{
    if (!image) return {};
    return scaledSizeToFitSize(QSizeF(image->pixelWidth(), image->pixelHeight()), size);
}

QSizeF NSImageAdditional::scaledSizeToCoverSize(const ImagePtr& image, QSizeF size)
{
    if (!image) return {};
    return scaledSizeToCoverSize(image->size(), size);
}

ImagePtr NSImageAdditional::scaledImageToFitSize(const ImagePtr& image, QSizeF size)
{
    return scaledImageToFitSize(image, size, kInterpolationHigh);
}

ImagePtr NSImageAdditional::scaledImageToFitSize(const ImagePtr& image, QSizeF size, int withInterpolation)
{
    return scaledImageToFitSize(image, size, withInterpolation, false);
}

ImagePtr NSImageAdditional::scaledImageToFitSize(const ImagePtr& image, QSizeF size, int withInterpolation, bool andBox)
{
    if (!image) return nullptr;
    // The bitmap needs whole pixels, while the placement below keeps working with the unrounded
    // size.
    const int W = int(std::lround(size.width())), H = int(std::lround(size.height()));
    OwnedBitmap bm(W, H);
    if (!bm.ctx) return nullptr;
    QSizeF fit = scaledSizeToFitSize(image, size);
    // Centred, so the rectangle is the same in y-up and top-down coordinates.
    QRectF r((size.width() - fit.width()) / 2, (size.height() - fit.height()) / 2, fit.width(), fit.height());
    if (andBox) bm.ctx->fillRect(r, 255, 255, 255, 255);
    bm.ctx->setInterpolationQuality(interpolationFor(withInterpolation));
    bm.ctx->drawImage(*image, r);
    if (andBox) frameRect(*bm.ctx, r);
    return bm.ctx->makeImage(size);
}

ImagePtr NSImageAdditional::scaledImageToCoverSize(const ImagePtr& image, QSizeF size)
{
    return scaledImageToCoverSize(image, QSizeF(std::round(size.width()), std::round(size.height())),
                                  kInterpolationHigh);
}

ImagePtr NSImageAdditional::scaledImageToCoverSize(const ImagePtr& image, QSizeF size, int withInterpolation)
{
    return scaledImageToCoverSize(image, size, withInterpolation, false);
}

ImagePtr NSImageAdditional::scaledImageToCoverSize(const ImagePtr& image, QSizeF size, int withInterpolation, bool andBox)
{
    return scaledImageToCoverSize(image, size, withInterpolation, andBox, kAlignCenter);
}

ImagePtr NSImageAdditional::scaledImageToCoverSize(const ImagePtr& image, QSizeF size, int withInterpolation,
                                                   bool andBox, int align)
{
    if (!image) return nullptr;
    const double W = size.width(), H = size.height();
    QSizeF cover = scaledSizeToCoverSize(image, size);
    // The covering size is rounded to whole units before the offsets are derived from it. For a
    // box with whole sides dx and dy are zero or negative, being the excess to cut off. For
    // example, 400 x 300 over 100 x 100 covers at 133 x 100, so dx is -33 and centring starts at x
    // = -16.5.
    const double cw = std::round(float(cover.width())), ch = std::round(float(cover.height()));
    const double dx = -(cw - W), dy = -(ch - H);
    double x = 0, y = 0; // lower-left corner in the box, y up
    // An offset of 0 pins the left or bottom edge to the box, the full dx or dy pins the right or
    // top edge, and half of it splits the excess evenly.
    switch (align) {
    case kAlignCenter: x = dx / 2; y = dy / 2; break;
    case kAlignTop: x = dx / 2; y = dy; break;
    case kAlignTopLeft: x = 0; y = dy; break;
    case kAlignTopRight: x = dx; y = dy; break;
    case kAlignLeft: x = 0; y = dy / 2; break;
    case kAlignBottom: x = dx / 2; y = 0; break;
    case kAlignBottomRight: x = dx; y = 0; break;
    case kAlignRight: x = dx; y = dy / 2; break;
    default: break; // bottom left
    }
    const int pw = int(std::lround(W)), ph = int(std::lround(H));
    OwnedBitmap bm(pw, ph);
    if (!bm.ctx) return nullptr;
    bm.ctx->setInterpolationQuality(interpolationFor(withInterpolation));
    // Converts the y-up corner to the top-down coordinates of the bitmap. With top alignment y is
    // H - ch, so the drawn top becomes 0; with bottom alignment it becomes H - ch and the excess
    // is cut off above.
    bm.ctx->drawImage(*image, QRectF(x, H - y - ch, cw, ch));
    if (andBox) frameRect(*bm.ctx, QRectF(0, 0, W, H));
    return bm.ctx->makeImage(size);
}

bool NSImageAdditional::checkBlackColorInPixelX(int x, int y, int width, const uint8_t* data, int bpp8)
{
    // bpp8 is the number of bytes per pixel, and rows must follow each other without padding,
    // since the row offset is computed from the width alone.
    const uint8_t* p = data + (size_t(x) + size_t(y) * size_t(width)) * size_t(bpp8);
    return unsigned(p[1]) + p[2] + p[3] == 0;
}

bool NSImageAdditional::isBlackColorImage(const ImagePtr& image)
{
    if (!image) return false;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    OwnedBitmap bm(w, h);
    if (!bm.ctx) return false;
    // Drawing into a bitmap of the same pixel size gives the test a known byte order.
    bm.ctx->drawImage(*image, QRectF(0, 0, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!checkBlackColorInPixelX(x, y, w, bm.ctx->data(), 4)) return false;
    return true;
}

ImagePtr NSImageAdditional::imageByMaskingColor(const ImagePtr& image, uint32_t colour, double tolerance, int atPointX,
                                                int Y)
{
    (void)colour;
    (void)tolerance;
    if (!image) return nullptr;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    OwnedBitmap bm(w, h);
    if (!bm.ctx || !bm.ctx->data()) return image;
    bm.ctx->drawImage(*image, QRectF(0, 0, w, h));
    // The island fill works in place on the drawn copy, and the mask is then read from that same
    // buffer.
    fill_color_island(bm.ctx->data(), w, h, w * 4, atPointX, Y);
    return Image::fromARGB(bm.ctx->data(), w, h, w * 4);
}

ImagePtr NSImageAdditional::imageByRemovingTransparentAreasWithFinalRect(const ImagePtr& image, QRectF* finalRect)
{
    if (!image) return nullptr;
    // The factor scales alpha to 0..1, so alpha 2 (about 0.008) still counts as transparent and
    // alpha 3 (about 0.012) is kept.
    return trimBorders(image, finalRect, [](const uint8_t* p) { return float(p[0]) * 0.003921569f <= 0.01f; });
}

ImagePtr NSImageAdditional::imageByRemovingBlackAreasWithFinalRect(const ImagePtr& image, QRectF* finalRect)
{
    if (!image) return nullptr;
    // Alpha is ignored, so a pixel with zero colour is trimmed whatever its opacity.
    return trimBorders(image, finalRect, [](const uint8_t* p) { return unsigned(p[1]) + p[2] + p[3] == 0; });
}

bool NSImageAdditional::saveJPEGPath(const ImagePtr& image, const QString& path)
{
    return image && writeImageFile(*image, path, "public.jpeg", {}, ImageFileWriteOptions{1.0});
}

bool NSImageAdditional::savePNGPath(const ImagePtr& image, const QString& path)
{
    return image && writeImageFile(*image, path, "public.png", {});
}

bool NSImageAdditional::saveTIFFPath(const ImagePtr& image, const QString& path)
{
    // The TIFF writer compresses with LZW.
    return image && writeImageFile(*image, path, "public.tiff", {});
}

ImagePtr NSImageAdditional::initWithCIImage(const CIImagePtr& image, int bitsPerComponent, const ColorSpaceRef& colorSpaceRef)
{
    (void)bitsPerComponent;
    // Fractional extents are cut down to whole pixels, and a null image becomes 0 x 0, which the
    // check below turns away.
    const int w = image ? int(image->extent().width()) : 0;
    const int h = image ? int(image->extent().height()) : 0;
    if (w <= 0 || h <= 0) return nullptr;
    ColorSpaceRef space = colorSpaceRef;
    QVariantMap options;
    // A space with fewer than three components, such as grey, cannot describe the RGB output, so
    // generic RGB replaces it as both working and output space. Other spaces are used for output
    // only, with the working space switched off.
    if (space.numberOfComponents < 3) {
        space = ColorSpaceRef::genericRGB();
        options = {{kCIContextUseSoftwareRenderer, true},
                   {kCIContextWorkingColorSpace, space.name},
                   {kCIContextOutputColorSpace, space.name}};
    } else {
        options = CIContextAdditional::turnOffColorSpaceConversionFromOptions(
            {{kCIContextUseSoftwareRenderer, true}, {kCIContextOutputColorSpace, space.name}});
    }
    CIContext ctx(options);
    std::vector<uint8_t> px;
    try {
        // The product is computed in size_t because a large extent would overflow int: 30000 x
        // 20000 pixels need 2.4 billion bytes.
        px.resize(size_t(w) * 4 * size_t(h));
    } catch (const std::bad_alloc&) {
        std::fputs("Memory not allocated!\n", stderr);
        return nullptr;
    }
    ctx.render(image, px.data(), w * 4, PixelRect{0, 0, w, h}, kCIFormatARGB8);
    // These are integer divisions, so an odd pixel count loses its half point: 101 pixels become
    // 50 points.
    QSizeF points = ServiceUtils::isRetina() ? QSizeF(w / 2, h / 2) : QSizeF(w, h);
    return Image::fromPixels(std::move(px), w, h, points);
}

QVariantMap CIContextAdditional::turnOffColorSpaceConversionFromOptions(const QVariantMap& options)
{
    QVariantMap copy = options;
    // insert replaces any working space the options already hold. The key has to be present with a
    // null value, as leaving it out would not express the same request.
    copy.insert(kCIContextWorkingColorSpace, QVariant::fromValue(nullptr));
    return copy;
}
