#pragma once
// The shared preset file that carries one custom preset between installations, and the short
// code it is exchanged under: an XML property list of four keys, named on the server by the
// upper-case hexadecimal CRC-32 of its bytes.
#include "Presets/CustomPreset.h"
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <cstdint>

inline const QString kPresetNameKey = QStringLiteral("k_preset_name");
inline const QString kPresetPPStackArrayKey = QStringLiteral("k_preset_pp_stack_array");
inline const QString kPresetBundleVersionKey = QStringLiteral("k_preset_bundle_version");
inline const QString kPresetBundleNameKey = QStringLiteral("k_Preset_Bundle_Name");
// The local copy of the file, in the application's folder, while it is published or loaded.
inline const QString kSharedPresetFileName = QStringLiteral("preset.tmp");
// The product name every writer's bundle name begins with.
inline const QString kPresetProductName = QStringLiteral("Lumivane");

// What a receiving installation accepts from the server.
inline constexpr qint64 kMaxSharedPresetFileBytes = 1024 * 1024;
inline constexpr int kMaxSharedPresetSteps = 100;

// The CRC-32 of IEEE 802.3 and zlib (reflected 0xEDB88320, start 0xFFFFFFFF, final complement).
uint32_t Crc32(const void* buffer, size_t count);

namespace PresetShareFile {

// "%X" of the CRC-32 of the bytes: 1 to 8 characters, no leading zeros.
QString codeForBytes(const QByteArray& bytes);
// Upper case, then characters that are neither letters nor digits trimmed from both ends.
QString normalizedCode(const QString& typed);
// A code the server can hold: 1 to 8 characters from 0-9 and A-F (after normalising).
bool isWellFormedCode(const QString& code);
// first × 10000 + second × 100 + third, from the integers at the start of up to three
// dot-separated components.
unsigned integerFromVersionString(const QString& version);

// The writing application, as the file names it.
QString bundleName();
QString bundleShortVersion();

// The four-key dictionary of a preset.
QVariantMap dictionaryForPreset(const CustomPreset& preset);
// Deletes an older file at `path`, then writes the dictionary there as an XML property list,
// atomically. Same preset, same bytes: the code of a preset does not change between shares.
bool writeDictionary(const QVariantMap& dictionary, const QString& path, QString* error = nullptr);

// The outcome of checking a downloaded file against this installation.
struct CheckResult {
    CustomPresetPtr preset; // the preset to offer, or nothing
    QString messageKey; // the text-table key of the refusal
    QString detail; // what exactly was wrong, for the log
};
// Reads the file and applies the compatibility rules in order: size and form, product name and
// version, every effect known, parameters finite (and clamped to the effect's ranges).
CheckResult checkFile(const QString& path, const QString& runningVersion, const CustomPreset::EffectLookup& lookup);

} // namespace PresetShareFile
