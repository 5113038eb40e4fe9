#pragma once
// A bundle picture (texture, paper, overlay) drawn into an owned R, G, B, A buffer (premultiplied),
// at its own size or scaled to a target size, with samplers at absolute, proportional and
// normalised positions. Row 0 is the top of the picture.
#include "Graphics/Image.h"
#include "PostProcess/Additional/rgb.h"
#include <QString>
#include <cmath>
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
    // get_pixel_u taken apart for row loops: one axis at t (0..1, clamped) over n samples, found
    // once per row or once per column, and the sample from its two axes.
    struct Tap {
        int64_t i0 = 0, i1 = 0;
        float w = 0;
    };
    static Tap unitTap(float t, uint64_t n);
    rgb_t get_pixel_taps(const Tap& tx, const Tap& ty) const;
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
    const uint8_t* data() const { return m_img_data.get(); }
    // The bytes the buffer holds (the samplers read nothing past them).
    size_t byteCount() const { return m_img_bytes; }

private:
    void fill(const ImagePtr& image, int width, int height, bool scaled);
    // The pixel's bytes, or nothing when (x, y) lies outside the picture or the buffer.
    const uint8_t* pixel(int64_t x, int64_t y) const;

    uint64_t m_width = 0;
    uint64_t m_height = 0;
    // Pooled picture-size memory (a texture is often as large as the picture) and its size.
    std::shared_ptr<uint8_t> m_img_data;
    size_t m_img_bytes = 0;
};

// The samplers are called once a pixel by the effects' row loops: defined here so that they inline.
inline constexpr float kImageByte = 0.003921569f; // 1/255

inline const uint8_t* ImageEditable::pixel(int64_t x, int64_t y) const
{
    if (x < 0 || y < 0 || uint64_t(x) >= m_width || uint64_t(y) >= m_height) return nullptr;
    // The size setters do not touch the buffer; never read past it.
    size_t offset = size_t(y) * size_t(bytesPerRow) + size_t(x) * size_t(bytesPerPixel);
    if (offset + 4 > m_img_bytes) return nullptr;
    return m_img_data.get() + offset;
}

inline rgb_t ImageEditable::get_pixel_x(int x, int y) const
{
    const uint8_t* p = pixel(x, y);
    if (!p) return {};
    return {p[0] * kImageByte, p[1] * kImageByte, p[2] * kImageByte};
}

inline ImageEditable::Tap ImageEditable::unitTap(float t, uint64_t n)
{
    // The second sample one to the right, the last column extrapolating from the two before it;
    // a picture one pixel across reads that pixel.
    Tap a;
    if (n < 2) return a;
    const float f = (!(t >= 0) ? 0.0f : (t > 1 ? 1.0f : t)) * float(n);
    a.i0 = int64_t(std::floor(f));
    if (a.i0 + 1 >= int64_t(n)) a.i0 = int64_t(n) - 2;
    if (a.i0 < 0) a.i0 = 0;
    a.i1 = a.i0 + 1;
    a.w = f - float(a.i0);
    return a;
}

inline rgb_t ImageEditable::get_pixel_taps(const Tap& tx, const Tap& ty) const
{
    if (m_width == 0 || m_height == 0) return {};
    const uint8_t *p00 = pixel(tx.i0, ty.i0), *p01 = pixel(tx.i1, ty.i0), *p10 = pixel(tx.i0, ty.i1), *p11 = pixel(tx.i1, ty.i1);
    if (!p00 || !p01 || !p10 || !p11) return {};
    const float wx = tx.w, wy = ty.w;
    float c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = ((p10[k] * (1 - wx) + p11[k] * wx) * wy + (p00[k] * (1 - wx) + p01[k] * wx) * (1 - wy)) * kImageByte;
    return {c[0], c[1], c[2]};
}

inline rgb_t ImageEditable::get_pixel_u(float u, float v) const
{
    if (m_width == 0 || m_height == 0) return {};
    return get_pixel_taps(unitTap(u, m_width), unitTap(v, m_height));
}

inline rgb_t ImageEditable::get_pixel_relative_e_x(int x, int y, int width, int height) const
{
    return get_pixel_u(float(x) / float(width), float(y) / float(height));
}

inline rgb_t ImageEditable::get_pixel_relative_x(int x, int y, int width, int height) const
{
    if (width <= 0 || height <= 0) return {};
    return get_pixel_x(int(float(x) / float(width) * float(m_width)), int(float(y) / float(height) * float(m_height)));
}
