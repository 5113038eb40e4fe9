#include "UI/DisplayColor.h"
#include "Foundation/Parallel.h"
#include <lcms2.h>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace DisplayColor {

class Transform {
public:
    explicit Transform(cmsHTRANSFORM t) : m_transform(t) {}
    ~Transform() { cmsDeleteTransform(m_transform); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    void run(const void* in, void* out, int pixels) const
    {
        cmsDoTransform(m_transform, in, out, cmsUInt32Number(pixels));
    }

private:
    cmsHTRANSFORM m_transform;
};

namespace {
struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// Whether the conversion moves any of a spread of colours by more than rounding.
bool changesColours(const Transform& t)
{
    constexpr int kSteps = 9;
    uint8_t in[kSteps * kSteps * kSteps * 4], out[sizeof in];
    int n = 0;
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b, ++n) {
                uint8_t* p = in + n * 4;
                p[0] = uint8_t(b * 255 / (kSteps - 1));
                p[1] = uint8_t(g * 255 / (kSteps - 1));
                p[2] = uint8_t(r * 255 / (kSteps - 1));
                p[3] = 255;
            }
    t.run(in, out, n);
    for (int i = 0; i < n * 4; ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 1) return true;
    return false;
}

std::mutex g_lock;
QByteArray g_profile;
TransformPtr g_transform;
} // namespace

TransformPtr transformForProfile(const QByteArray& icc)
{
    if (icc.isEmpty()) return nullptr;
    ProfileHandle source(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return nullptr;
    ProfileHandle screen(cmsCreate_sRGBProfile());
    if (!screen) return nullptr;
    // Qt's ARGB32 lies in memory as B, G, R, A; the alpha is carried over. No cache: several
    // threads share the transform.
    cmsHTRANSFORM t = cmsCreateTransform(source.get(), TYPE_BGRA_8, screen.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    if (!t) return nullptr;
    auto transform = std::make_shared<const Transform>(t);
    return changesColours(*transform) ? transform : nullptr;
}

void convert(const TransformPtr& transform, QImage& image, const QRect& part)
{
    if (!transform || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect r = (part.isEmpty() ? image.rect() : part).intersected(image.rect());
    if (r.isEmpty()) return;
    // Taken once: rows are written from several threads, and asking a shared image for a scan
    // line may copy it.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int w = r.width();
    Parallel::forRanges(r.height(), Parallel::grainFor(r.height()), [&](int64_t y0, int64_t y1) {
        std::vector<QRgb> plain;
        for (int64_t y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(bits + (r.y() + y) * stride) + r.x();
            if (std::all_of(row, row + w, [](QRgb p) { return qAlpha(p) == 255; })) {
                transform->run(row, row, w);
                continue;
            }
            // The profile speaks of colours, not of colours times coverage: a row with
            // transparency is converted from its unpremultiplied colours.
            plain.resize(size_t(w));
            for (int x = 0; x < w; ++x) plain[size_t(x)] = qUnpremultiply(row[x]);
            transform->run(plain.data(), plain.data(), w);
            for (int x = 0; x < w; ++x) row[x] = qAlpha(row[x]) ? qPremultiply(plain[size_t(x)]) : 0;
        }
    });
}

void setPictureProfile(const QByteArray& icc)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (icc == g_profile) return;
    g_profile = icc;
    g_transform = transformForProfile(icc);
}

TransformPtr pictureTransform()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_transform;
}

} // namespace DisplayColor
