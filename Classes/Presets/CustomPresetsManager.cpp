/*
 * Keeps the preset list and the applied-effects history in memory and mirrors each to its own file
 * through PresetArchive. The constructor reads the history; the list is read on first use by
 * loadPresetsIfNeeded. A file that does not decode in full is rewritten with its usable entries
 * once the original has been set aside. List changes go through savePresets, which writes and
 * notifies, while pushes to and removals from the history register an inverse with the undo
 * manager and then write the state file. Both regular writers end in noteWrite, which keeps the
 * unsaved flags and the one retry timer.
 */
#include "Presets/CustomPresetsManager.h"
#include "Additional/NotificationNames.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "PostProcess/PostProcess.h"
#include "Presets/PresetArchive.h"
#include <QDir>
#include <QSet>
#include <algorithm>

namespace {

const QString kClassKey = QStringLiteral("$class");
const QString kManagerClassName = QStringLiteral("CustomPresetsManager");
const QString kHistoryKey = QStringLiteral("_currentPostProcessesAndPresetsArray");
const QString kMaxIndexKey = QStringLiteral("_maxIndexKeyOfUsedEffect");

// The render service above installs the catalogue's look-up; until then no name is known.
CustomPreset::EffectLookup& lookupSlot()
{
    // A function-local static is set up on first use, so the order of static initialisation
    // between source files does not matter.
    static CustomPreset::EffectLookup lookup = [](const QString&) -> PostProcess* { return nullptr; };
    return lookup;
}

// The presets of an archived preset array. `dropped` counts what could not be used.
std::vector<CustomPresetPtr> decodePresetArray(const QVariant& root, int* dropped, QString* lastProblem)
{
    std::vector<CustomPresetPtr> out;
    if (root.typeId() != QMetaType::QVariantList) {
        // An invalid root comes from readFile together with its damaged flag, so it is not counted
        // again; a valid root of another type counts as one loss.
        if (root.isValid()) {
            ++*dropped;
            *lastProblem = QStringLiteral("the archive holds no preset list");
        }
        return out;
    }
    for (const QVariant& e : root.toList()) {
        QString why;
        // decode gets the counter too, for steps left out of a preset that is still usable; the
        // else branch counts a preset lost whole.
        if (CustomPresetPtr p = CustomPreset::decode(e, CustomPresetsManager::effectLookup(), dropped, &why)) {
            out.push_back(p);
            if (!why.isEmpty()) *lastProblem = why;
        } else {
            ++*dropped;
            *lastProblem = why;
        }
    }
    return out;
}

QVariantList encodePresetArray(const std::vector<CustomPresetPtr>& presets)
{
    QVariantList list;
    for (const CustomPresetPtr& p : presets)
        list.append(p->encode());
    return list;
}

} // namespace

CustomPresetsManager& CustomPresetsManager::sharedCustomPresetsManager()
{
    // Allocated once and never deleted, so the shared manager stays usable while other statics are
    // destroyed at exit.
    static CustomPresetsManager* instance = new CustomPresetsManager(Bundle::applicationSupportFolder());
    return *instance;
}

CustomPresetsManager::CustomPresetsManager(const QString& folder)
    : m_folder(folder)
{
    loadState();
    // Renaming any preset rewrites the list.
    NotificationCenter::defaultCenter().addObserver(
        this, CustomPresetNameDidChangeNotification, nullptr, [this](const Notification&) { savePresets(); });
}

CustomPresetsManager::~CustomPresetsManager()
{
    // The retry, the observer and the undo actions all call back through this pointer, so each is
    // withdrawn before the object goes.
    m_retry.cancel();
    NotificationCenter::defaultCenter().removeObserver(this);
    if (_undoManager) _undoManager->removeAllActionsWithTarget(this);
}

void CustomPresetsManager::setEffectLookup(CustomPreset::EffectLookup lookup)
{
    // The slot is shared by every manager. loadState already asks it in the constructor, so a
    // look-up installed later plays no part in reading that manager's history.
    lookupSlot() = std::move(lookup);
}

const CustomPreset::EffectLookup& CustomPresetsManager::effectLookup()
{
    return lookupSlot();
}

QString CustomPresetsManager::presetsFilePath() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(CustomPresetsArrayInfoFileName);
}

QString CustomPresetsManager::stateFilePath() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(CustomPresetsManagerStateFileName);
}

void CustomPresetsManager::setUndoManager(UndoManager* undoManager)
{
    // Actions left behind in the old manager would still call this object. Setting the same
    // manager again keeps its actions.
    if (_undoManager && _undoManager != undoManager) _undoManager->removeAllActionsWithTarget(this);
    _undoManager = undoManager;
}

void CustomPresetsManager::registerUndo(std::function<void()> inverse)
{
    // Without an undo manager the history still changes and is saved, but nothing can be undone.
    if (_undoManager) _undoManager->registerUndo(this, std::move(inverse));
}

// ---------------------------------------------------------------- reading

void CustomPresetsManager::loadPresetsIfNeeded()
{
    if (m_presetsLoaded) return;
    // Set before reading, so the file is read at most once, whatever the outcome.
    m_presetsLoaded = true;
    const QString path = presetsFilePath();
    if (path.isEmpty()) return;
    PresetArchive::ReadResult res = PresetArchive::readFile(path);
    if (!res.exists) return;
    int dropped = 0;
    QString problem = res.problem;
    _presets = decodePresetArray(res.root, &dropped, &problem);
    if (!res.damaged && dropped == 0) return;

    // Keep the file as it was, then write what could be read so that the next start finds it.
    const QString aside = PresetArchive::keepDamagedFile(path, QStringLiteral("presets file"), problem,
                                                         int(_presets.size()), dropped);
    // If the original could not be kept, it is not overwritten here, as it may hold presets that
    // were not read.
    if (!aside.isEmpty()) {
        QString error;
        if (!writePresetList(path, &error))
            PresetArchive::report(QStringLiteral("Could not write %1: %2").arg(path, error));
    }
}

void CustomPresetsManager::loadState()
{
    const QString path = stateFilePath();
    if (path.isEmpty()) return;
    PresetArchive::ReadResult res = PresetArchive::readFile(path);
    if (!res.exists) return;
    int dropped = 0;
    QString problem = res.problem;
    const QVariantMap root = res.root.toMap();
    // A root of the wrong type or class counts as one loss, yet a dictionary is still searched for
    // the values below. An invalid root is passed over, since readFile has then marked the file
    // damaged.
    if (res.root.isValid()
        && (res.root.typeId() != QMetaType::QVariantMap || root.value(kClassKey).toString() != kManagerClassName)) {
        ++dropped;
        problem = QStringLiteral("the archive holds no history");
    }
    const QVariant max = root.value(kMaxIndexKey);
    // A missing, non-integer or negative index leaves the member at 0.
    if (max.typeId() == QMetaType::LongLong && max.toLongLong() >= 0) _maxIndexKeyOfUsedEffect = max.toULongLong();
    const QVariant history = root.value(kHistoryKey);
    if (history.typeId() == QMetaType::QVariantList) {
        for (const QVariant& e : history.toList()) {
            QString why;
            // Presets and single steps share one list, so each entry is told apart here; a step is
            // kept only in the form sanitizedStep gives it.
            if (CustomPreset::isEncodedPreset(e)) {
                if (CustomPresetPtr p = CustomPreset::decode(e, effectLookup(), &dropped, &why))
                    _currentPostProcessesAndPresetsArray.push_back(p);
                else
                    ++dropped;
            } else if (auto step = CustomPreset::sanitizedStep(e, effectLookup(), &why)) {
                _currentPostProcessesAndPresetsArray.push_back(*step);
            } else {
                ++dropped;
            }
            if (!why.isEmpty()) problem = why;
        }
    } else if (history.isValid() || (res.root.isValid() && !res.damaged)) {
        // Reached by a history of the wrong type, or by none at all in a file read whole; in a
        // damaged file a missing history is already explained by the damage.
        ++dropped;
        problem = QStringLiteral("the archive holds no history list");
    }
    if (!res.damaged && dropped == 0) return;

    const QString aside = PresetArchive::keepDamagedFile(path, QStringLiteral("history file"), problem,
                                                         int(_currentPostProcessesAndPresetsArray.size()), dropped);
    // This write goes through noteWrite, so unlike the rewrite in loadPresetsIfNeeded it is tried
    // again when it fails.
    if (!aside.isEmpty()) saveCurrentState();
}

// ---------------------------------------------------------------- preset list

const std::vector<CustomPresetPtr>& CustomPresetsManager::presets()
{
    loadPresetsIfNeeded();
    return _presets;
}

int64_t CustomPresetsManager::presetsCount()
{
    return int64_t(presets().size());
}

int64_t CustomPresetsManager::indexOfPreset(const CustomPreset* preset)
{
    const auto& list = presets();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == preset) return int64_t(i);
    return -1;
}

CustomPresetPtr CustomPresetsManager::presetWithName(const QString& name)
{
    for (const CustomPresetPtr& p : presets())
        if (p->name() == name) return p;
    return nullptr;
}

CustomPresetPtr CustomPresetsManager::presetWithIndex(int64_t index)
{
    const auto& list = presets();
    if (index < 0 || index >= int64_t(list.size())) return nullptr;
    return list[size_t(index)];
}

void CustomPresetsManager::addPreset(const CustomPresetPtr& preset)
{
    // indexOfPreset loads the list first, so the new preset lands after those from the file.
    // Duplicates are found by pointer; a second preset with the same name is accepted.
    if (!preset || indexOfPreset(preset.get()) >= 0) return;
    _presets.push_back(preset);
    savePresets();
}

void CustomPresetsManager::deletePreset(const CustomPreset* preset)
{
    const int64_t i = indexOfPreset(preset);
    if (i >= 0) _presets.erase(_presets.begin() + i);
    savePresets();
}

bool CustomPresetsManager::movePresetAtIndex(int64_t from, int64_t toIndex)
{
    const int64_t n = presetsCount();
    if (from < 0 || toIndex < 0 || from >= n || toIndex >= n) return false;
    CustomPresetPtr p = _presets[size_t(from)];
    // toIndex is the position in the finished list: moving 0 to 2 in A, B, C first leaves B, C,
    // and inserting at 2 gives B, C, A.
    _presets.erase(_presets.begin() + from);
    _presets.insert(_presets.begin() + toIndex, p);
    savePresets();
    return true;
}

bool CustomPresetsManager::writePresetList(const QString& path, QString* error)
{
    return PresetArchive::writeFile(path, encodePresetArray(_presets), error);
}

void CustomPresetsManager::savePresets()
{
    // A save can be the first use, for instance after a rename; writing before reading would
    // replace the stored presets with an empty list.
    loadPresetsIfNeeded();
    writePresetsFile();
    NotificationCenter::defaultCenter().postNotification(CustomPresetsManagerPresetsDidChangeNotification, this);
}

// Writes without notifying, so that a retry does not announce a list change a second time.
void CustomPresetsManager::writePresetsFile()
{
    const QString path = presetsFilePath();
    if (path.isEmpty()) return;
    QString error;
    const bool written = writePresetList(path, &error);
    noteWrite(written, m_presetsUnsaved, QStringLiteral("presets file"), path, error);
}

// A write that fails keeps the list or history in memory and tells the person once; the files are
// written again a little later, and with every change, until a write succeeds.
void CustomPresetsManager::noteWrite(bool written, bool& unsaved, const QString& what, const QString& path,
                                     const QString& error)
{
    // This is the caller's own flag, and it must be set before hasUnsavedChanges looks at both.
    unsaved = !written;
    if (written) {
        // One success is not enough while the other file waits: if both failed and only the list
        // gets written, the timer and m_failureTold stay as they are until the history is written
        // too.
        if (!hasUnsavedChanges()) {
            m_failureTold = false;
            m_retry.cancel();
        }
        return;
    }
    PresetArchive::report(QStringLiteral("Could not write the %1 %2: %3").arg(what, path, error));
    // One timer serves both files, and a failure while it is pending neither adds a second call
    // nor postpones the first. The writers it runs report back here.
    if (!m_retry.isPending()) {
        m_retry = DelayedCall::after(kSaveRetryMs, [this] {
            if (m_presetsUnsaved) writePresetsFile();
            if (m_stateUnsaved) writeStateFile();
        });
    }
    if (m_failureTold) return;
    // Set before posting, so an observer that triggers another failing save does not cause a
    // second notification.
    m_failureTold = true;
    NotificationCenter::defaultCenter().postNotification(CustomPresetsManagerSaveDidFailNotification, this, {},
                                                         { { QStringLiteral("reason"), error } });
}

bool CustomPresetsManager::savePresetsAtPaht(const QString& path)
{
    loadPresetsIfNeeded();
    QString error;
    // A backup bypasses noteWrite: its failure is reported and answered, but sets no unsaved flag
    // and starts no retry.
    if (writePresetList(path, &error)) return true;
    PresetArchive::report(QStringLiteral("Could not write the presets backup %1: %2").arg(path, error));
    return false;
}

bool CustomPresetsManager::restorePresetsFromPath(const QString& path)
{
    PresetArchive::ReadResult res = PresetArchive::readFile(path);
    if (!res.exists) return false;
    int dropped = 0;
    QString problem = res.problem;
    std::vector<CustomPresetPtr> restored = decodePresetArray(res.root, &dropped, &problem);
    // A damaged backup is only reported, not renamed, and a single usable preset is enough for it
    // to replace the list.
    if (res.damaged || dropped > 0)
        PresetArchive::report(QStringLiteral("Could not read all of the presets backup %1 (%2); %3 usable, %4 presets "
                                             "or steps left out")
                                  .arg(path, problem)
                                  .arg(restored.size())
                                  .arg(dropped));
    if (restored.empty()) return false;
    // Must come before savePresets, whose loadPresetsIfNeeded would otherwise read the old file
    // over the restored list.
    m_presetsLoaded = true;
    _presets = std::move(restored);
    savePresets();
    return true;
}

void CustomPresetsManager::resetAllPreviewImages()
{
    // A list not yet read has no preset objects to clear, so it is not loaded for this.
    if (!m_presetsLoaded) return;
    for (const CustomPresetPtr& p : _presets)
        p->setPreviewImage(nullptr);
}

// ---------------------------------------------------------------- history

void CustomPresetsManager::pushEffect(PostProcess* effect)
{
    if (!effect) return;
    // Keys are added only for what the effect has. Values are rounded to single precision, so 0.1
    // is stored as about 0.100000001.
    QVariantMap step{ { CustomPresetEffectNameKey, effect->get_name() } };
    if (PostProcessParameter* p = effect->param_1())
        step.insert(CustomPresetParam1NumberValueKey, double(float(p->value())));
    if (PostProcessParameter* p = effect->param_2())
        step.insert(CustomPresetParam2NumberValueKey, double(float(p->value())));
    if (effect->isCenterSupported()) {
        const QPointF c = effect->effectCenter();
        step.insert(CustomPresetCenterEffectXValueKey, double(float(c.x())));
        step.insert(CustomPresetCenterEffectYValueKey, double(float(c.y())));
    }
    // The inverse removes whatever entry is last, so it relies on later changes having been undone
    // first.
    registerUndo([this] { removeLastEffectOrPreset(); });
    _currentPostProcessesAndPresetsArray.push_back(step);
    saveCurrentState();
}

void CustomPresetsManager::pushPreset(const CustomPresetPtr& preset)
{
    if (!preset) return;
    registerUndo([this] { removeLastEffectOrPreset(); });
    _currentPostProcessesAndPresetsArray.push_back(preset);
    saveCurrentState();
}

void CustomPresetsManager::removeLastEffectOrPreset()
{
    if (_currentPostProcessesAndPresetsArray.empty()) return;
    // Copied before the pop, because the inverse needs the entry. Removing and pushing back
    // register each other as inverses.
    Element last = _currentPostProcessesAndPresetsArray.back();
    registerUndo([this, last] { currentPostProcessesAndPresetsArrayPushObject(last); });
    _currentPostProcessesAndPresetsArray.pop_back();
    saveCurrentState();
}

void CustomPresetsManager::currentPostProcessesAndPresetsArrayPushObject(const Element& element)
{
    _currentPostProcessesAndPresetsArray.push_back(element);
    registerUndo([this] { removeLastEffectOrPreset(); });
    saveCurrentState();
}

void CustomPresetsManager::setCurrentPostProcessesAndPresetsArray(const std::optional<History>& array)
{
    History next = array.value_or(History{});
    // Steps compare by content but presets by pointer, so an equal preset in another object counts
    // as a change. An unchanged history registers no undo and writes nothing.
    if (next == _currentPostProcessesAndPresetsArray) return;
    History previous = _currentPostProcessesAndPresetsArray;
    registerUndo([this, previous] { setCurrentPostProcessesAndPresetsArray(previous); });
    _currentPostProcessesAndPresetsArray = std::move(next);
    saveCurrentState();
}

CustomPresetPtr CustomPresetsManager::createCustomPresetWithName(const QString& name)
{
    if (_currentPostProcessesAndPresetsArray.empty()) return nullptr;
    QVariantList steps;
    for (const Element& e : _currentPostProcessesAndPresetsArray) {
        // A preset contributes its steps in its place, not itself: an effect, a preset of two
        // steps and another effect give four steps.
        if (const auto* preset = std::get_if<CustomPresetPtr>(&e)) {
            if (*preset) steps.append((*preset)->ppStackArray());
        } else {
            steps.append(std::get<QVariantMap>(e));
        }
    }
    if (steps.isEmpty()) return nullptr;
    // Only a null name is replaced; an empty name that is not null is used as given.
    return std::make_shared<CustomPreset>(steps, name.isNull() ? generateNameForNewPreset() : name);
}

QString CustomPresetsManager::generateNameForNewPreset()
{
    QSet<QString> names;
    for (const CustomPresetPtr& p : presets())
        names.insert(p->name());
    // Takes the lowest free number, so gaps are filled: with Preset 1 and Preset 3 in the list the
    // answer is Preset 2.
    for (long k = 1;; ++k) {
        const QString candidate = QStringLiteral("Preset %1").arg(k);
        if (!names.contains(candidate)) return candidate;
    }
}

void CustomPresetsManager::saveCurrentState()
{
    writeStateFile();
}

void CustomPresetsManager::writeStateFile()
{
    const QString path = stateFilePath();
    if (path.isEmpty()) return;
    QVariantList history;
    for (const Element& e : _currentPostProcessesAndPresetsArray) {
        // Unlike in createCustomPresetWithName, a preset stays one encoded entry, so that
        // loadState can bring it back as a preset.
        if (const auto* preset = std::get_if<CustomPresetPtr>(&e)) {
            if (*preset) history.append((*preset)->encode());
        } else {
            history.append(std::get<QVariantMap>(e));
        }
    }
    // The index is capped at INT64_MAX because the file holds a signed number; a larger one would
    // turn negative and be refused by loadState.
    const QVariantMap root{ { kClassKey, kManagerClassName }, { kHistoryKey, history },
        { kMaxIndexKey, qlonglong(std::min<uint64_t>(_maxIndexKeyOfUsedEffect, INT64_MAX)) } };
    QString error;
    const bool written = PresetArchive::writeFile(path, root, &error);
    noteWrite(written, m_stateUnsaved, QStringLiteral("history file"), path, error);
}

void CustomPresetsManager::resetCurrentState()
{
    _currentPostProcessesAndPresetsArray.clear();
}
