#pragma once
// A fixed extent of stored pixels that images are rendered into: flattens a lazy graph once so
// that later draws read stored samples instead of re-evaluating the graph.
#include "CoreImage/CIContext.h"
#include <memory>

class CIImageAccumulator {
public:
    // Samples are kept as 16-bit premultiplied RGBA; an 8-bit format is quantised to 8-bit levels
    // when set, and a float format is kept at 16 bits.
    CIImageAccumulator(const QRectF& extent, CIFormat format);
    static std::unique_ptr<CIImageAccumulator> imageAccumulatorWithExtent(const QRectF& extent, CIFormat format)
    {
        return std::make_unique<CIImageAccumulator>(extent, format);
    }

    QRectF extent() const { return m_extent; }
    CIFormat format() const { return m_format; }

    // Replaces the whole contents with `image` (transparent where it has nothing).
    void setImage(const CIImagePtr& image);
    // Replaces the contents inside `dirtyRect` only.
    void setImage(const CIImagePtr& image, const QRectF& dirtyRect);
    // The current contents; later changes to the accumulator do not reach an image already taken.
    CIImagePtr image() const;
    void clear();

    // The stored samples for loops that work on them directly: 16-bit premultiplied RGBA, lowest
    // row first, pixelRect().width to a row. Shared like image(): later changes do not reach them.
    std::shared_ptr<const std::vector<uint16_t>> samples() const { return m_pixels; }
    PixelRect pixelRect() const { return m_rect; }
    // The samples to change in place, parted first from every image and samples handed out.
    uint16_t* mutableSamples();

private:
    QRectF m_extent;
    CIFormat m_format;
    PixelRect m_rect;
    std::shared_ptr<std::vector<uint16_t>> m_pixels;
};
