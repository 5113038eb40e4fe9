#pragma once
// A bundle picture (texture, paper, overlay) drawn into an owned R, G, B, A buffer (premultiplied),
// at its own size or scaled to a target size, with samplers at absolute, proportional and
// normalised positions. Row 0 is the top of the picture.
#include "Graphics/Image.h"
#include "PostProcess/Additional/rgb.h"
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// The bundle picture `name`: the file of that exact name when there is one, else "name.jpg",
// else "name.png". Nothing when none can be read.
ImagePtr imageNamed(const QString& name);

class ImageEditable {
public:
    ImageEditable() = default;
    explicit ImageEditable(const ImagePtr& image) { init_with_image(image); }
    ImageEditable(const ImagePtr& image, int width, int height) { init_with_image(image, width, height); }

    // Reads "name.jpg", else "name.png". When the target and the picture are both landscape the
    // bitmap is width × height; otherwise it is height × width, and callers read it transposed.
    static std::unique_ptr<ImageEditable> setup_overlay(const QString& name, int width, int height);
    // The picture at its own pixel size (0 × 0 when it is missing).
    static std::unique_ptr<ImageEditable> setup_overlay_e(const QString& name);
    // The same two, shared and kept for the next render at the same size (BundleCache): for
    // preview and thumbnail renders, which ask for the same sizes again and again.
    static std::shared_ptr<const ImageEditable> kept_overlay(const QString& name, int width, int height);
    static std::shared_ptr<const ImageEditable> kept_overlay_e(const QString& name);

    // At the image's own size; a missing image gives 0 × 0.
    ImageEditable* init_with_image(const ImagePtr& image);
    // Scaled into and_width × and_height over a buffer first filled with the byte 1.
    ImageEditable* init_with_image(const ImagePtr& image, int and_width, int and_height);

    // Bytes 0, 1, 2 / 255; black outside.
    rgb_t get_pixel_x(int x, int y) const;
    // Byte 3 / 255; 0 outside.
    float get_alpha_x(int x, int y) const;
    // Bilinear at u, v in 0..1 (clamped); the last column and row continue the slope of the two
    // before them.
    rgb_t get_pixel_u(float u, float v) const;
    rgb_t get_pixel_relative_e_x(int x, int y, int width, int height) const;
    // (x, y) of a width × height frame mapped proportionally onto the picture.
    rgb_t get_pixel_relative_x(int x, int y, int width, int height) const;
    float get_alpha_relative_x(int x, int y, int width, int height) const;

    uint64_t width() const { return m_width; }
    void setWidth(uint64_t w) { m_width = w; }
    uint64_t height() const { return m_height; }
    void setHeight(uint64_t h) { m_height = h; }

    uint64_t bytesPerPixel = 4;
    uint64_t bytesPerRow = 0;
    uint64_t bitsPerComponent = 8;
    const uint8_t* data() const { return m_img_data.data(); }
    size_t byteCount() const { return m_img_data.size(); }

private:
    void fill(const ImagePtr& image, int width, int height, bool scaled);
    // The pixel's bytes, or nothing when (x, y) lies outside the picture or the buffer.
    const uint8_t* pixel(int64_t x, int64_t y) const;

    uint64_t m_width = 0;
    uint64_t m_height = 0;
    std::vector<uint8_t> m_img_data;
};
