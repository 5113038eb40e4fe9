/*
 * Runs CustomPresetsManager against real files in a temporary folder: turning a history of applied
 * effects into presets, saving and reloading, undo, restoring backups and recovering from damaged
 * files. The fixture replaces the static effect lookup with one that knows three fake effects, so
 * slider ranges are fixed numbers, and puts the earlier lookup back afterwards. Tests change one
 * manager, then read the property list on disk or open another manager on the same folder to see
 * what a new start would load. Failures are provoked by limiting the file size or by editing the
 * files' bytes directly.
 */
#include "Presets/CustomPresetsManager.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "Presets/PresetArchive.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <limits>

namespace {

// A catalogue-like effect with a chosen name, sliders and centre.
class FakeEffect : public PostProcess {
public:
    FakeEffect(QString name, int sliders, bool centre)
        : m_name(std::move(name))
        , m_sliders(sliders)
        , m_centre(centre)
    {
    }
    QString get_name() override { return m_name; }
    bool isCenterSupported() override { return m_centre; }
    PostProcessParameter* param_1() override
    {
        // Null stands for a slider the effect lacks. The range 0 to 1 is what the clamping tests
        // count on: a stored -3 comes back as 0.
        return m_sliders >= 1 ? makeParam(m_param_1, "Amount", 0.0, 1.0, 0.5) : nullptr;
    }
    PostProcessParameter* param_2() override
    {
        // Ranges from 1 to 50 and starts at 10, so an untouched slider is stored as 10.0 and a
        // value of 500 read from a file becomes 50.
        return m_sliders >= 2 ? makeParam(m_param_2, "Radius", 1.0, 50.0, 10.0) : nullptr;
    }

private:
    QString m_name;
    int m_sliders;
    bool m_centre;
};

// Builds a step with a name and no values, which is also exactly what an effect without sliders or
// centre is stored as.
QVariantMap presetStep(const QString& name)
{
    return { { CustomPresetEffectNameKey, name } };
}

QStringList stepNames(const QVariantList& steps)
{
    QStringList names;
    // An entry without an effect name, such as a nested preset, gives an empty string instead of
    // being skipped, so the result is as long as the input.
    for (const QVariant& s : steps)
        names << s.toMap().value(CustomPresetEffectNameKey).toString();
    return names;
}

// Reads the file itself instead of asking a manager, so tests see what was really written. A top
// level without "Root" gives an invalid QVariant, which toMap() and toList() turn into an empty
// container.
QVariant archivedRoot(const QString& path)
{
    return PropertyList::readFile(path).toMap().value("Root");
}

class CustomPresetsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Has to be taken before the replacement goes in: TearDown hands it back, and one test
        // uses it to query the real catalogue.
        catalogueLookup = CustomPresetsManager::effectLookup();
        // Neither value is the slider's default (0.5 and 10), so a test can tell a stored value
        // from a default. Both are exact in single precision, so they compare equal after a round
        // trip.
        blur.param_1()->setValue(0.25);
        blur.param_2()->setValue(20.0);
        CustomPresetsManager::setEffectLookup([this](const QString& name) -> PostProcess* {
            // Hands out pointers to the fixture's own members. Other names, such as "Gone", give
            // null and play the effect the catalogue does not know.
            for (FakeEffect* e : { &blur, &sepia, &swirl })
                if (e->get_name() == name) return e;
            return nullptr;
        });
    }
    // The installed lambda captures this fixture and the lookup is static, so leaving it in place
    // would give later tests a dangling pointer.
    void TearDown() override { CustomPresetsManager::setEffectLookup(catalogueLookup); }

    // Each call makes a separate manager on the same folder. A second one learns about earlier
    // presets from the files, which is how the tests imitate a restart.
    std::unique_ptr<CustomPresetsManager> makeManager() { return std::make_unique<CustomPresetsManager>(dir.path()); }
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Replaces the whole content, since WriteOnly truncates. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void writeRaw(const QString& name, const QByteArray& bytes)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    QByteArray readRaw(const QString& name)
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    CustomPreset::EffectLookup catalogueLookup;
    // Between them the three cover the cases that matter for stored values: two sliders, none, and
    // one slider with a centre.
    FakeEffect blur{ "Blur", 2, false };
    FakeEffect sepia{ "Sepia", 0, false };
    FakeEffect swirl{ "Swirl", 1, true };
};

// With "Preset 1" and "Preset 3" listed, the lowest free number is 2; counting the presets or
// adding one to the highest number would give 3 or 4.
TEST_F(CustomPresetsManagerTest, NewPresetNameFillsTheFirstGap)
{
    auto m = makeManager();
    EXPECT_EQ(m->generateNameForNewPreset(), "Preset 1");
    m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur") }, "Preset 1"));
    m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur") }, "Preset 3"));
    EXPECT_EQ(m->generateNameForNewPreset(), "Preset 2");
}

TEST_F(CustomPresetsManagerTest, HistoryFlattensIntoOnePresetInOrder)
{
    auto m = makeManager();
    // An empty history offers no preset, and asking for one anyway returns null.
    EXPECT_FALSE(m->canCreatePreset());
    EXPECT_EQ(m->createCustomPresetWithName(), nullptr);

    // Neither name is known to the lookup: pushEffect takes name and values from the object it is
    // given.
    FakeEffect a("A", 2, false), d("D", 0, false);
    a.param_1()->setValue(0.3);
    m->pushEffect(&a);
    m->pushPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("B"), presetStep("C") }, "P"));
    m->pushEffect(&d);
    // Null effects and null presets add nothing to the history; exactly four steps are expected
    // below.
    m->pushEffect(nullptr);
    m->pushPreset(nullptr);

    CustomPresetPtr p = m->createCustomPresetWithName();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name(), "Preset 1");
    // The pushed preset is expanded where it stood, so its B and C land between A and D and the
    // result contains no nested preset.
    EXPECT_EQ(stepNames(p->ppStackArray()), QStringList({ "A", "B", "C", "D" }));
    // Values are stored in single precision; an effect without sliders or centre keeps its name only.
    EXPECT_EQ(p->ppStackArray()[0].toMap().value(CustomPresetParam1NumberValueKey).toDouble(), double(0.3f));
    EXPECT_EQ(p->ppStackArray()[0].toMap().value(CustomPresetParam2NumberValueKey).toDouble(), 10.0);
    // Comparing the whole map also proves that no slider or centre keys were added for an effect
    // that has none.
    EXPECT_EQ(p->ppStackArray()[3].toMap(), presetStep("D"));
    EXPECT_EQ(m->presetsCount(), 0); // not listed until added

    swirl.setEffectCenter({ 0.25, 0.75 });
    m->pushEffect(&swirl);
    // A history entry is a variant: a pushed effect is held as a map of its values, a pushed
    // preset as a CustomPresetPtr.
    const QVariantMap s = std::get<QVariantMap>(m->currentPostProcessesAndPresetsArray().back());
    EXPECT_EQ(s.value(CustomPresetCenterEffectXValueKey).toDouble(), 0.25);
    EXPECT_EQ(s.value(CustomPresetCenterEffectYValueKey).toDouble(), 0.75);

    // A history holding only empty presets makes no preset.
    m->setCurrentPostProcessesAndPresetsArray(
        CustomPresetsManager::History{ std::make_shared<CustomPreset>(QVariantList{}, "E") });
    // Giving a name does not help: without a single step there is nothing to build a preset from.
    EXPECT_EQ(m->createCustomPresetWithName("x"), nullptr);
}

TEST_F(CustomPresetsManagerTest, UndoAndRedoRewriteTheStateFile)
{
    // Declared before the manager so that it is destroyed after it; the manager holds only a
    // pointer to it.
    UndoManager undo;
    auto m = makeManager();
    m->setUndoManager(&undo);
    // Reads the state file afresh on each call, so the checks below show that push, undo and redo
    // each reached the disk and not just memory.
    auto historyNames = [&] {
        return stepNames(archivedRoot(file(CustomPresetsManagerStateFileName))
                             .toMap()
                             .value("_currentPostProcessesAndPresetsArray")
                             .toList());
    };

    // Each push gets a group of its own, so that one undo takes back one push: Blur, Sepia becomes
    // Blur.
    undo.beginUndoGrouping();
    m->pushEffect(&blur);
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    m->pushEffect(&sepia);
    undo.endUndoGrouping();
    EXPECT_EQ(historyNames(), QStringList({ "Blur", "Sepia" }));

    undo.undo();
    EXPECT_EQ(m->currentPostProcessesAndPresetsArray().size(), 1u);
    EXPECT_EQ(historyNames(), QStringList({ "Blur" }));
    undo.redo();
    EXPECT_EQ(historyNames(), QStringList({ "Blur", "Sepia" }));

    // A new picture empties the history; undoing that brings it back.
    undo.beginUndoGrouping();
    // std::nullopt stands for no history. The change is recorded like a push, so a single undo
    // restores both entries at once.
    m->setCurrentPostProcessesAndPresetsArray(std::nullopt);
    undo.endUndoGrouping();
    EXPECT_TRUE(historyNames().isEmpty());
    undo.undo();
    EXPECT_EQ(historyNames(), QStringList({ "Blur", "Sepia" }));

    // The history survives into a new process.
    m->setUndoManager(nullptr);
    // The first manager is gone before the next is built, so the two entries can come only from
    // the state file.
    m.reset();
    auto again = makeManager();
    ASSERT_EQ(again->currentPostProcessesAndPresetsArray().size(), 2u);
    // 20 is the radius set in SetUp, not the default of 10, so slider values survive the restart
    // along with the names.
    EXPECT_EQ(std::get<QVariantMap>(again->currentPostProcessesAndPresetsArray()[0])
                  .value(CustomPresetParam2NumberValueKey)
                  .toDouble(),
        20.0);
}

TEST_F(CustomPresetsManagerTest, PresetsReadBackWithoutThumbnailAndWithAFreshIdentifier)
{
    QString firstId;
    {
        auto m = makeManager();
        auto p = std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur"), presetStep("Sepia") }, "Mine");
        // A one-pixel image is enough: the preset has a preview now, so the null after reloading
        // shows that previews are not kept in the file.
        p->setPreviewImage(Image::fromPixels(std::vector<uint8_t>(4, 255), 1, 1));
        firstId = p->uuidPreset();
        // Asking again must give the same identifier for as long as the object lives.
        EXPECT_EQ(p->uuidPreset(), firstId);
        // Uppercase hexadecimal in groups of 8-4-4-4-12 digits, without braces.
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                        .match(firstId)
                        .hasMatch());
        m->addPreset(p);
        m->addPreset(p); // already listed
        EXPECT_EQ(m->presetsCount(), 1);
    }
    auto m = makeManager();
    ASSERT_EQ(m->presetsCount(), 1);
    CustomPresetPtr p = m->presetWithName("Mine");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stepNames(p->ppStackArray()), QStringList({ "Blur", "Sepia" }));
    EXPECT_EQ(p->previewImage(), nullptr);
    // The identifier is not restored from the file, so it cannot be used to recognise a preset
    // across restarts; the name can, as the lookup by "Mine" shows.
    EXPECT_NE(p->uuidPreset(), firstId);
}

TEST_F(CustomPresetsManagerTest, RenamingAListedPresetRewritesTheListAndTellsTheBrowser)
{
    auto m = makeManager();
    auto p = std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur") }, "Old");
    m->addPreset(p);
    int nameChanges = 0, listChanges = 0;
    // Only its address is used, as the key under which both callbacks are registered and later
    // removed.
    int observer;
    auto& nc = NotificationCenter::defaultCenter();
    // Passing the preset as sender limits this callback to that one object; the one below listens
    // to the manager instead.
    nc.addObserver(
        &observer, CustomPresetNameDidChangeNotification, p.get(), [&](const Notification&) { ++nameChanges; });
    nc.addObserver(&observer, CustomPresetsManagerPresetsDidChangeNotification, m.get(),
        [&](const Notification&) { ++listChanges; });
    p->setName("New");
    // Setting the same name again must post nothing, which is why both counts are expected to stay
    // at 1.
    p->setName("New");
    // The centre is shared by all tests and the callbacks refer to local variables, so they must
    // be removed before this function returns.
    nc.removeObserver(&observer);
    EXPECT_EQ(nameChanges, 1);
    EXPECT_EQ(listChanges, 1);
    // No save was requested: renaming a listed preset was enough for the manager to write the list
    // again.
    EXPECT_EQ(archivedRoot(file(CustomPresetsArrayInfoFileName)).toList()[0].toMap().value("_name").toString(), "New");
}

TEST_F(CustomPresetsManagerTest, AFailedWriteIsToldOnceKeptAndWrittenWhenThereIsRoomAgain)
{
    auto m = makeManager();
    m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur") }, "Kept"));
    QStringList reasons;
    int observer;
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(&observer, CustomPresetsManagerSaveDidFailNotification, m.get(),
        [&](const Notification& n) { reasons << n.userInfo.value("reason").toString(); });
    // These two count what is on disk, to be compared with what the manager holds in memory.
    auto presetsOnDisk = [&] { return archivedRoot(file(CustomPresetsArrayInfoFileName)).toList().size(); };
    auto historyOnDisk = [&] {
        return archivedRoot(file(CustomPresetsManagerStateFileName)).toMap().value("_currentPostProcessesAndPresetsArray").toList().size();
    };
    {
        // While this object lives, larger writes fail with "File too large". The three changes
        // that follow touch both the presets file and the history file, yet only one report may
        // come.
        FileSizeLimit full(16);
        m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Sepia") }, "New 1"));
        m->pushEffect(&blur);
        m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Swirl") }, "New 2"));
        // Told once, with the system's reason; everything stays in memory and the files as they were.
        EXPECT_EQ(reasons, QStringList{ "File too large" });
        EXPECT_TRUE(m->hasUnsavedChanges());
        EXPECT_EQ(m->presetsCount(), 3);
        EXPECT_EQ(m->currentPostProcessesAndPresetsArray().size(), 1u);
        // A failed write must not harm the old file: it still lists "Kept" alone while memory
        // holds three presets.
        EXPECT_EQ(presetsOnDisk(), 1);
    }
    // Room again: both files are written without another change.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !m->hasUnsavedChanges(); }, 4 * CustomPresetsManager::kSaveRetryMs));
    // The manager tried again by itself within four retry intervals. The three are "Kept", "New 1"
    // and "New 2".
    EXPECT_EQ(presetsOnDisk(), 3);
    EXPECT_EQ(historyOnDisk(), 1);
    EXPECT_EQ(makeManager()->presetsCount(), 3);
    // A later failure is told again.
    {
        FileSizeLimit full(16);
        // The successful save in between ended the first failure, so this one counts as new and
        // brings the reports to 2.
        m->deletePreset(m->presets().front().get());
    }
    EXPECT_EQ(reasons.size(), 2);
    nc.removeObserver(&observer);
}

TEST_F(CustomPresetsManagerTest, MoveAndDeleteKeepTheListInOrder)
{
    auto m = makeManager();
    for (const char* n : { "a", "b", "c" })
        m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur") }, n));
    // Three presets have the indexes 0 to 2, so 3 is refused and the order stays a, b, c.
    EXPECT_FALSE(m->movePresetAtIndex(0, 3));
    // The target is the index the preset has after the move: a, b, c becomes b, c, a.
    EXPECT_TRUE(m->movePresetAtIndex(0, 2));
    EXPECT_EQ(m->presetWithIndex(2)->name(), "a");
    m->deletePreset(m->presetWithName("b").get());
    EXPECT_EQ(m->presetsCount(), 2);
    // An index past the end gives null, so callers have to check before using the result.
    EXPECT_EQ(m->presetWithIndex(5), nullptr);
    // Deleting "b" left c, a, and a new manager finds the same order in the file.
    EXPECT_EQ(makeManager()->presetWithIndex(0)->name(), "c");
}

TEST_F(CustomPresetsManagerTest, RestoreChecksEveryElementAndRefusesAFileWithNoneValid)
{
    auto m = makeManager();
    m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur") }, "Kept"));
    auto listNames = [&] {
        QStringList n;
        for (const auto& p : m->presets())
            n << p->name();
        return n;
    };

    const QString empty = file("empty.backup");
    // A well-formed backup with an empty list is refused like a missing file, so restoring cannot
    // wipe the presets by accident.
    ASSERT_TRUE(PresetArchive::writeFile(empty, QVariantList{}));
    EXPECT_FALSE(m->restorePresetsFromPath(empty));
    EXPECT_FALSE(m->restorePresetsFromPath(file("missing.backup")));

    // Only the first element is a preset: nothing usable after it is taken for one.
    const QString junk = file("junk.backup");
    // Has the class and name of a preset, but its only step is a number. With that step dropped
    // nothing is left, so the preset itself does not count as valid.
    const QVariantMap noSteps{ { "$class", "CustomPreset" }, { "_name", "broken" },
        { "_ppStackArray", QVariantList{ 42 } } };
    ASSERT_TRUE(PresetArchive::writeFile(junk, QVariantList{ noSteps, QString("text"), 7 }));
    EXPECT_FALSE(m->restorePresetsFromPath(junk));
    // A refused restore leaves the current list untouched.
    EXPECT_EQ(listNames(), QStringList({ "Kept" }));

    // One bad step in one preset, and a bad element: everything valid comes back.
    const QString backup = file("presets.backup");
    QVariantMap nanStep = presetStep("Blur");
    // NaN cannot be clamped into a range, so the step carrying it is dropped and its neighbours
    // stay.
    nanStep.insert(CustomPresetParam1NumberValueKey, std::numeric_limits<double>::quiet_NaN());
    const QVariantMap first = CustomPreset({ presetStep("Sepia"), nanStep, presetStep("Swirl") }, "First").encode();
    const QVariantMap second = CustomPreset({ presetStep("Blur") }, "Second").encode();
    ASSERT_TRUE(PresetArchive::writeFile(backup, QVariantList{ first, QString("not a preset"), second }));
    int listChanges = 0, observer;
    NotificationCenter::defaultCenter().addObserver(&observer, CustomPresetsManagerPresetsDidChangeNotification,
        m.get(), [&](const Notification&) { ++listChanges; });
    EXPECT_TRUE(m->restorePresetsFromPath(backup));
    NotificationCenter::defaultCenter().removeObserver(&observer);
    // The whole list is replaced in one go: one notification, not one for each restored preset.
    EXPECT_EQ(listChanges, 1);
    // Restoring replaces instead of merging, so "Kept" is gone; the text element between the two
    // presets is skipped.
    EXPECT_EQ(listNames(), QStringList({ "First", "Second" }));
    EXPECT_EQ(stepNames(m->presetWithName("First")->ppStackArray()), QStringList({ "Sepia", "Swirl" }));
    EXPECT_EQ(makeManager()->presetsCount(), 2); // written to "presets"

    // And a backup written by the manager restores as it was.
    const QString mine = file("mine.backup");
    EXPECT_TRUE(m->savePresetsAtPaht(mine));
    // A folder that does not exist makes saving return false.
    EXPECT_FALSE(m->savePresetsAtPaht(file("no/such/folder/x.backup")));
    auto other = std::make_unique<CustomPresetsManager>(QString());
    EXPECT_TRUE(other->restorePresetsFromPath(mine));
    EXPECT_EQ(other->presetsCount(), 2);
}

TEST_F(CustomPresetsManagerTest, StepValuesFromFilesAreClampedAndNotANumberIsRefused)
{
    // Returns the fixture's replacement, so the ranges below are those of the fake effects.
    auto lookup = CustomPresetsManager::effectLookup();
    // For refused cases key and expected are unused; what labels a failing case in the output.
    struct Case {
        const char* what;
        QVariantMap in;
        bool accepted;
        QString key;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Finite numbers are moved to the nearest end of the range: 500 becomes 50 for a radius of 1
    // to 50, and a centre of 1.7 becomes 1. An unknown effect offers no range, so its 9 stays.
    // NaN, infinity, text in place of a number and a missing name refuse the whole step.
    const Case cases[] = {
        { "above the range", { { "EffectName", "Blur" }, { "Param2NumberValue", 500.0 } }, true, "Param2NumberValue",
            50.0 },
        { "below the range", { { "EffectName", "Blur" }, { "Param1NumberValue", -3 } }, true, "Param1NumberValue",
            0.0 },
        { "centre outside", { { "EffectName", "Swirl" }, { "CenterEffectXValueKey", 1.7 } }, true,
            "CenterEffectXValueKey", 1.0 },
        { "unknown effect keeps its value", { { "EffectName", "Gone" }, { "Param1NumberValue", 9.0 } }, true,
            "Param1NumberValue", 9.0 },
        { "not a number", { { "EffectName", "Blur" }, { "Param1NumberValue", std::nan("") } }, false, {}, 0 },
        { "infinite", { { "EffectName", "Swirl" }, { "CenterEffectYValueKey", inf } }, false, {}, 0 },
        { "text value", { { "EffectName", "Blur" }, { "Param1NumberValue", "0.5" } }, false, {}, 0 },
        { "no name", { { "Param1NumberValue", 0.5 } }, false, {}, 0 },
    };
    for (const Case& c : cases) {
        auto out = CustomPreset::sanitizedStep(c.in, lookup);
        EXPECT_EQ(out.has_value(), c.accepted) << c.what;
        if (out && !c.key.isEmpty()) {
            EXPECT_EQ(out->value(c.key).toDouble(), c.expected) << c.what;
        }
    }
    // A step has to be a map; a bare string is refused even though it names a known effect.
    EXPECT_FALSE(CustomPreset::sanitizedStep(QVariant(QString("Blur")), lookup));
    // Without a replacement the catalogue answers.
    PostProcess* first = PostProcessesManager::sharedPostProcessesManager()->postProcesses().front();
    EXPECT_EQ(catalogueLookup(first->get_name()), first);
    auto extra = CustomPreset::sanitizedStep(QVariantMap{ { "EffectName", "Blur" }, { "Other", 1 } }, lookup);
    ASSERT_TRUE(extra);
    // Keys a step does not define are left out of the result, while the step itself is accepted.
    EXPECT_FALSE(extra->contains("Other"));
}

// A value that fits a double but not the single precision presets are kept in, on a slider the
// effect lacks or of an effect the catalogue does not know, must not come back as infinity: the
// next start would refuse the preset.
TEST_F(CustomPresetsManagerTest, PresetsReadFromFilesAreStoredAgainIntact)
{
    // Single precision ends near 3.4e38, so converting 1e300 without a limit would give infinity.
    const QVariantList steps{
        QVariantMap{ { "EffectName", "Sepia" }, { "Param2NumberValue", 1e300 }, { "Param1NumberValue", -1e300 } },
        QVariantMap{ { "EffectName", "Swirl" }, { "Param1NumberValue", 1e300 }, { "Param2NumberValue", 1e300 } },
        QVariantMap{ { "EffectName", "Gone" }, { "Param1NumberValue", 1e300 } },
    };
    // Written by hand in the archive's layout, a version number beside the list under "Root", and
    // saved through PropertyList directly.
    const QVariantMap top{ { "FormatVersion", qlonglong(PresetArchive::kFormatVersion) },
        { "Root", QVariantList{ CustomPreset(steps, "Loud").encode() } } };
    const QString backup = file("loud.backup");
    ASSERT_TRUE(PropertyList::writeFileAtomically(backup, top));

    // Two routes by which foreign values get in. After either one the manager has written the list
    // itself, and that second file is what the loop examines.
    const struct {
        const char* way;
        std::function<void(CustomPresetsManager&)> load;
    } ways[] = {
        { "presets file", [&](CustomPresetsManager& m) {
              // The file arrives after the manager was built, so finding one preset later depends
              // on the manager reading its list when first needed.
              ASSERT_TRUE(QFile::copy(backup, file(CustomPresetsArrayInfoFileName)));
              m.savePresets(); // any later change writes the list again
          } },
        { "backup", [&](CustomPresetsManager& m) { ASSERT_TRUE(m.restorePresetsFromPath(backup)); } },
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // QFile::copy does not overwrite, and the second route must not find the list left by the
        // first.
        QFile::remove(file(CustomPresetsArrayInfoFileName));
        {
            auto m = makeManager();
            w.load(*m);
        }
        testing::internal::CaptureStderr();
        auto next = makeManager();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "");
        ASSERT_EQ(next->presetsCount(), 1);
        const QVariantList got = next->presetWithIndex(0)->ppStackArray();
        ASSERT_EQ(got.size(), 3);
        EXPECT_EQ(got[0].toMap(), (QVariantMap{ { "EffectName", "Sepia" } })) << "Sepia has no sliders";
        // Swirl has one slider from 0 to 1, so 1e300 is clamped to 1; the value for its missing
        // second slider is dropped.
        EXPECT_EQ(got[1].toMap().value("Param1NumberValue").toDouble(), 1.0);
        EXPECT_FALSE(got[1].toMap().contains("Param2NumberValue"));
        // No range is known for "Gone", so only finiteness is required and the exact number is
        // left open.
        EXPECT_TRUE(std::isfinite(got[2].toMap().value("Param1NumberValue").toDouble()));
        // A copy set aside would mean that the manager had judged its own file damaged.
        EXPECT_FALSE(QFile::exists(file(CustomPresetsArrayInfoFileName + ".unreadable")));
    }
}

// ---------------------------------------------------------------- damaged files

TEST_F(CustomPresetsManagerTest, ACorruptHistoryFileKeepsItsValidEntriesAndIsKeptAside)
{
    {
        // Three entries of both kinds, with "Sepia" occurring twice: inside the preset and as the
        // last effect.
        auto m = makeManager();
        m->pushEffect(&blur);
        m->pushPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Sepia"), presetStep("Swirl") }, "P"));
        m->pushEffect(&sepia);
    }
    // Break the last entry's value and add garbage after it.
    QByteArray bytes = readRaw(CustomPresetsManagerStateFileName);
    // Searching from the end finds the last effect and not the step of the same name inside the
    // preset.
    const int last = bytes.lastIndexOf("<string>Sepia</string>");
    ASSERT_GT(last, 0);
    // 22 is the length of "<string>Sepia</string>": 8 for the opening tag, 5 for the name, 9 for
    // the closing tag.
    bytes.replace(last, 22, "<string>Sepia</string><integer>x</integer>");
    writeRaw(CustomPresetsManagerStateFileName, bytes);

    testing::internal::CaptureStderr();
    auto m = makeManager();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("history file"), std::string::npos);

    const auto& h = m->currentPostProcessesAndPresetsArray();
    // Reading keeps the two entries before the damage and drops the broken third.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(std::get<QVariantMap>(h[0]).value(CustomPresetParam1NumberValueKey).toDouble(), 0.25);
    // The preset comes back as a preset, not as two loose effects.
    ASSERT_TRUE(std::holds_alternative<CustomPresetPtr>(h[1]));
    EXPECT_EQ(stepNames(std::get<CustomPresetPtr>(h[1])->ppStackArray()), QStringList({ "Sepia", "Swirl" }));
    // The damaged file is kept as it was, and a readable one replaces it.
    EXPECT_EQ(readRaw(CustomPresetsManagerStateFileName + ".unreadable"), bytes);
    // This manager reads the repaired file, so it has no reason to set another copy aside.
    EXPECT_EQ(makeManager()->currentPostProcessesAndPresetsArray().size(), 2u);
    EXPECT_FALSE(QFile::exists(file(CustomPresetsManagerStateFileName + ".unreadable-2")));

    // Something that is no property list at all starts an empty history, and the old copy stays.
    writeRaw(CustomPresetsManagerStateFileName, "\x00\x01garbage");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(makeManager()->currentPostProcessesAndPresetsArray().empty());
    testing::internal::GetCapturedStderr();
    // A second damaged file gets the suffix "-2" instead of replacing the first copy.
    EXPECT_EQ(readRaw(CustomPresetsManagerStateFileName + ".unreadable"), bytes);
    EXPECT_TRUE(QFile::exists(file(CustomPresetsManagerStateFileName + ".unreadable-2")));
}

TEST_F(CustomPresetsManagerTest, ATruncatedPresetsFileKeepsEveryWholePreset)
{
    {
        auto m = makeManager();
        m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur") }, "One"));
        m->addPreset(std::make_shared<CustomPreset>(QVariantList{ presetStep("Sepia"), presetStep("Swirl") }, "Two"));
        m->addPreset(
            std::make_shared<CustomPreset>(QVariantList{ presetStep("Blur"), presetStep("Sepia"), presetStep("Swirl") }, "Three"));
    }
    const QByteArray whole = readRaw(CustomPresetsArrayInfoFileName);
    // Cut inside the second step of "Three".
    const int cut = whole.indexOf("<string>Sepia</string>", whole.indexOf("Three")) + 10;
    // The cut falls 10 characters into the tag, right after "<string>Se", so the name itself is
    // incomplete. The search for it started at "Three" because "Two" holds the same step.
    writeRaw(CustomPresetsArrayInfoFileName, whole.left(cut));

    testing::internal::CaptureStderr();
    auto m = makeManager();
    // The list is walked before the capture ends, so a message printed when the presets are first
    // read is caught as well.
    QStringList names;
    for (const auto& p : m->presets())
        names << p->name() + ":" + stepNames(p->ppStackArray()).join(',');
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("presets file"), std::string::npos);
    // Damage costs only the step it hits: "Three" keeps its complete first step and loses the
    // rest.
    EXPECT_EQ(names, QStringList({ "One:Blur", "Two:Sepia,Swirl", "Three:Blur" }));
    EXPECT_EQ(readRaw(CustomPresetsArrayInfoFileName + ".unreadable"), whole.left(cut));
    // Three presets again, now read from the file that replaced the damaged one.
    EXPECT_EQ(makeManager()->presetsCount(), 3);
}

TEST_F(CustomPresetsManagerTest, AFileFromANewerFormatIsKeptAndNotOverwritten)
{
    // One above the current version is the smallest number that counts as newer.
    const QVariantMap top{ { "FormatVersion", qlonglong(PresetArchive::kFormatVersion + 1) },
        { "Root", QVariantList{} } };
    ASSERT_TRUE(PropertyList::writeFileAtomically(file(CustomPresetsArrayInfoFileName), top));
    const QByteArray before = readRaw(CustomPresetsArrayInfoFileName);
    testing::internal::CaptureStderr();
    auto m = makeManager();
    EXPECT_EQ(m->presetsCount(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("newer"), std::string::npos);
    // The copy matches byte for byte, so a program that knows the newer format can still read it.
    EXPECT_EQ(readRaw(CustomPresetsArrayInfoFileName + ".unreadable"), before);
}

} // namespace
