#pragma once
// Owner of the user's preset list and of the applied-effects history of the current picture.
// Both are written to the application-support folder whenever they change and read back on
// first use. Main thread only.
#include "Foundation/MainQueue.h"
#include "Presets/CustomPreset.h"
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

class PostProcess;
class UndoManager;

inline const QString CustomPresetsArrayInfoFileName = QStringLiteral("presets");
inline const QString CustomPresetsManagerStateFileName = QStringLiteral("SharedCustomPresetsManagerSavedState");

class CustomPresetsManager {
public:
    // One history entry: the step dictionary of an applied effect, or an applied preset.
    using Element = std::variant<QVariantMap, CustomPresetPtr>;
    using History = std::vector<Element>;

    static CustomPresetsManager& sharedCustomPresetsManager();

    // A manager keeping its files in `folder` (no files when empty); reads the history at once.
    explicit CustomPresetsManager(const QString& folder);
    ~CustomPresetsManager();
    CustomPresetsManager(const CustomPresetsManager&) = delete;
    CustomPresetsManager& operator=(const CustomPresetsManager&) = delete;

    // How effects are found by name, the render service's catalogue unless replaced; used to clamp
    // parameter values read from files.
    static void setEffectLookup(CustomPreset::EffectLookup lookup);
    static const CustomPreset::EffectLookup& effectLookup();

    // ---- Preset list.
    const std::vector<CustomPresetPtr>& presets();
    int64_t presetsCount();
    // Position by identity, or -1.
    int64_t indexOfPreset(const CustomPreset* preset);
    CustomPresetPtr presetWithName(const QString& name);
    CustomPresetPtr presetWithIndex(int64_t index);
    void addPreset(const CustomPresetPtr& preset);
    void deletePreset(const CustomPreset* preset);
    bool movePresetAtIndex(int64_t from, int64_t toIndex);
    // Writes "presets" and posts "CustomPresetsManagerPresetsDidChangeNotification".
    void savePresets();
    bool savePresetsAtPaht(const QString& path);
    // Replaces the list with the presets of a backup file. Every element is checked; answers NO
    // and changes nothing when the file holds no usable preset.
    bool restorePresetsFromPath(const QString& path);
    void resetAllPreviewImages();

    // ---- Applied-effects history.
    const History& currentPostProcessesAndPresetsArray() const { return _currentPostProcessesAndPresetsArray; }
    void pushEffect(PostProcess* effect);
    void pushPreset(const CustomPresetPtr& preset);
    void removeLastEffectOrPreset();
    void currentPostProcessesAndPresetsArrayPushObject(const Element& element);
    // Nothing (std::nullopt) empties the history.
    void setCurrentPostProcessesAndPresetsArray(const std::optional<History>& array);
    bool canCreatePreset() const { return !_currentPostProcessesAndPresetsArray.empty(); }
    // A new, not yet listed preset holding the history's steps in order; nullptr when there are
    // none. A null name takes generateNameForNewPreset.
    CustomPresetPtr createCustomPresetWithName(const QString& name = QString());
    QString generateNameForNewPreset();
    void saveCurrentState();
    void resetCurrentState();

    uint64_t maxIndexKeyOfUsedEffect() const { return _maxIndexKeyOfUsedEffect; }
    void setMaxIndexKeyOfUsedEffect(uint64_t v) { _maxIndexKeyOfUsedEffect = v; }

    // The document's undo manager; not owned: the document clears it before the manager goes.
    UndoManager* undoManager() const { return _undoManager; }
    void setUndoManager(UndoManager* undoManager);

    QString presetsFilePath() const;
    QString stateFilePath() const;
    // Whether a change of the list or the history is kept only in memory, waiting to be written.
    bool hasUnsavedChanges() const { return m_presetsUnsaved || m_stateUnsaved; }
    // How long a failed write waits before it is tried again.
    static constexpr int kSaveRetryMs = 3000;

private:
    void loadPresetsIfNeeded();
    void loadState();
    bool writePresetList(const QString& path, QString* error);
    void writePresetsFile();
    void writeStateFile();
    void noteWrite(bool written, bool& unsaved, const QString& what, const QString& path, const QString& error);
    void registerUndo(std::function<void()> inverse);

    std::vector<CustomPresetPtr> _presets;
    bool m_presetsLoaded = false;
    History _currentPostProcessesAndPresetsArray;
    uint64_t _maxIndexKeyOfUsedEffect = 0;
    UndoManager* _undoManager = nullptr;
    QString m_folder;
    bool m_presetsUnsaved = false;
    bool m_stateUnsaved = false;
    bool m_failureTold = false;
    DelayedCall m_retry;
};
