/*
 * Keeps a preset's name, steps and picture, and converts it to and from a plain dictionary.
 * Encoding writes the fields as they are; decoding checks the outer shape first and then passes
 * each step through sanitizedStep, keeping the usable ones. Failures are reported through an empty
 * result and an optional reason text, not by exceptions.
 */
#include "Presets/CustomPreset.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "PostProcess/PostProcess.h"
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kClassKey = QStringLiteral("$class");
const QString kClassName = QStringLiteral("CustomPreset");
const QString kStackKey = QStringLiteral("_ppStackArray");
const QString kNameKey = QStringLiteral("_name");

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

QString stringWithUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

CustomPreset::CustomPreset(const QVariantList& ppStackArray, const QString& name)
    : _ppStackArray(ppStackArray)
    , _name(name)
{
}

void CustomPreset::setName(const QString& name)
{
    if (name == _name) return;
    _name = name;
    // Posted after the field is set, so an observer that asks for the name gets the new one.
    NotificationCenter::defaultCenter().postNotification(CustomPresetNameDidChangeNotification, this);
}

void CustomPreset::setPreviewImage(const ImagePtr& image)
{
    if (image == _previewImage) return;
    _previewImage = image;
    NotificationCenter::defaultCenter().postNotification(CustomPresetImageDidChangeNotification, this);
}

QString CustomPreset::uuidPreset()
{
    if (_uuidPreset.isEmpty()) _uuidPreset = stringWithUUID();
    return _uuidPreset;
}

QVariantMap CustomPreset::encode() const
{
    // The picture and the identifier are left out, so a decoded copy starts without a picture and
    // gets an identifier of its own.
    return { { kClassKey, kClassName }, { kStackKey, _ppStackArray }, { kNameKey, _name } };
}

bool CustomPreset::isEncodedPreset(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap && v.toMap().value(kClassKey).toString() == kClassName;
}

CustomPresetPtr CustomPreset::decode(const QVariant& v, const EffectLookup& lookup, int* dropped, QString* why)
{
    auto fail = [why](const QString& reason) -> CustomPresetPtr {
        if (why) *why = reason;
        return nullptr;
    };
    if (!isEncodedPreset(v)) return fail(QStringLiteral("not a preset"));
    const QVariantMap m = v.toMap();
    const QVariant name = m.value(kNameKey);
    // Only the type is tested; an empty name passes.
    if (name.typeId() != QMetaType::QString) return fail(QStringLiteral("preset without a name"));
    const QVariant stack = m.value(kStackKey);
    if (stack.typeId() != QMetaType::QVariantList)
        return fail(QStringLiteral("preset \"%1\" without steps").arg(name.toString()));

    const QVariantList raw = stack.toList();
    QVariantList steps;
    QString lastReason;
    // A bad step is left out without ending the loop, and the order of the others is kept. Only
    // the last reason survives.
    for (const QVariant& s : raw) {
        QString reason;
        if (auto step = sanitizedStep(s, lookup, &reason))
            steps.append(*step);
        else
            lastReason = reason;
    }
    // A preset whose every step was bad has nothing left to apply.
    if (steps.isEmpty() && !raw.isEmpty())
        return fail(QStringLiteral("preset \"%1\" has no usable step (%2)").arg(name.toString(), lastReason));
    // Five steps with two bad ones give a preset of three and add 2 to the caller's count, which
    // can so run over several presets. An empty list is valid and loses nothing.
    const int lost = int(raw.size() - steps.size());
    if (dropped) *dropped += lost;
    // The reason is also set on a partial success, so callers must test the returned pointer, not
    // the text.
    if (lost > 0 && why) *why = lastReason;
    return std::make_shared<CustomPreset>(steps, name.toString());
}

std::optional<QVariantMap> CustomPreset::sanitizedStep(const QVariant& step, const EffectLookup& lookup, QString* why)
{
    auto fail = [why](const QString& reason) -> std::optional<QVariantMap> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (step.typeId() != QMetaType::QVariantMap) return fail(QStringLiteral("a step that is not a dictionary"));
    const QVariantMap in = step.toMap();
    const QVariant name = in.value(CustomPresetEffectNameKey);
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty())
        return fail(QStringLiteral("a step without an effect name"));

    // Calling an empty std::function would throw. With no effect found the step is still kept, but
    // its sliders are then limited only to single precision.
    PostProcess* effect = lookup ? lookup(name.toString()) : nullptr;
    // The result starts from the name alone and gains only the keys listed below, which is how
    // unknown keys disappear.
    QVariantMap out{ { CustomPresetEffectNameKey, name } };
    struct Field {
        const QString& key;
        PostProcessParameter* param;
        // Marks the centre keys, which have no slider, so that their null param is not taken for a
        // slider the effect lacks.
        bool centre;
    };
    const Field fields[] = {
        { CustomPresetParam1NumberValueKey, effect ? effect->param_1() : nullptr, false },
        { CustomPresetParam2NumberValueKey, effect ? effect->param_2() : nullptr, false },
        { CustomPresetCenterEffectXValueKey, nullptr, true },
        { CustomPresetCenterEffectYValueKey, nullptr, true },
    };
    for (const Field& f : fields) {
        // An absent key stays absent; no default is filled in.
        if (!in.contains(f.key)) continue;
        // A slider the effect does not have would only be carried along, and stored as it came.
        if (effect && !f.centre && !f.param) continue;
        const QVariant v = in.value(f.key);
        const double d = v.toDouble();
        // One bad number rejects the whole step. This comes before the clamping because std::clamp
        // lets NaN through. A slider the effect lacks was already skipped, so its value cannot
        // fail the step.
        if (!isNumber(v) || !std::isfinite(d))
            return fail(QStringLiteral("step \"%1\": %2 is not a number").arg(name.toString(), f.key));
        double value = d;
        // A centre of 1.3 becomes 1. For sliders the range is compared first, since std::clamp is
        // undefined when the minimum exceeds the maximum.
        if (f.centre)
            value = std::clamp(value, 0.0, 1.0);
        else if (f.param && f.param->min_value() <= f.param->max_value())
            value = std::clamp(value, f.param->min_value(), f.param->max_value());
        // Values are kept in single precision: one beyond its range would become infinite, which
        // no preset file can be read back with.
        value = std::clamp(value, double(-std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max()));
        // The trip through float rounds the value before it is stored: 0.1 becomes about
        // 0.1000000015.
        out.insert(f.key, double(float(value)));
    }
    return out;
}
