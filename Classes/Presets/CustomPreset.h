#pragma once
// A named, ordered list of effect steps that can be applied again to any picture.
#include "Graphics/Image.h"
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class PostProcess;

// Keys of a step dictionary (one applied effect). The same dictionaries travel in shared-preset files.
inline const QString CustomPresetEffectNameKey = QStringLiteral("EffectName");
inline const QString CustomPresetParam1NumberValueKey = QStringLiteral("Param1NumberValue");
inline const QString CustomPresetParam2NumberValueKey = QStringLiteral("Param2NumberValue");
inline const QString CustomPresetCenterEffectXValueKey = QStringLiteral("CenterEffectXValueKey");
inline const QString CustomPresetCenterEffectYValueKey = QStringLiteral("CenterEffectYValueKey");


// A new universally unique identifier: 32 upper-case hexadecimal digits grouped 8-4-4-4-12.
QString stringWithUUID();

class CustomPreset;
using CustomPresetPtr = std::shared_ptr<CustomPreset>;

class CustomPreset {
public:
    // Finds a catalogue effect by its name; answers nullptr when the catalogue has none.
    using EffectLookup = std::function<PostProcess*(const QString&)>;

    CustomPreset(const QVariantList& ppStackArray, const QString& name);
    CustomPreset(const CustomPreset&) = delete;
    CustomPreset& operator=(const CustomPreset&) = delete;

    const QVariantList& ppStackArray() const { return _ppStackArray; }
    QString name() const { return _name; }
    // Posts "CustomPresetNameDidChangeNotification" when the name changes.
    void setName(const QString& name);
    ImagePtr previewImage() const { return _previewImage; }
    // Posts "CustomPresetImageDidChangeNotification" when the image changes.
    void setPreviewImage(const ImagePtr& image);
    // Made on first request and kept for the object's life; never stored in files.
    QString uuidPreset();

    // The archived form: the class name and the keys "_ppStackArray" and "_name".
    QVariantMap encode() const;
    static bool isEncodedPreset(const QVariant& v);
    // Rebuilds a preset from its archived form. Steps that cannot be used are left out and
    // added to `dropped`; answers nullptr (with a reason, `dropped` unchanged) when the element
    // is no preset or none of its steps can be used.
    static CustomPresetPtr decode(const QVariant& v, const EffectLookup& lookup, int* dropped, QString* why);

    // A step read from outside the program, made safe to apply and to store again: the effect
    // name must be text, numbers must be finite, parameters are clamped to the named effect's
    // ranges (when the catalogue knows it; a slider it lacks is dropped), every value stays within
    // single precision, the centre within 0..1, and unknown keys are dropped. Answers nothing,
    // with a reason, when the step cannot be used.
    static std::optional<QVariantMap> sanitizedStep(
        const QVariant& step, const EffectLookup& lookup, QString* why = nullptr);

private:
    QVariantList _ppStackArray;
    QString _name;
    ImagePtr _previewImage;
    QString _uuidPreset;
};
