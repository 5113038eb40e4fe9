#pragma once
// An immutable picture in the working layout: bytes A, R, G, B per pixel, premultiplied, stride
// width × 4, top row first. Shared by pointer; never changed after it is made.
#include <QMetaType>
#include <QSizeF>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <vector>

class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
public:
    // Copies `height` rows of `width` pixels from `data` (stride `bytesPerRow`).
    static ImagePtr fromARGB(const uint8_t* data, int width, int height, int bytesPerRow, QSizeF pointSize = {});
    // Takes the pixels over without copying.
    static ImagePtr fromPixels(std::vector<uint8_t> pixels, int width, int height, QSizeF pointSize = {});
    // Shares a buffer of width × height pixels (stride width × 4) without copying; whoever made
    // it must not write it again while the image may hold it (the owner's use count tells).
    static ImagePtr fromBuffer(std::shared_ptr<const uint8_t> pixels, int width, int height, QSizeF pointSize = {});

    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    // The size in points; the pixel size unless a Retina answer halved it.
    QSizeF size() const { return m_pointSize; }
    const uint8_t* data() const { return m_pixels.get(); }
    // The pixel buffer itself, for readers that must keep it after the image is gone; its use
    // count tells whether an image still holds it.
    const std::shared_ptr<const uint8_t>& sharedPixels() const { return m_pixels; }
    int bytesPerRow() const { return m_width * 4; }
    size_t byteCount() const { return size_t(m_width) * size_t(m_height) * 4; }
    // A copy of the pixel bytes; data() reads them in place.
    std::vector<uint8_t> pixels() const { return std::vector<uint8_t>(data(), data() + byteCount()); }

    // The file properties a picture was opened with (EXIF, IPTC, ...), kept for saving.
    const QVariantMap& properties() const { return m_properties; }
    ImagePtr withProperties(const QVariantMap& props) const;
    ImagePtr withPointSize(QSizeF size) const;

private:
    Image() = default;
    int m_width = 0, m_height = 0;
    QSizeF m_pointSize;
    // Shared between an image and its copies with other properties or point size.
    std::shared_ptr<const uint8_t> m_pixels;
    QVariantMap m_properties;
};

Q_DECLARE_METATYPE(ImagePtr)
