#include "Graphics/BitmapContext.h"
#include "Foundation/Parallel.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

BitmapContext::BitmapContext(uint8_t* data, int width, int height, uint32_t bitmapInfo)
    : m_data(data), m_width(width), m_height(height), m_bitmapInfo(bitmapInfo)
{
}

std::unique_ptr<BitmapContext> CreateARGBBitmapContext(int width, int height)
{
    if (width <= 0 || height <= 0) {
        std::fputs("Context not created!\n", stderr);
        return nullptr;
    }
    size_t bytes = size_t(width) * 4 * size_t(height);
    auto* data = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!data) {
        std::fputs("Memory not allocated!\n", stderr);
        return nullptr;
    }
    return std::make_unique<BitmapContext>(data, width, height);
}

namespace {

// Weights of one output sample along one axis.
struct Taps {
    int first = 0;
    std::vector<float> w;
};

std::vector<Taps> axisTaps(int src, int dst, Interpolation q)
{
    std::vector<Taps> taps(static_cast<size_t>(dst));
    const double scale = double(src) / double(dst);
    for (int i = 0; i < dst; ++i) {
        Taps& t = taps[size_t(i)];
        if (q == Interpolation::None) {
            t.first = std::clamp(int((i + 0.5) * scale), 0, src - 1);
            t.w = {1.0f};
        } else if (scale > 1.0) {
            // Area average over the source span this output pixel covers.
            double a = i * scale, b = (i + 1) * scale;
            int s0 = int(std::floor(a)), s1 = std::min(src, int(std::ceil(b)));
            t.first = s0;
            for (int s = s0; s < s1; ++s) {
                double cover = std::min(b, double(s + 1)) - std::max(a, double(s));
                t.w.push_back(float(cover / scale));
            }
        } else {
            double c = (i + 0.5) * scale - 0.5;
            int s0 = int(std::floor(c));
            double f = c - s0;
            int a = std::clamp(s0, 0, src - 1), b = std::clamp(s0 + 1, 0, src - 1);
            if (a == b) {
                t.first = a;
                t.w = {1.0f};
            } else {
                t.first = a;
                t.w = {float(1.0 - f), float(f)};
            }
        }
    }
    return taps;
}

std::vector<uint8_t> resample(const uint8_t* src, int sw, int sh, int dw, int dh, Interpolation q)
{
    std::vector<uint8_t> out(size_t(dw) * size_t(dh) * 4);
    if (sw == dw && sh == dh) {
        std::memcpy(out.data(), src, out.size());
        return out;
    }
    auto tx = axisTaps(sw, dw, q);
    auto ty = axisTaps(sh, dh, q);
    // Horizontal pass into floats, then vertical pass into bytes; rows in bands over every core.
    std::vector<float> mid(size_t(dw) * size_t(sh) * 4);
    Parallel::forRanges(sh, Parallel::grainFor(sh), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* row = src + size_t(y) * sw * 4;
            float* m = mid.data() + size_t(y) * dw * 4;
            for (int x = 0; x < dw; ++x) {
                const Taps& t = tx[size_t(x)];
                float acc[4] = {0, 0, 0, 0};
                for (size_t k = 0; k < t.w.size(); ++k) {
                    const uint8_t* p = row + size_t(t.first + int(k)) * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += t.w[k] * p[c];
                }
                for (int c = 0; c < 4; ++c) m[x * 4 + c] = acc[c];
            }
        }
    });
    Parallel::forRanges(dh, Parallel::grainFor(dh), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const Taps& t = ty[size_t(y)];
            uint8_t* o = out.data() + size_t(y) * dw * 4;
            for (int x = 0; x < dw; ++x) {
                float acc[4] = {0, 0, 0, 0};
                for (size_t k = 0; k < t.w.size(); ++k) {
                    const float* p = mid.data() + (size_t(t.first + int(k)) * dw + x) * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += t.w[k] * p[c];
                }
                int a = std::clamp(int(acc[0] + 0.5f), 0, 255);
                o[x * 4] = uint8_t(a);
                for (int c = 1; c < 4; ++c) o[x * 4 + c] = uint8_t(std::clamp(int(acc[c] + 0.5f), 0, a));
            }
        }
    });
    return out;
}

} // namespace

std::vector<uint8_t> resampleARGB(const uint8_t* src, int sw, int sh, int dw, int dh)
{
    return resample(src, sw, sh, dw, dh, Interpolation::High);
}

void BitmapContext::drawImage(const Image& image, const QRectF& rect)
{
    int x0 = int(std::lround(rect.left())), y0 = int(std::lround(rect.top()));
    int x1 = int(std::lround(rect.right())), y1 = int(std::lround(rect.bottom()));
    int dw = x1 - x0, dh = y1 - y0;
    if (dw <= 0 || dh <= 0 || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return;
    // Only the visible part needs resampling, but pictures are drawn whole nearly always; keep
    // memory bounded for absurd rectangles by refusing them.
    if (int64_t(dw) * dh > int64_t(1) << 31) return;
    // A picture drawn at its own size is read as it is, without a resampled copy.
    std::vector<uint8_t> resampled;
    const uint8_t* scaledData = image.data();
    if (dw != image.pixelWidth() || dh != image.pixelHeight()) {
        resampled = resample(image.data(), image.pixelWidth(), image.pixelHeight(), dw, dh, m_quality);
        scaledData = resampled.data();
    }
    int cx0 = std::max(0, x0), cy0 = std::max(0, y0);
    int cx1 = std::min(m_width, x1), cy1 = std::min(m_height, y1);
    for (int y = cy0; y < cy1; ++y) {
        const uint8_t* s = scaledData + (size_t(y - y0) * dw + (cx0 - x0)) * 4;
        uint8_t* d = m_data + (size_t(y) * m_width + cx0) * 4;
        for (int x = cx0; x < cx1; ++x, s += 4, d += 4) {
            unsigned sa = s[0];
            if (sa == 255) {
                std::memcpy(d, s, 4);
            } else if (sa != 0 || s[1] || s[2] || s[3]) {
                unsigned inv = 255 - sa;
                for (int c = 0; c < 4; ++c) d[c] = uint8_t(std::min(255u, s[c] + (d[c] * inv + 127) / 255));
            }
        }
    }
}

void BitmapContext::fillRect(const QRectF& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    int x0 = std::max(0, int(std::lround(rect.left()))), y0 = std::max(0, int(std::lround(rect.top())));
    int x1 = std::min(m_width, int(std::lround(rect.right()))), y1 = std::min(m_height, int(std::lround(rect.bottom())));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t* d = m_data + (size_t(y) * m_width + x) * 4;
            d[0] = a; d[1] = r; d[2] = g; d[3] = b;
        }
}

void BitmapContext::clear()
{
    std::memset(m_data, 0, size_t(m_width) * m_height * 4);
}

ImagePtr BitmapContext::makeImage(QSizeF pointSize) const
{
    return Image::fromARGB(m_data, m_width, m_height, m_width * 4, pointSize);
}
