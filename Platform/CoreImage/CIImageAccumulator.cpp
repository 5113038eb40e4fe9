/*
 * Stores rendered pixels as 16-bit samples and hands them out as images without copying. The
 * sample vector is shared with those images, and every write first parts from it if anyone else
 * holds it.
 */
#include "CoreImage/CIImageAccumulator.h"
#include <algorithm>

CIImageAccumulator::CIImageAccumulator(const QRectF& extent, CIFormat format)
    : m_extent(extent), m_format(format), m_rect(PixelRect::enclosing(extent)),
      m_pixels(std::make_shared<std::vector<uint16_t>>(m_rect.area() * 4, uint16_t(0)))
{
}

void CIImageAccumulator::setImage(const CIImagePtr& image)
{
    setImage(image, QRectF(m_rect.x, m_rect.y, m_rect.width, m_rect.height));
}

void CIImageAccumulator::setImage(const CIImagePtr& image, const QRectF& dirtyRect)
{
    PixelRect dirty = PixelRect::enclosing(dirtyRect).intersected(m_rect);
    if (dirty.isEmpty()) return;
    const bool eightBit = m_format == kCIFormatARGB8 || m_format == kCIFormatBGRA8 || m_format == kCIFormatRGBA8;
    // Detaching comes before rendering, so an image built from this accumulator's own earlier
    // contents still reads the old samples.
    uint16_t* base = mutableSamples();
    const PixelRect rect = m_rect;
    CIImagePtr src = image ? image : CIImage::emptyImage();
    renderInBands(*src, dirty, [&](const PixelRect& band, const float* s) {
        for (int r = 0; r < band.height; ++r) {
            uint16_t* d = base + (size_t(band.y + r - rect.y) * rect.width + (band.x - rect.x)) * 4;
            const float* p = s + size_t(r) * band.width * 4;
            for (int i = 0; i < band.width * 4; ++i) {
                float v = std::clamp(p[i], 0.0f, 1.0f);
                // NaN passes through clamp and has to be caught before the integer conversion.
                if (!(v == v)) v = 0.0f;
                // Multiplying by 257 spreads 0..255 exactly over 0..65535; 0.5 becomes level 128,
                // stored as 32896.
                d[i] = eightBit ? uint16_t(uint16_t(v * 255.0f + 0.5f) * 257u) : uint16_t(v * 65535.0f + 0.5f);
            }
        }
    });
}

CIImagePtr CIImageAccumulator::image() const
{
    if (m_rect.isEmpty()) return CIImage::emptyImage();
    return CIImage::imageWithRGBA16(m_pixels, m_rect);
}

uint16_t* CIImageAccumulator::mutableSamples()
{
    // Images already handed out keep the old samples.
    if (m_pixels.use_count() > 1) m_pixels = std::make_shared<std::vector<uint16_t>>(*m_pixels);
    return m_pixels->data();
}

void CIImageAccumulator::clear()
{
    // Shared samples are replaced by fresh zeros, as copying them first would be wasted.
    if (m_pixels.use_count() > 1) m_pixels = std::make_shared<std::vector<uint16_t>>(m_pixels->size(), uint16_t(0));
    else std::fill(m_pixels->begin(), m_pixels->end(), uint16_t(0));
}
