/*
 * Writes a preset as a dictionary file, derives the code for its bytes, and checks such a file on
 * the receiving side. A typed code goes through normalizedCode first and isWellFormedCode second,
 * because the latter accepts upper case only. checkFile returns at the first rule that fails, with
 * a message key and a detail for the log, and builds a preset only when the whole file has passed.
 */
#include "Sharing/PresetsSharing/PresetShareFile.h"
#include "Foundation/PropertyList.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <array>

uint32_t Crc32(const void* buffer, size_t count)
{
    std::array<uint32_t, 256> table{};
    // Each entry is the CRC step for one byte value, worked out bit by bit. For n = 128, seven
    // shifts bring the set bit down to 1 and the eighth turns it into 0xEDB88320, so table[128] is
    // the polynomial itself.
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(buffer);
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    // An empty buffer leaves the start value unchanged, so the result is 0 and codeForBytes gives
    // "0".
    return crc ^ 0xFFFFFFFFu;
}

namespace PresetShareFile {

namespace {

bool isLetterOrDigit(QChar c)
{
    return c.isLetterOrNumber();
}

const QString kDamaged = QStringLiteral("kStringDamagedPresetFile");
const QString kIncompatible = QStringLiteral("kStringIncompatiblePresetText");
const QString kNoEffect = QStringLiteral("kStringNoEffectWithName");

CheckResult refuse(const QString& key, const QString& detail)
{
    // The null preset is what marks a refusal.
    return { nullptr, key, detail };
}

} // namespace

QString codeForBytes(const QByteArray& bytes)
{
    return QString::number(Crc32(bytes.constData(), size_t(bytes.size())), 16).toUpper();
}

QString normalizedCode(const QString& typed)
{
    const QString up = typed.toUpper();
    qsizetype from = 0, to = up.size();
    while (from < to && !isLetterOrDigit(up[from])) ++from;
    while (to > from && !isLetterOrDigit(up[to - 1])) --to;
    // Only the ends are trimmed: " #1a2f. " gives "1A2F", but "ab-12" keeps its dash and then
    // fails isWellFormedCode. Input without a letter or digit gives an empty string, which fails
    // there too.
    return up.mid(from, to - from);
}

bool isWellFormedCode(const QString& code)
{
    if (code.isEmpty() || code.size() > 8) return false;
    for (QChar c : code)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

unsigned integerFromVersionString(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    static constexpr unsigned kWeights[] = { 10000, 100, 1 };
    unsigned result = 0;
    // "2.10.3" gives 20000 + 1000 + 3 = 21003. Missing components count as 0, a fourth is ignored,
    // and "3b2" counts as 3 because reading stops at the first non-digit.
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        unsigned value = 0;
        for (QChar c : parts[i]) {
            if (c < u'0' || c > u'9') break;
            value = value * 10 + unsigned(c.unicode() - u'0');
            if (value > 1000000) break; // a silly component cannot overflow the sum
        }
        result += value * kWeights[i];
    }
    return result;
}

QString bundleName()
{
    return kPresetProductName;
}

QString bundleShortVersion()
{
    return QCoreApplication::applicationVersion();
}

QVariantMap dictionaryForPreset(const CustomPreset& preset)
{
    return { { kPresetNameKey, preset.name() },
        { kPresetPPStackArrayKey, preset.ppStackArray() },
        { kPresetBundleVersionKey, bundleShortVersion() },
        { kPresetBundleNameKey, bundleName() } };
}

bool writeDictionary(const QVariantMap& dictionary, const QString& path, QString* error)
{
    // The old file goes first, so after a failed write the earlier preset cannot be taken for the
    // new one.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        if (error) *error = QStringLiteral("could not replace %1").arg(path);
        return false;
    }
    return PropertyList::writeFileAtomically(path, dictionary, error);
}

CheckResult checkFile(const QString& path, const QString& runningVersion, const CustomPreset::EffectLookup& lookup)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return refuse(kDamaged, f.errorString());
    // Tested before readAll, so an oversized file is not loaded into memory.
    if (f.size() > kMaxSharedPresetFileBytes) return refuse(kDamaged, QStringLiteral("larger than 1 MB"));
    QString error;
    const QVariant root = PropertyList::read(f.readAll(), &error);
    if (root.typeId() != QMetaType::QVariantMap)
        return refuse(kDamaged, error.isEmpty() ? QStringLiteral("not a dictionary") : error);
    const QVariantMap m = root.toMap();

    // No version (or no version of our own) means no product and version check.
    const QVariant version = m.value(kPresetBundleVersionKey);
    if (version.isValid() && !runningVersion.isEmpty()) {
        // A prefix test, so a longer bundle name that begins with the product name passes as well.
        if (!m.value(kPresetBundleNameKey).toString().startsWith(kPresetProductName))
            return refuse(kIncompatible, QStringLiteral("written by \"%1\"").arg(m.value(kPresetBundleNameKey).toString()));
        // Only a file from a newer version is refused; an equal or older one goes on.
        if (integerFromVersionString(runningVersion) < integerFromVersionString(version.toString()))
            return refuse(kIncompatible, QStringLiteral("written by version %1").arg(version.toString()));
    }

    const QVariant name = m.value(kPresetNameKey);
    const QVariant stack = m.value(kPresetPPStackArrayKey);
    if (name.typeId() != QMetaType::QString || stack.typeId() != QMetaType::QVariantList)
        return refuse(kDamaged, QStringLiteral("no preset name or no steps"));
    const QVariantList raw = stack.toList();
    if (raw.isEmpty()) return refuse(kDamaged, QStringLiteral("no steps"));
    if (raw.size() > kMaxSharedPresetSteps) return refuse(kDamaged, QStringLiteral("%1 steps").arg(raw.size()));

    QVariantList steps;
    for (const QVariant& s : raw) {
        const QString effectName = s.toMap().value(CustomPresetEffectNameKey).toString();
        // Looked up before the step is sanitised, so that an unknown effect gets its own message
        // instead of the one for a damaged file. With an empty `lookup` every named effect counts
        // as unknown. A step that is no dictionary falls through to sanitizedStep.
        if (s.typeId() == QMetaType::QVariantMap && !effectName.isEmpty() && !(lookup && lookup(effectName)))
            return refuse(kNoEffect, QStringLiteral("no effect named \"%1\"").arg(effectName));
        QString why;
        const auto step = CustomPreset::sanitizedStep(s, lookup, &why);
        // One bad step refuses the whole file; a preset is not offered with steps left out.
        if (!step) return refuse(kDamaged, why);
        steps.append(*step);
    }
    return { std::make_shared<CustomPreset>(steps, name.toString()), QString(), QString() };
}

} // namespace PresetShareFile
