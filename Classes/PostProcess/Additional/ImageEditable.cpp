#include "PostProcess/Additional/ImageEditable.h"
#include "Foundation/Bundle.h"
#include "PostProcess/Additional/BundleCache.h"
#include "Graphics/BitmapContext.h"
#include "Graphics/ImageFile.h"
#include "Graphics/PixelBuffer.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr float kByte = 0.003921569f; // 1/255

ImagePtr readResource(const QString& name, const QString& type)
{
    QString path = Bundle::pathForResource(name, type);
    if (path.isEmpty()) return nullptr;
    QString error;
    ImagePtr image = readImageFile(path, &error);
    if (!image) std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(error));
    return image;
}

// jpg is preferred: overlays ship as photographs, with png only where they need alpha.
ImagePtr overlayNamed(const QString& name)
{
    if (ImagePtr jpg = readResource(name, QStringLiteral("jpg"))) return jpg;
    return readResource(name, QStringLiteral("png"));
}

} // namespace

ImagePtr imageNamed(const QString& name)
{
    if (ImagePtr exact = readResource(name, QString())) return exact;
    return overlayNamed(name);
}

namespace {
// Pixels A, R, G, B drawn source-over onto pixels of four bytes 1, written as R, G, B, A.
void overOnesAsRGBA(const uint8_t* s, uint8_t* d, int n)
{
    auto one = [&](int x) {
        const uint8_t* p = s + size_t(x) * 4;
        uint8_t o[4] = {1, 1, 1, 1};
        if (p[0] == 255) {
            std::memcpy(o, p, 4);
        } else if (p[0] || p[1] || p[2] || p[3]) {
            // The byte 1 under a pixel of alpha a adds (255 − a + 127) / 255 of itself.
            const unsigned under = (255u - p[0] + 127u) / 255u;
            for (int c = 0; c < 4; ++c) o[c] = uint8_t(std::min(255u, p[c] + under));
        }
        uint8_t* q = d + size_t(x) * 4;
        q[0] = o[1];
        q[1] = o[2];
        q[2] = o[3];
        q[3] = o[0];
    };
    int x = 0;
#ifdef __SSE2__
    // Four opaque pixels cover what lies under them: only their bytes move.
    const __m128i opaque = _mm_set1_epi32(0xff);
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(x) * 4));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xffff)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size_t(x) * 4), _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24)));
        else
            for (int k = 0; k < 4; ++k) one(x + k);
    }
#endif
    for (; x < n; ++x) one(x);
}
}

std::unique_ptr<ImageEditable> ImageEditable::setup_overlay(const QString& name, int width, int height)
{
    ImagePtr image = overlayNamed(name);
    const bool bothLandscape = width > height && image && image->pixelWidth() > image->pixelHeight();
    if (bothLandscape) return std::make_unique<ImageEditable>(image, width, height);
    return std::make_unique<ImageEditable>(image, height, width);
}

std::unique_ptr<ImageEditable> ImageEditable::setup_overlay_e(const QString& name)
{
    return std::make_unique<ImageEditable>(overlayNamed(name));
}

namespace {
BundleCache::Files overlayFiles(const QString& name)
{
    return {{name, QStringLiteral("jpg")}, {name, QStringLiteral("png")}};
}

size_t bytesOf(const ImageEditable& e)
{
    return size_t(e.width()) * size_t(e.height()) * 4;
}
}

std::shared_ptr<const ImageEditable> ImageEditable::kept_overlay(const QString& name, int width, int height)
{
    return BundleCache::get<ImageEditable>(
        QStringLiteral("overlay %1 %2x%3").arg(name).arg(width).arg(height), overlayFiles(name),
        [&] { return std::shared_ptr<const ImageEditable>(setup_overlay(name, width, height)); }, bytesOf);
}

std::shared_ptr<const ImageEditable> ImageEditable::kept_overlay_e(const QString& name)
{
    return BundleCache::get<ImageEditable>(
        QStringLiteral("overlay %1").arg(name), overlayFiles(name), [&] { return std::shared_ptr<const ImageEditable>(setup_overlay_e(name)); },
        bytesOf);
}

ImageEditable* ImageEditable::init_with_image(const ImagePtr& image)
{
    fill(image, image ? image->pixelWidth() : 0, image ? image->pixelHeight() : 0, false);
    return this;
}

ImageEditable* ImageEditable::init_with_image(const ImagePtr& image, int and_width, int and_height)
{
    fill(image, and_width, and_height, true);
    return this;
}

void ImageEditable::fill(const ImagePtr& image, int width, int height, bool scaled)
{
    width = std::max(0, width);
    height = std::max(0, height);
    m_width = uint64_t(width);
    m_height = uint64_t(height);
    bytesPerPixel = 4;
    bytesPerRow = m_width * 4;
    bitsPerComponent = 8;
    m_img_data.reset();
    m_img_bytes = 0;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (bytes == 0) return;
    // A texture is often as large as the picture: its memory then comes from the pixel-buffer
    // pool (pages already there, huge pages), while a small one, which caches keep for previews,
    // takes plain memory that is not rounded up to huge pages. Either is filled, drawn and
    // reordered in bands of rows on every core.
    constexpr size_t kPooledBytes = size_t(16) << 20;
    if (bytes >= kPooledBytes)
        m_img_data = makePixelBuffer(bytes);
    else
        m_img_data = std::shared_ptr<uint8_t>(static_cast<uint8_t*>(std::malloc(bytes)), [](uint8_t* p) { std::free(p); });
    if (!m_img_data) throw std::bad_alloc();
    m_img_bytes = bytes;
    uint8_t* data = m_img_data.get();
    const size_t rowBytes = size_t(width) * 4;
    // Whatever the picture leaves uncovered reads as a nearly black, nearly transparent pixel:
    // the picture is drawn over the byte 1 and kept as R, G, B, A. Each drawn row goes straight
    // into its row of the buffer in that layout, so the buffer is written once.
    if (!image || int64_t(width) * height > (int64_t(1) << 31)) { // too large for drawing at all
        Parallel::forRanges(height, Parallel::grainFor(height, 4), [&](int64_t y0, int64_t y1) {
            std::memset(data + size_t(y0) * rowBytes, 1, size_t(y1 - y0) * rowBytes);
        });
        return;
    }
    drawnRows(*image, width, height, scaled ? Interpolation::High : Interpolation::None,
              [&](int y, const uint8_t* row) { overOnesAsRGBA(row, data + size_t(y) * rowBytes, width); });
}

float ImageEditable::get_alpha_x(int x, int y) const
{
    const uint8_t* p = pixel(x, y);
    return p ? p[3] * kByte : 0.0f;
}

float ImageEditable::get_alpha_relative_x(int x, int y, int width, int height) const
{
    if (width <= 0 || height <= 0) return 0;
    return get_alpha_x(int(float(x) / float(width) * float(m_width)), int(float(y) / float(height) * float(m_height)));
}
