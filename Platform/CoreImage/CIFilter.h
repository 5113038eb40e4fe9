#pragma once
// Filters by name with key-value inputs. A filter is a recipe holder: its inputs are set by key
// ("inputImage", ...) and `outputImage` answers a lazy image built from them. The registry knows
// the built-in filters ("CIColorMatrix", "CIAffineTransform", "CIBlendWithMask") and whatever the
// program registers later under its own names.
#include "CoreImage/CIImage.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

inline const QString kCIInputImageKey = QStringLiteral("inputImage");
inline const QString kCIInputBackgroundImageKey = QStringLiteral("inputBackgroundImage");
inline const QString kCIInputMaskImageKey = QStringLiteral("inputMaskImage");
inline const QString kCIInputTransformKey = QStringLiteral("inputTransform");
inline const QString kCIOutputImageKey = QStringLiteral("outputImage");

inline const QString kCIAttributeFilterName = QStringLiteral("CIAttributeFilterName");
inline const QString kCIAttributeFilterDisplayName = QStringLiteral("CIAttributeFilterDisplayName");
inline const QString kCIAttributeFilterCategories = QStringLiteral("CIAttributeFilterCategories");
inline const QString kCIAttributeType = QStringLiteral("CIAttributeType");
inline const QString kCIAttributeTypeScalar = QStringLiteral("CIAttributeTypeScalar");
inline const QString kCIAttributeMin = QStringLiteral("CIAttributeMin");
inline const QString kCIAttributeMax = QStringLiteral("CIAttributeMax");
inline const QString kCIAttributeSliderMin = QStringLiteral("CIAttributeSliderMin");
inline const QString kCIAttributeSliderMax = QStringLiteral("CIAttributeSliderMax");
inline const QString kCIAttributeDefault = QStringLiteral("CIAttributeDefault");
inline const QString kCIAttributeIdentity = QStringLiteral("CIAttributeIdentity");

inline const QString kCICategoryColorAdjustment = QStringLiteral("CICategoryColorAdjustment");
inline const QString kCICategoryVideo = QStringLiteral("CICategoryVideo");
inline const QString kCICategoryStillImage = QStringLiteral("CICategoryStillImage");
inline const QString kCICategoryInterlaced = QStringLiteral("CICategoryInterlaced");
inline const QString kCICategoryNonSquarePixels = QStringLiteral("CICategoryNonSquarePixels");

class CIFilter;
using CIFilterPtr = std::shared_ptr<CIFilter>;

class CIFilter {
public:
    // Makes a filter for a registered name; the registry gives it its name afterwards.
    using Constructor = std::function<CIFilterPtr(const QString& name)>;

    virtual ~CIFilter() = default;

    // A new filter of that name with its defaults set, or nothing for an unknown name.
    static CIFilterPtr filterWithName(const QString& name);
    // Registers (or replaces) a name. `attributes` describe the filter class (display name,
    // categories) and are answered by `attributes()` of its filters.
    static void registerFilterName(const QString& name, Constructor constructor, const QVariantMap& attributes = {});
    static bool isFilterRegistered(const QString& name);
    static QStringList filterNames();

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // Inputs by key. A CIImagePtr, CIVector or AffineTransform travels inside the QVariant.
    virtual void setValue(const QVariant& value, const QString& forKey);
    virtual QVariant valueForKey(const QString& key) const;
    // Puts every input with a default back to it.
    virtual void setDefaults() {}
    // The keys and descriptions of the inputs the filter declares, for filters that declare any.
    virtual QVariantMap customAttributes() const { return {}; }
    // The class attributes given at registration together with the declared inputs.
    QVariantMap attributes() const;

    // The filtered image; nothing when a needed input is missing.
    virtual CIImagePtr outputImage() const = 0;

    CIImagePtr imageForKey(const QString& key) const { return valueForKey(key).value<CIImagePtr>(); }

protected:
    CIFilter() = default;
    QVariantMap m_values;

private:
    QString m_name;
};

// Builds a QVariant holding a lazy image (for setValue).
inline QVariant ciValue(const CIImagePtr& image) { return QVariant::fromValue(image); }
