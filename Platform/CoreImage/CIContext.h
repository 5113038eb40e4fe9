#pragma once
// The software renderer: turns lazy images into pixels, spreading the rows over every core.
#include "CoreImage/CIImage.h"
#include "Graphics/BitmapContext.h"
#include <QString>
#include <QVariantMap>
#include <functional>

// Pixel formats a render can write.
enum CIFormat {
    kCIFormatARGB8,  // bytes A, R, G, B (the working layout)
    kCIFormatBGRA8,  // bytes B, G, R, A
    kCIFormatRGBA8,  // bytes R, G, B, A
    kCIFormatRGBA16, // 16-bit R, G, B, A in native byte order
    kCIFormatRGBAf,  // float R, G, B, A
};

// Context options. Rendering is always in software and without colour management, so they are
// kept for callers to read back but change nothing.
inline const QString kCIContextUseSoftwareRenderer = QStringLiteral("kCIContextUseSoftwareRenderer");
inline const QString kCIContextWorkingColorSpace = QStringLiteral("kCIContextWorkingColorSpace");
inline const QString kCIContextOutputColorSpace = QStringLiteral("kCIContextOutputColorSpace");

class CIContext {
public:
    explicit CIContext(const QVariantMap& options = {}) : m_options(options) {}
    const QVariantMap& options() const { return m_options; }

    // Writes the part `bounds` of `image` into `data` (rows `rowBytes` apart, the highest row of
    // `bounds` first, as a picture is stored). Premultiplied; 8- and 16-bit values are clamped to
    // 0..1 and colour never exceeds alpha. Transparent where the image has nothing.
    void render(const CIImagePtr& image, void* data, int rowBytes, const PixelRect& bounds,
                CIFormat format = kCIFormatARGB8) const;

    // A picture of the part `fromRect` of `image` (whole pixels enclosing it); nothing when the
    // rectangle is empty or no memory can be had.
    ImagePtr createImage(const CIImagePtr& image, const QRectF& fromRect) const;

    // Draws the part `fromRect` of `image`, scaled into `inRect`, over the bitmap (source-over).
    // `inRect` is in the bitmap's y-up space: (0, 0) is its lower-left corner.
    void drawImage(const CIImagePtr& image, const QRectF& inRect, const QRectF& fromRect, BitmapContext& context) const;

private:
    QVariantMap m_options;
};

// Renders `image` over `bounds` in bands of rows on every core. `sink` receives each band (its
// rectangle and its samples, lowest row first) and may be called from several threads at once,
// never twice for the same rows.
void renderInBands(const CIImage& image, const PixelRect& bounds,
                   const std::function<void(const PixelRect& band, const float* samples)>& sink);
