/*
 * Keeps a table from filter names to constructors and attributes, and supplies the built-in
 * filters for colour matrix, affine transform and mask blending. filterWithName looks a name up,
 * constructs the filter, then gives it its name and defaults. Inputs live in m_values by key, and
 * outputImage reads them to build a lazy image, so pixels are computed only when that image is
 * rendered. The table is shared by all threads and is reached only under registryMutex.
 */
#include "CoreImage/CIFilter.h"
#include <QHash>
#include <algorithm>
#include <mutex>

namespace {

// ---- built-in filters ----

// A 4×4 matrix and a bias applied to unpremultiplied colour; the result is premultiplied again.
class ColorMatrixImage final : public CIImage {
public:
    // The extent is read before the input is moved away, because the base class is initialised
    // before the members. Rows 0 to 3 of the matrix produce red, green, blue and alpha; row 4 is
    // the bias.
    ColorMatrixImage(CIImagePtr input, const std::array<CIVector, 5>& v)
        : CIImage(input->extent()), m_input(std::move(input))
    {
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 4; ++col) m_m[row][col] = float(v[size_t(row)].valueAtIndex(col));
    }
    // Works in place: the input renders into `out` and each pixel is then replaced. With a red
    // vector of (2, 0, 0, 0) and the other vectors at their defaults, premultiplied red 0.2 at
    // alpha 0.5 becomes 0.4, doubles to 0.8 and is stored as 0.8 × 0.5 = 0.4.
    void render(const PixelRect& region, float* out) const override
    {
        m_input->render(region, out);
        const auto& m = m_m;
        for (size_t i = 0, n = region.area(); i < n; ++i) {
            float* p = out + i * 4;
            float a = p[3];
            float r = 0, g = 0, b = 0;
            // Fully transparent pixels have no colour to recover; they keep 0 here, which avoids
            // dividing by zero.
            if (a > 0) {
                r = p[0] / a; g = p[1] / a; b = p[2] / a;
            }
            // Output channel k is the dot product of the k-th vector with (r, g, b, a) plus bias k.
            float na = m[3][0] * r + m[3][1] * g + m[3][2] * b + m[3][3] * a + m[4][3];
            float nr = m[0][0] * r + m[0][1] * g + m[0][2] * b + m[0][3] * a + m[4][0];
            float ng = m[1][0] * r + m[1][1] * g + m[1][2] * b + m[1][3] * a + m[4][1];
            float nb = m[2][0] * r + m[2][1] * g + m[2][2] * b + m[2][3] * a + m[4][2];
            // Colour is multiplied by the new alpha, not the old one. Nothing is clamped, so
            // results may leave 0..1.
            p[0] = nr * na; p[1] = ng * na; p[2] = nb * na; p[3] = na;
        }
    }

private:
    CIImagePtr m_input;
    float m_m[5][4];
};

class ColorMatrixFilter final : public CIFilter {
public:
    void setDefaults() override
    {
        // Each vector picks out its own channel and the bias is zero, so the defaults leave
        // colours unchanged.
        m_values["inputRVector"] = QVariant::fromValue(CIVector(1, 0, 0, 0));
        m_values["inputGVector"] = QVariant::fromValue(CIVector(0, 1, 0, 0));
        m_values["inputBVector"] = QVariant::fromValue(CIVector(0, 0, 1, 0));
        m_values["inputAVector"] = QVariant::fromValue(CIVector(0, 0, 0, 1));
        m_values["inputBiasVector"] = QVariant::fromValue(CIVector(0, 0, 0, 0));
    }
    CIImagePtr outputImage() const override
    {
        CIImagePtr in = imageForKey(kCIInputImageKey);
        if (!in) return nullptr;
        // The order of the keys fixes the matrix rows that ColorMatrixImage expects, with the bias
        // last.
        static const char* keys[5] = {"inputRVector", "inputGVector", "inputBVector", "inputAVector", "inputBiasVector"};
        std::array<CIVector, 5> v;
        for (int i = 0; i < 5; ++i) v[size_t(i)] = valueForKey(keys[i]).value<CIVector>();
        return std::make_shared<ColorMatrixImage>(std::move(in), v);
    }
};

class AffineTransformFilter final : public CIFilter {
public:
    void setDefaults() override { m_values[kCIInputTransformKey] = QVariant::fromValue(AffineTransform()); }
    CIImagePtr outputImage() const override
    {
        CIImagePtr in = imageForKey(kCIInputImageKey);
        if (!in) return nullptr;
        return in->imageByApplyingTransform(valueForKey(kCIInputTransformKey).value<AffineTransform>());
    }
};

// background + (image − background) × mask grey, all premultiplied: white mask shows the image,
// black (or no mask) shows the background.
class BlendWithMaskImage final : public CIImage {
public:
    // The result covers both pictures; the mask's extent plays no part in it.
    BlendWithMaskImage(CIImagePtr image, CIImagePtr background, CIImagePtr mask)
        : CIImage(image->extent().united(background->extent())), m_image(std::move(image)),
          m_background(std::move(background)), m_mask(std::move(mask))
    {
    }
    void render(const PixelRect& region, float* out) const override
    {
        // Image and mask need buffers of their own because `out` holds the background, which the
        // loop blends in place.
        ScratchBuffer imgBuf(*m_image, region), maskBuf(*m_mask, region);
        const float* img = imgBuf.data();
        const float* mask = maskBuf.data();
        m_background->render(region, out);
        for (size_t i = 0, n = region.area(); i < n; ++i) {
            // The mask's grey level is its green channel, so a grey mask reads the same either way.
            float m = std::clamp(mask[i * 4 + 1], 0.0f, 1.0f);
            // Alpha is blended like the colours, as the samples are premultiplied. With a mask of
            // 0.25, background 0.8 and image 0.4 give 0.8 - 0.4 × 0.25 = 0.7.
            for (int c = 0; c < 4; ++c) {
                float& b = out[i * 4 + size_t(c)];
                b += (img[i * 4 + size_t(c)] - b) * m;
            }
        }
    }

private:
    CIImagePtr m_image, m_background, m_mask;
};

class BlendWithMaskFilter final : public CIFilter {
public:
    CIImagePtr outputImage() const override
    {
        CIImagePtr in = imageForKey(kCIInputImageKey);
        if (!in) return nullptr;
        CIImagePtr bg = imageForKey(kCIInputBackgroundImageKey);
        CIImagePtr mask = imageForKey(kCIInputMaskImageKey);
        if (!bg) bg = CIImage::emptyImage();
        if (!mask) mask = CIImage::emptyImage();
        return std::make_shared<BlendWithMaskImage>(std::move(in), std::move(bg), std::move(mask));
    }
};

// ---- registry ----

struct Entry {
    CIFilter::Constructor make;
    QVariantMap attributes;
};

// A function-local static is created on first use, so filters can be registered during static
// initialisation in any order of source files.
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

template <class F>
CIFilter::Constructor builtIn()
{
    // The name is ignored because the class alone decides what is built; filterWithName sets the
    // name afterwards.
    return [](const QString&) -> CIFilterPtr { return std::make_shared<F>(); };
}

// Returns a reference to the shared table, so callers must hold registryMutex for as long as they
// use it or an iterator into it.
QHash<QString, Entry>& registry()
{
    // Built in here rather than by static registrars, which a static library would drop.
    static QHash<QString, Entry> r = [] {
        QHash<QString, Entry> h;
        auto add = [&](const QString& name, CIFilter::Constructor c, const QString& category) {
            h.insert(name, {std::move(c), {{kCIAttributeFilterName, name},
                                           {kCIAttributeFilterDisplayName, name},
                                           {kCIAttributeFilterCategories, QStringList{category}}}});
        };
        add("CIColorMatrix", builtIn<ColorMatrixFilter>(), kCICategoryColorAdjustment);
        add("CIAffineTransform", builtIn<AffineTransformFilter>(), "CICategoryGeometryAdjustment");
        add("CIBlendWithMask", builtIn<BlendWithMaskFilter>(), "CICategoryStylize");
        return h;
    }();
    return r;
}

} // namespace

CIFilterPtr CIFilter::filterWithName(const QString& name)
{
    Entry e;
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().constFind(name);
        if (it == registry().constEnd()) return nullptr;
        // The entry is copied so that the constructor runs after the lock is released. std::mutex
        // is not recursive, so a constructor that used the registry under the lock would deadlock.
        e = it.value();
    }
    CIFilterPtr f = e.make ? e.make(name) : nullptr;
    if (!f) return nullptr;
    // attributes() finds the registry entry by this name.
    f->setName(name);
    f->setDefaults();
    return f;
}

void CIFilter::registerFilterName(const QString& name, Constructor constructor, const QVariantMap& attributes)
{
    if (name.isEmpty() || !constructor) return;
    std::lock_guard lock(registryMutex());
    // Registering a name again replaces its entry, built-in ones included. Existing filters keep
    // their class, but their attributes() then reports the new entry.
    registry().insert(name, {std::move(constructor), attributes});
}

bool CIFilter::isFilterRegistered(const QString& name)
{
    std::lock_guard lock(registryMutex());
    return registry().contains(name);
}

QStringList CIFilter::filterNames()
{
    std::lock_guard lock(registryMutex());
    QStringList names = registry().keys();
    // QHash returns its keys in no particular order, so sorting gives callers a stable list.
    names.sort();
    return names;
}

// An invalid QVariant removes the input rather than storing it, so a later read finds nothing
// instead of the default.
void CIFilter::setValue(const QVariant& value, const QString& forKey)
{
    if (value.isValid()) m_values.insert(forKey, value);
    else m_values.remove(forKey);
}

QVariant CIFilter::valueForKey(const QString& key) const
{
    // The output is never stored: each request for this key calls outputImage again with the
    // current inputs.
    if (key == kCIOutputImageKey) return QVariant::fromValue(outputImage());
    return m_values.value(key);
}

QVariantMap CIFilter::attributes() const
{
    QVariantMap a;
    {
        std::lock_guard lock(registryMutex());
        // An unregistered name yields an empty map, leaving just the custom attributes.
        a = registry().value(m_name).attributes;
    }
    const QVariantMap custom = customAttributes();
    // Custom attributes go in last, so they win over registered ones with the same key.
    for (auto it = custom.begin(); it != custom.end(); ++it) a.insert(it.key(), it.value());
    return a;
}
