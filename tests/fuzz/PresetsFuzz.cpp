/*
 * Writes the input as one of two preset files in a fresh folder and loads it twice, each time with
 * a new CustomPresetsManager. Each load is turned into text, and on the way its steps are checked
 * against the ranges of three small effects defined here. The input passes when the first load has
 * no value out of range, the original bytes still exist on disk and both texts agree. The effect
 * lookup is set before the first load and stays set afterwards.
 */
#include "fuzz/FuzzTargets.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPresetsManager.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

namespace {

// Effects of the kinds the catalogue has: two sliders, one slider with a centre, none.
class FuzzEffect : public PostProcess {
public:
    FuzzEffect(QString name, int sliders)
        : m_name(std::move(name))
        , m_sliders(sliders)
    {
    }
    QString get_name() override { return m_name; }
    bool isCenterSupported() override { return m_sliders == 1; }
    // Null when the effect has too few sliders; checkStep then asks only for a finite number.
    PostProcessParameter* param_1() override { return m_sliders >= 1 ? makeParam(m_param_1, "Amount", 0.0, 1.0, 0.5) : nullptr; }
    PostProcessParameter* param_2() override { return m_sliders >= 2 ? makeParam(m_param_2, "Radius", 1.0, 50.0, 10.0) : nullptr; }

private:
    QString m_name;
    int m_sliders;
};

// The effects are static, so the pointers handed out stay valid between loads. An unknown name
// gives null.
PostProcess* lookup(const QString& name)
{
    static FuzzEffect blur("Blur", 2), swirl("Swirl", 1), sepia("Sepia", 0);
    for (FuzzEffect* e : {&blur, &swirl, &sepia})
        if (e->get_name() == name) return e;
    return nullptr;
}

bool within(double v, double lo, double hi)
{
    // The slack grows with the range: 1e-6 for 0 to 1, but 4.9e-5 for 1 to 50. It forgives
    // rounding, while infinities and not-a-number fail regardless.
    const double slack = 1e-6 * std::max(1.0, std::fabs(hi - lo));
    return std::isfinite(v) && v >= lo - slack && v <= hi + slack;
}

// What is wrong with a step as the editor would apply it, or nothing.
std::string checkStep(const QVariantMap& step)
{
    // Null for a missing or unknown name, which leaves both parameters without a range.
    PostProcess* effect = lookup(step.value(CustomPresetEffectNameKey).toString());
    const struct {
        const QString& key;
        PostProcessParameter* param;
    } fields[] = {{CustomPresetParam1NumberValueKey, effect ? effect->param_1() : nullptr},
                  {CustomPresetParam2NumberValueKey, effect ? effect->param_2() : nullptr},
                  {CustomPresetCenterEffectXValueKey, nullptr},
                  {CustomPresetCenterEffectYValueKey, nullptr}};
    for (const auto& f : fields) {
        if (!step.contains(f.key)) continue;
        // A value that is no number converts to 0, which passes for Amount (0 to 1) but fails for
        // Radius (1 to 50).
        const double v = step.value(f.key).toDouble();
        const bool centre = f.key == CustomPresetCenterEffectXValueKey || f.key == CustomPresetCenterEffectYValueKey;
        // Centres must lie in 0 to 1 and known sliders in their own range; the rest need only be
        // finite.
        if (centre ? !within(v, 0, 1) : f.param ? !within(v, f.param->min_value(), f.param->max_value()) : !std::isfinite(v))
            return "a loaded value out of its range: " + f.key.toStdString();
    }
    return {};
}

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The loaded state as text, to compare two loads.
std::string describe(CustomPresetsManager& m, std::string* problem)
{
    std::string out;
    auto addStep = [&](const QVariant& s) {
        const QVariantMap step = s.toMap();
        // Keeps the first problem found; later steps cannot overwrite it.
        if (problem->empty()) *problem = checkStep(step);
        // The map iterates in key order, so equal steps give equal text.
        for (auto it = step.begin(); it != step.end(); ++it)
            out += it.key().toStdString() + "=" + it.value().toString().toStdString() + ";";
        out += "|";
    };
    for (const CustomPresetPtr& p : m.presets()) {
        out += "preset " + p->name().toStdString() + ":";
        for (const QVariant& s : p->ppStackArray()) addStep(s);
    }
    // An element is either a loose step or a whole preset; the different prefixes keep the two
    // apart in the text.
    for (const CustomPresetsManager::Element& e : m.currentPostProcessesAndPresetsArray()) {
        if (const auto* step = std::get_if<QVariantMap>(&e)) {
            out += "step:";
            addStep(*step);
        } else {
            const CustomPresetPtr& p = std::get<CustomPresetPtr>(e);
            out += "applied " + p->name().toStdString() + ":";
            for (const QVariant& s : p->ppStackArray()) addStep(s);
        }
    }
    return out;
}

} // namespace

std::string fuzzPresets(const uint8_t* data, size_t size)
{
    if (size == 0) return {};
    CustomPresetsManager::setEffectLookup(lookup);
    QTemporaryDir dir;
    // The lowest bit picks the file: 0x31 gives the state file, 0x30 the presets file.
    const QString name = data[0] & 1 ? CustomPresetsManagerStateFileName : CustomPresetsArrayInfoFileName;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    {
        // The scope closes the file, so its bytes are flushed before the manager reads it.
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return "cannot write the input file";
        f.write(bytes);
    }
    std::string problem, first, second;
    {
        // Destroyed before the checks below, so they see the folder as this manager leaves it.
        CustomPresetsManager m(dir.path());
        first = describe(m, &problem);
    }
    if (!problem.empty()) return problem;
    // The user's bytes are never lost: still in place, or kept aside whole.
    if (readAll(dir.filePath(name)) != bytes && readAll(dir.filePath(name + ".unreadable")) != bytes)
        return "the damaged file was not kept byte for byte";
    {
        // Starts from whatever the first load left in the folder, which may no longer be the
        // input.
        CustomPresetsManager m(dir.path());
        second = describe(m, &problem);
    }
    if (first != second) return "a second load differs from the first";
    return {};
}
