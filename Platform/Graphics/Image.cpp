/*
 * Builds pictures around one reference-counted pixel buffer. Rows copied from a caller are packed
 * and go on to fromPixels, which moves the vector into shared ownership; fromBuffer adopts a
 * buffer that is already shared. Changing properties or point size copies the object, not its
 * pixels.
 */
#include "Graphics/Image.h"
#include <cstring>

ImagePtr Image::fromARGB(const uint8_t* data, int width, int height, int bytesPerRow, QSizeF pointSize)
{
    if (!data || width <= 0 || height <= 0) return nullptr;
    // Widened before multiplying: 30000 × 30000 × 4 is 3.6 billion, past a 32-bit int.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Packed rows copy in one go, into memory that is not cleared first.
    if (bytesPerRow == width * 4) return fromPixels(std::vector<uint8_t>(data, data + bytes), width, height, pointSize);
    std::vector<uint8_t> px(bytes);
    // Drops row padding: at width 3 and stride 16, 12 bytes are copied and 4 skipped.
    for (int y = 0; y < height; ++y)
        std::memcpy(px.data() + size_t(y) * width * 4, data + size_t(y) * bytesPerRow, size_t(width) * 4);
    return fromPixels(std::move(px), width, height, pointSize);
}

ImagePtr Image::fromPixels(std::vector<uint8_t> pixels, int width, int height, QSizeF pointSize)
{
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 4) return nullptr;
    auto img = std::shared_ptr<Image>(new Image);
    img->m_width = width;
    img->m_height = height;
    img->m_pointSize = pointSize.isEmpty() ? QSizeF(width, height) : pointSize;
    auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(pixels));
    // Points at the bytes but counts references on the vector, which lives until the last holder
    // lets go.
    img->m_pixels = std::shared_ptr<const uint8_t>(owner, owner->data());
    return img;
}

ImagePtr Image::fromBuffer(std::shared_ptr<const uint8_t> pixels, int width, int height, QSizeF pointSize)
{
    // The buffer's length cannot be checked here; the caller guarantees width × height × 4 bytes.
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    auto img = std::shared_ptr<Image>(new Image);
    img->m_width = width;
    img->m_height = height;
    img->m_pointSize = pointSize.isEmpty() ? QSizeF(width, height) : pointSize;
    img->m_pixels = std::move(pixels);
    return img;
}

ImagePtr Image::withProperties(const QVariantMap& props) const
{
    auto img = std::shared_ptr<Image>(new Image(*this));
    img->m_properties = props;
    return img;
}

ImagePtr Image::withPointSize(QSizeF size) const
{
    auto img = std::shared_ptr<Image>(new Image(*this));
    // Stored as given: an empty size does not fall back to the pixel size here.
    img->m_pointSize = size;
    return img;
}
