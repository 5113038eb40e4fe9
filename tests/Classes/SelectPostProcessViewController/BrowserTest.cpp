/*
 * Drives the strip of effects, frames and presets through its buttons and handlers, with a fake
 * owner that records selections instead of rendering them. The fixtures build on each other: a
 * strip over a small picture, then a preset list in a temporary folder, then an FTP server for
 * sharing by code. A user action goes to the browser, which tells the owner and registers undo, so
 * tests compare the owner's records, the browser's state and what a second presets manager reads
 * from the folder. The effect service and the user defaults are shared between tests, so whatever
 * a test changes there has to be put back or cleared.
 */
#include "SelectPostProcessViewController/SelectPostProcessViewController.h"
#include "Additional/NotificationNames.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPresetsManager.h"
#include "Foundation/WorkerThread.h"
#include "Sharing/PresetsSharing/QDCURLHandle.h"
#include "support/FtpServer.h"
#include "support/PresetExchangeSettings.h"
#include "support/TestSupport.h"
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A plain picture with all bytes at 200, four per pixel: 40 by 30 takes 4800 bytes. The cast comes
// first so that the whole product is computed as size_t.
ImagePtr browserPicture(int w, int h)
{
    return Image::fromPixels(std::vector<uint8_t>(size_t(w) * h * 4, 200), w, h);
}

// Stands in for the editor. Selections, tab changes and slider changes are only recorded, and
// selecting an effect does not change `tool`, so tests set that themselves where they need a
// starting value.
class FakeOwner : public SelectPostProcessViewControllerOwner {
public:
    QWidget content;
    // A child of `content`, which deletes it. `content` is declared first because it must exist by
    // then.
    QDImageView* canvas = new QDImageView(&content);
    ImagePtr picture_;
    std::vector<PostProcess*> selected;
    QuillmereTool tool = QuillmereTool::EffectsStrip;
    int sliderChanges = 0;
    std::vector<int> tabs;

    FakeOwner() { content.resize(1000, 700); }
    // Repeated selections are kept, so the size counts the calls and back() is the latest one.
    void selectPostProcess(PostProcess* e) override { selected.push_back(e); }
    std::vector<CustomPresetPtr> selectedPresets;
    void selectPreset(const CustomPresetPtr& p) override { selectedPresets.push_back(p); }
    void showEffectsSidebar() override {}
    void setTool(QuillmereTool t) override { tool = t; }
    void frameButtonClick() override {}
    void validateUndoRedoButtonsState() override {}
    void slidersDidChange() override { ++sliderChanges; }
    ImagePtr image() const override { return picture_; }
    QDImageView* imageView() const override { return canvas; }
    // The interface asks for a mutable widget from a const method, hence the cast.
    QWidget* contentView() const override { return const_cast<QWidget*>(&content); }
    PostProcess* currentFrameEffect() override { return nullptr; }
    void newTabSelected(int tab) override { tabs.push_back(tab); }
};

class BrowserTest : public ::testing::Test {
protected:
    FakeOwner owner;
    UndoManager undo;
    // Declared after the owner and the undo manager, whose addresses it is given.
    std::unique_ptr<SelectPostProcessViewController> b;
    PostProcessesManager* service = PostProcessesManager::sharedPostProcessesManager();

    void SetUp() override
    {
        // The chosen category is kept in the user defaults and would outlast the test that chose
        // it, so both keys are cleared before the browser is built.
        UserDefaults::standard().removeObjectForKey(kCategoriesPopoverSelectedCellKey);
        UserDefaults::standard().removeObjectForKey(kCategoriesPopoverSelectedCellFramesKey);
        // The picture has to be there before the strip is filled, because without one no tab has
        // items.
        owner.picture_ = browserPicture(40, 30);
        b = std::make_unique<SelectPostProcessViewController>(&owner.content);
        b->setOwner(&owner);
        b->setUndoManager(&undo);
        b->awakeFromNib();
        // A child widget reports itself visible only when its window is shown, and several tests
        // check isVisible().
        owner.content.show();
        b->layoutBottomContentView();
        b->reloadEffectsTableView();
    }
    void TearDown() override
    {
        // No thumbnails of this test's picture are left rendering for the next one.
        service->setGeneratingOn(false);
        service->cleanGeneratedEffectsPresets();
        // The browser goes while the owner and the undo manager it points to still exist.
        b.reset();
    }
    // The expected items, read straight from the service. They come in the service's order, not
    // sorted by name, so an index in this list is not a column of the strip.
    std::vector<PostProcess*> catalogue(bool frames) const
    {
        std::vector<PostProcess*> out;
        for (PostProcess* e : service->postProcesses())
            if (e->isFrame() == frames && !e->isHidden()) out.push_back(e);
        return out;
    }
    // Goes through the browser's own filtering, with the favourites setting as it is at the
    // moment, so it follows the search text and the tab.
    std::vector<PostProcess*> shown() { return b->processForCategory(std::nullopt, b->isFavoritesOn()); }
    // One user action: its undo steps close with the event-loop turn.
    void click(int64_t index)
    {
        // Calls the strip's handler directly instead of sending a mouse event. This lets a test
        // pass an index that has no column.
        b->qdTableViewDidSelectColumnAtIndex(b->postProcessesTableView(), index);
        TestSupport::drainEvents();
    }
    // Calls the handlers rather than clicking the buttons, because a disabled button ignores
    // clicks. That is how a test can try to step past either end.
    void step(bool next)
    {
        if (next) b->buttonShowNextEffectPreviewClick();
        else b->buttonShowPreviousEffectPreviewClick();
        // The strip scrolls the chosen cell into view before the next step looks at it.
        TestSupport::spinUntil([&] {
            // The two origins are equal once the scroll has arrived. The result of the wait is not
            // checked, so after 3 seconds the step simply goes on.
            return b->postProcessesTableView()->clipOriginX() == b->postProcessesTableView()->clipTargetOriginX();
        }, 3000);
        TestSupport::drainEvents();
    }
};
}

TEST(BrowserOrder, RunsOfDigitsCompareByValue)
{
    struct Case {
        QString a, b;
        bool less;
    };
    // "Frame 2" comes before "Frame 10" because 2 is less than 10, though character by character
    // '1' sorts before '2'. In "Art 9b" the number decides before the letter is reached. A name
    // that is the start of another comes first, and "Frame 007" is not less than "Frame 7", as
    // both numbers are 7.
    const std::vector<Case> cases = {
        {"Frame 2", "Frame 10", true}, {"Frame 10", "Frame 2", false}, {"Art 9b", "Art 10a", true},
        {"Film", "Film 1", true},      {"Alpha", "Beta", true},        {"Frame 007", "Frame 7", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectPostProcessViewController::nameLess(c.a, c.b), c.less) << c.a.toStdString() << " < " << c.b.toStdString();
}

TEST_F(BrowserTest, TabsListTheCatalogueInNameOrder)
{
    const std::vector<PostProcess*> effects = catalogue(false), frames = catalogue(true);
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(b->numberOfColumns(), int64_t(effects.size()));
    std::vector<PostProcess*> list = shown();
    // Uses the browser's own comparison, so this checks that the list was sorted with it. What the
    // comparison does is covered by the test above.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](PostProcess* x, PostProcess* y) {
        return SelectPostProcessViewController::nameLess(x->get_name(), y->get_name());
    }));
    EXPECT_EQ(shown(), list) << "a cached list keeps its order";

    b->framesTabButtonClick();
    TestSupport::drainEvents();
    EXPECT_EQ(b->numberOfColumns(), int64_t(frames.size()));
    for (PostProcess* e : shown()) EXPECT_TRUE(e->isFrame());
    // Exactly one call: the switch to tab 1 is reported once, and nothing was reported while the
    // browser was set up.
    EXPECT_EQ(owner.tabs, std::vector<int>{1});
    b->presetsTabButtonClick();
    EXPECT_EQ(b->numberOfColumns(), int64_t(CustomPresetsManager::sharedCustomPresetsManager().presets().size()));
    EXPECT_FALSE(b->categoriesPopupButton()->isVisible());

    TestSupport::drainEvents();
    // Tab changes are undoable.
    ASSERT_TRUE(undo.canUndo());
    // The events were drained after each of the two switches, so they are separate undo steps. One
    // undo takes back only the presets tab and lands on tab 1, not on tab 0.
    undo.undo();
    EXPECT_EQ(b->selectedTab(), 1);
    // Without a picture no tab has items.
    owner.picture_ = nullptr;
    for (int tab : {0, 1, 2}) {
        b->selectTab(tab);
        EXPECT_EQ(b->numberOfColumns(), 0) << tab;
    }
}

TEST_F(BrowserTest, SearchFiltersWithAnyTextAndClearingShowsEverything)
{
    // The unfiltered count, needed at the end to show that clearing the search brings everything
    // back.
    const int64_t all = b->numberOfColumns();
    b->setFilterString("GRAY");
    const std::vector<PostProcess*> upper = shown();
    ASSERT_FALSE(upper.empty());
    for (PostProcess* e : upper) EXPECT_TRUE(e->get_name().toLower().contains("gray"));
    // The same word in lower case must give the same items in the same order, as the search
    // ignores case.
    b->setFilterString("gray");
    EXPECT_EQ(shown(), upper);
    // A very long text, one outside ASCII, and one with percent signs and a backslash that must be
    // taken as plain characters. None matches a name, and with no items left there are no
    // categories either.
    for (const QString& odd : {QString(10000, QChar('x')), QString::fromUtf8("\xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"),
                               QStringLiteral("%s%n\\0")}) {
        b->setFilterString(odd);
        EXPECT_EQ(b->numberOfColumns(), 0);
        EXPECT_TRUE(b->categories().isEmpty());
    }
    // Typed into the field, the search goes through the same path.
    b->searchField()->setText("gray");
    b->textDidChangeInTextView(b->searchField());
    EXPECT_EQ(shown(), upper);
    b->setFilterString(QString());
    EXPECT_EQ(b->numberOfColumns(), all);
}

TEST_F(BrowserTest, CategoryNarrowsTheListAndAStaleNameReadsAsAll)
{
    const QStringList cats = b->categories();
    ASSERT_FALSE(cats.isEmpty());
    const QString cat = cats.last();
    // Row 0 of the popover is "All Effects", so each category stands one row below its index. With
    // 5 categories the last has index 4 and row 5, which is cats.size().
    b->qdPopoverViewDidSelectCellAtIndex(nullptr, cats.size());
    ASSERT_GT(b->numberOfColumns(), 0);
    for (int64_t i = 0; i < b->numberOfColumns(); ++i)
        EXPECT_EQ(b->cellAtIndex(i)->postProcess()->get_categorie(), cat);
    EXPECT_EQ(UserDefaults::standard().stringForKey(kCategoriesPopoverSelectedCellKey), cat);
    EXPECT_EQ(b->qdPopoverViewSelectedCellIndex(), cats.size());
    EXPECT_EQ(b->qdPopoverViewTableViewCellsArray().first(), "All Effects");

    // The Frames tab falls back to the Effects tab's choice, which it does not have.
    b->framesTabButtonClick();
    EXPECT_EQ(b->qdPopoverViewSelectedCellIndex(), 0);
    b->effectsTabButtonClick();

    // Written past the browser, as if the stored category had since gone from the catalogue. The
    // stored text matches no row, so row 0 is reported.
    UserDefaults::standard().setObject("No Such Category", kCategoriesPopoverSelectedCellKey);
    EXPECT_EQ(b->qdPopoverViewSelectedCellIndex(), 0);
    // A search that leaves no item of the category drops the category from the list.
    b->setFilterString(QString(40, QChar('q')));
    EXPECT_FALSE(b->categories().contains(cat));
}

TEST_F(BrowserTest, FavouritesFilterShowsStarredEffectsOrTheMessage)
{
    std::vector<PostProcess*> effects = catalogue(false);
    std::vector<bool> saved;
    // The favourites belong to the shared service. They are saved by position and cleared in one
    // pass, and the loop at the end relies on the service still giving its effects in the same
    // order.
    for (PostProcess* e : service->postProcesses()) saved.push_back(e->favorite()), e->set_fav(false);
    PostProcess* star = effects.front();
    star->set_fav(true);
    b->favoritesCheckBox()->click();
    ASSERT_TRUE(b->isFavoritesOn());
    EXPECT_EQ(shown(), std::vector<PostProcess*>{star});
    EXPECT_FALSE(b->infoTableLabel()->isVisible());

    // The star is removed on the effect itself, not through the browser. Turning the filter off
    // and on again has the list built anew, now with nothing in it.
    star->set_fav(false);
    b->favoritesCheckBox()->click();
    b->favoritesCheckBox()->click();
    EXPECT_EQ(b->numberOfColumns(), 0);
    EXPECT_TRUE(b->infoTableLabel()->isVisible());
    EXPECT_FALSE(b->categoriesPopupButton()->isEnabled());
    // The filter is turned off before the saved stars are put back.
    b->favoritesCheckBox()->click();
    size_t i = 0;
    for (PostProcess* e : service->postProcesses()) e->set_fav(saved[i++]);
}

TEST_F(BrowserTest, ClicksSelectWithUndoAndTheCellCacheSurvivesATabSwitch)
{
    ASSERT_GE(b->numberOfColumns(), 3);
    const std::vector<PostProcess*> list = shown();
    // Kept as a pointer, so the later checks ask for the very same cell and a rebuilt one with the
    // same content would fail.
    QDTableViewCell* first = b->cellAtIndex(0);
    click(0);
    EXPECT_EQ(owner.selected, std::vector<PostProcess*>{list[0]});
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE(b->previousEffectButton()->isEnabled());
    EXPECT_TRUE(b->nextEffectButton()->isEnabled());

    // Clicking the selected item clears the selection and returns to the strip.
    bool posted = false;
    // Only its address matters: it identifies the observer when it is removed. The removal has to
    // happen in this test, since the callback writes to a local variable.
    int observer = 0;
    // The latest notification decides: one carrying false sets `posted`, and a later one carrying
    // true would clear it again.
    NotificationCenter::defaultCenter().addObserver(&observer, kEffectsSidebarStateWasChanged, nullptr,
                                                    [&](const Notification& n) { posted = !n.object.toBool(); });
    // Set by hand because the fake owner does not change its tool on a selection. Without it the
    // return to the strip could not be seen.
    owner.tool = QuillmereTool::EffectPanel;
    click(0);
    NotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_TRUE(posted);
    EXPECT_EQ(owner.tool, QuillmereTool::EffectsStrip);
    EXPECT_EQ(b->selectedCell(), nullptr);
    // Each click() was its own undo step. The first undo takes back the click that cleared the
    // selection, the second the click that made it.
    undo.undo();
    EXPECT_EQ(b->selectedCell(), first);
    undo.undo();
    EXPECT_EQ(b->selectedCell(), nullptr) << "undoing the first selection clears it";

    b->framesTabButtonClick();
    b->effectsTabButtonClick();
    EXPECT_EQ(b->cellAtIndex(0), first);
    // A click past the last column selects nothing.
    owner.selected.clear();
    // Columns run from 0 to the count less one, so the count itself is the first index past the
    // end.
    click(b->numberOfColumns());
    EXPECT_TRUE(owner.selected.empty());
}

TEST_F(BrowserTest, StepsStopAtBothEnds)
{
    const int64_t n = b->numberOfColumns();
    // The walk below starts three items from the end, which needs at least three items.
    ASSERT_GE(n, 3);
    const std::vector<PostProcess*> list = shown();
    // Nothing selected: previous is off, next starts at the first item.
    EXPECT_FALSE(b->previousEffectButton()->isEnabled());
    step(false);
    EXPECT_TRUE(owner.selected.empty());
    step(true);
    ASSERT_EQ(owner.selected.size(), 1u);
    EXPECT_EQ(owner.selected.back(), list[0]);
    EXPECT_FALSE(b->previousEffectButton()->isEnabled());

    // From the third last item to the end, one step at a time, the strip following.
    b->selectEffectIndex(n - 3, true);
    TestSupport::spinUntil([&] {
        return b->postProcessesTableView()->clipOriginX() == b->postProcessesTableView()->clipTargetOriginX();
    }, 3000);
    step(true);
    step(true);
    EXPECT_EQ(owner.selected.back(), list[size_t(n - 1)]);
    EXPECT_FALSE(b->nextEffectButton()->isEnabled());
    EXPECT_TRUE(b->previousEffectButton()->isEnabled());
    // Taken before the step past the end, which must neither select again nor change whether there
    // is anything to undo.
    const size_t before = owner.selected.size();
    const bool couldUndo = undo.canUndo();
    step(true);
    EXPECT_EQ(owner.selected.size(), before);
    EXPECT_EQ(b->currentEffectIndex(), n - 1);
    EXPECT_EQ(undo.canUndo(), couldUndo);

    step(false);
    EXPECT_EQ(owner.selected.back(), list[size_t(n - 2)]);
    // Undo of a step goes back the other way.
    undo.undo();
    EXPECT_EQ(owner.selected.back(), list[size_t(n - 1)]);

    // One random pick could differ from the current item by luck. Ten in a row make it likely that
    // a pick of the current item would show up.
    for (int k = 0; k < 10; ++k) {
        const int64_t current = b->currentEffectIndex();
        b->randomButtonClick();
        EXPECT_NE(b->currentEffectIndex(), current);
    }
}

TEST_F(BrowserTest, AClickOnThePreviewMovesTheEffectCentre)
{
    owner.picture_ = browserPicture(400, 300);
    b->reloadEffectsTableView();
    click(0);
    PostProcess* effect = shown()[0];
    // The effect belongs to the shared service, so its centre is put back at the end.
    const QPointF saved = effect->effectCenter();
    // The picture shown at half size: a 200 × 150 preview frame.
    const QRectF frame(0, 0, 200, 150);
    struct Case {
        QPointF click;
        QPointF centre;
    };
    // The centre is a fraction of the frame, with y turned upside down. A click at (50, 75) gives
    // 50/200 = 0.25 and 1 - 75/150 = 0.5; one at (0, 150) gives (0, 0), and one at (200, 0) gives
    // (1, 1).
    for (const Case& c : {Case{{0, 150}, {0, 0}}, Case{{200, 0}, {1, 1}}, Case{{50, 75}, {0.25, 0.5}}}) {
        const int before = owner.sliderChanges;
        b->previewClickedAtPoint(c.click, frame);
        EXPECT_EQ(effect->effectCenter(), c.centre);
        EXPECT_EQ(owner.sliderChanges, before + 1);
    }
    effect->setEffectCenter(saved);
    EXPECT_EQ(b->needsToShowCrosshairCursor(), effect->isCenterSupported());
}

TEST_F(BrowserTest, HidingLowersThePanelAndAShowRequestKeepsTheUsersHide)
{
    QWidget* panel = b->bottomContentView();
    const int shownY = panel->y();
    // Lowered by the strip and the room under it: the row of controls stays in view.
    const int hiddenY = shownY + SelectPostProcessViewController::kStripHeight + 21;
    b->hidePostProcessesButtonClick();
    EXPECT_TRUE(b->bottomContentViewHidden());
    // Read before the slide is waited for: the panel counts as hidden, with height 0, as soon as
    // the button is pressed.
    EXPECT_EQ(b->appButtomContentViewHeight(), 0);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return panel->y() == hiddenY; }, 3000));
    b->showPostProcessesPreviewsAnimated(true);
    // The panel is already at its lowered position, so the check below would pass at once. The
    // pause gives a wrongly started slide time to move it.
    QTest::qWait(50);
    EXPECT_TRUE(TestSupport::spinUntil([&] { return panel->y() == hiddenY; }, 3000));
    b->hidePostProcessesButtonClick();
    EXPECT_TRUE(TestSupport::spinUntil([&] { return panel->y() == shownY; }, 3000));
}

namespace {
// The preset dialogs against a preset list of their own, in a folder a second manager can read
// back as the next start of the program would.
class PresetDialogsTest : public BrowserTest {
protected:
    // Declared before the manager so that the folder is still there when the manager is destroyed.
    QTemporaryDir folder;
    std::unique_ptr<CustomPresetsManager> presets;

    void SetUp() override
    {
        BrowserTest::SetUp();
        presets = std::make_unique<CustomPresetsManager>(folder.path());
        // The browser gets a plain pointer. The manager stays alive until the fixture is
        // destroyed, and by then TearDown() has already deleted the browser.
        b->setPresetsManager(presets.get());
        b->presetsDidChange();
        b->presetsTabButtonClick();
        TestSupport::drainEvents();
    }
    void TearDown() override
    {
        b->closeCurrentDialog();
        // The count covers every shown dialog, not only this browser's. One still closing would be
        // counted against the next test.
        TestSupport::spinUntil([] { return LVDialog::shownDialogCount() == 0; }, 3000);
        BrowserTest::TearDown();
    }
    // Builds a fresh manager from the folder, so a name appears only if it was really written
    // there, in the order it is read back.
    QStringList namesAfterRestart() const
    {
        CustomPresetsManager next(folder.path());
        QStringList names;
        for (const CustomPresetPtr& p : next.presets()) names << p->name();
        return names;
    }
    void applyTwoEffects()
    {
        // at() throws if the catalogue has fewer than two effects. What is pushed here is the
        // stack that a new preset is made from.
        const std::vector<PostProcess*> effects = catalogue(false);
        presets->pushEffect(effects.at(0));
        presets->pushEffect(effects.at(1));
    }
    // Types into the open dialog's name field and presses its Done button.
    void answerName(const QString& name)
    {
        // In a helper a failed assertion leaves only the helper and the test goes on. It still
        // keeps the two lines below from using a null pointer.
        ASSERT_TRUE(b->currentDialog() && b->presetNameTextField());
        b->presetNameTextField()->setText(name);
        b->currentDialog()->okButton()->click();
        TestSupport::drainEvents();
    }
};
}

TEST_F(PresetDialogsTest, SavedRenamedAndDeletedPresetsSurviveARestart)
{
    applyTwoEffects();
    b->addPresetButton()->click();
    ASSERT_TRUE(b->currentDialog());
    // The dialogs with a text field are expected in style 2, and those that only show a message in
    // style 3.
    EXPECT_EQ(b->currentDialog()->style(), 2);
    EXPECT_EQ(b->presetNameTextField()->text(), "Preset 1");
    EXPECT_TRUE(presets->presets().empty()) << "nothing is listed before the name is confirmed";
    answerName("Warm evening");
    EXPECT_EQ(b->currentDialog(), nullptr);
    EXPECT_EQ(namesAfterRestart(), QStringList{"Warm evening"});
    {
        // A second manager shows that the effects themselves were stored, not only the name.
        CustomPresetsManager next(folder.path());
        ASSERT_EQ(next.presets().size(), 1u);
        EXPECT_EQ(next.presets()[0]->ppStackArray(), presets->presets()[0]->ppStackArray());
        EXPECT_EQ(next.presets()[0]->ppStackArray().size(), 2) << "a preset of both applied effects";
    }
    // The strip shows the new preset without a reload from the test.
    ASSERT_EQ(b->numberOfColumns(), 1);

    // Chosen again from the strip, it goes to the editor to be rendered.
    click(0);
    ASSERT_EQ(owner.selectedPresets.size(), 1u);
    EXPECT_EQ(owner.selectedPresets[0]->name(), "Warm evening");

    // Renaming uses the same name dialog as adding, filled with the present name.
    b->editButtonClickInTableViewCell(b->cellAtIndex(0));
    EXPECT_EQ(b->presetNameTextField()->text(), "Warm evening");
    // Return in the name field answers for Done.
    b->presetNameTextField()->setText("Cold morning");
    QTest::keyClick(b->presetNameTextField(), Qt::Key_Return);
    TestSupport::drainEvents();
    EXPECT_EQ(b->currentDialog(), nullptr);
    EXPECT_EQ(namesAfterRestart(), QStringList{"Cold morning"});
    EXPECT_EQ(b->cellAtIndex(0)->nameTextField()->text(), "Cold morning");
    EXPECT_TRUE(b->selectedCell() && b->selectedCell()->customPreset()->name() == "Cold morning")
        << "the renamed preset stays selected";

    // Set by hand so that the return to the strip can be seen when the selected preset is deleted.
    owner.tool = QuillmereTool::EffectPanel;
    b->deleteButtonClickInTableViewCell(b->cellAtIndex(0));
    ASSERT_TRUE(b->currentDialog());
    EXPECT_EQ(b->currentDialog()->style(), 3);
    EXPECT_EQ(b->currentDialog()->messageTextField()->text(), "Delete Preset?");
    b->currentDialog()->okButton()->click();
    TestSupport::drainEvents();
    EXPECT_EQ(b->selectedCell(), nullptr);
    EXPECT_EQ(owner.tool, QuillmereTool::EffectsStrip) << "deleting the selected preset leaves the effect tool";
    EXPECT_EQ(b->numberOfColumns(), 0);
    EXPECT_TRUE(namesAfterRestart().isEmpty());
    EXPECT_TRUE(TestSupport::spinUntil([] { return LVDialog::shownDialogCount() == 0; }, 3000))
        << "every closed dialog leaves the window";
}

TEST_F(PresetDialogsTest, NamesAreCheckedBeforeAnythingIsStored)
{
    // Stored directly in the manager, so the browser is not involved. This is the name that the
    // later cases collide with.
    presets->addPreset(std::make_shared<CustomPreset>(
        QVariantList{QVariantMap{{CustomPresetEffectNameKey, catalogue(false).at(0)->get_name()}}}, "Taken"));
    // Without applied effects, adding would open a message instead of the name dialog.
    applyTwoEffects();
    const QString invalid = "Invalid preset name";
    struct Case {
        QString name;
        QString info; // empty: accepted
    };
    const QString kNoName = "Please enter a name for the preset.";
    const QString kExists = "A preset with this name already exists.";
    // A leading blank, only blanks and 1000 characters are invalid, while an empty name has a
    // message of its own. Names are compared with their case, so "taken" is accepted beside
    // "Taken", and blanks inside a name are kept as typed.
    const std::vector<Case> cases = {
        {" Leading", invalid}, {"   ", invalid}, {"", kNoName}, {QString(1000, 'x'), invalid},
        {"Taken", kExists},    {"taken", ""},     {"Two  inner words", ""},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters so that the name of 1000 does not flood the failure text.
        SCOPED_TRACE(c.name.left(20).toStdString());
        const QStringList before = namesAfterRestart();
        b->addPresetButtonClick();
        answerName(c.name);
        if (c.info.isEmpty()) {
            EXPECT_EQ(b->currentDialog(), nullptr);
            // The new name must come last and exactly as typed, with the earlier names untouched.
            EXPECT_EQ(namesAfterRestart(), before + QStringList{c.name});
        } else {
            ASSERT_TRUE(b->currentDialog()) << "the dialog stays open";
            EXPECT_EQ(b->infoForDialog()->text(), c.info);
            EXPECT_EQ(namesAfterRestart(), before);
            // A refused name leaves the dialog open, so it is dismissed here for the next case to
            // start without one.
            b->currentDialog()->destrurctiveButton()->click();
            EXPECT_EQ(b->currentDialog(), nullptr);
        }
    }

    // Renaming: to its own name changes nothing; to another preset's name is refused.
    b->reloadEffectsTableView();
    QDTableViewCell* taken = b->cellAtIndex(0);
    ASSERT_EQ(taken->customPreset()->name(), "Taken");
    b->editButtonClickInTableViewCell(taken);
    answerName("Taken");
    EXPECT_EQ(b->currentDialog(), nullptr);
    b->editButtonClickInTableViewCell(taken);
    // This name exists by now, because the table above added it.
    answerName("taken");
    ASSERT_TRUE(b->currentDialog());
    EXPECT_EQ(b->infoForDialog()->text(), kExists);
    // Answers the same dialog a second time, and the new message replaces the one before.
    answerName(" Taken");
    EXPECT_EQ(b->infoForDialog()->text(), invalid);
    EXPECT_EQ(namesAfterRestart(), (QStringList{"Taken", "taken", "Two  inner words"}));
}

TEST_F(PresetDialogsTest, WithNothingAppliedOneOkExplainsWhy)
{
    // No effect was pushed in this test, and that is what brings up the message instead of the
    // name dialog.
    b->addPresetButtonClick();
    LVDialog* d = b->currentDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->style(), 3);
    EXPECT_EQ(d->messageTextField()->text(), "Apply at least one effect to the picture before you add a preset.");
    EXPECT_TRUE(d->okButton()->isHidden());
    EXPECT_EQ(d->destrurctiveButton()->text(), "Ok");
    // Centred between where Cancel and Ok stood (65 and 180).
    EXPECT_EQ(d->destrurctiveButton()->x(), 65 + 58);
    d->destrurctiveButton()->click();
    EXPECT_EQ(b->currentDialog(), nullptr);
    EXPECT_TRUE(presets->presets().empty());
}

namespace {
// The share and add-by-code dialogs against a real FTP server on 127.0.0.1.
class PresetExchangeDialogsTest : public PresetDialogsTest {
protected:
    QTemporaryDir serverDir;
    // Declared after its folder, so the server is destroyed before the folder is removed.
    std::unique_ptr<FtpServer> server;

    void SetUp() override
    {
        PresetDialogsTest::SetUp();
        server = std::make_unique<FtpServer>(serverDir.path(), FtpServer::tlsOptions());
        PresetExchangeSettings::begin(QStringLiteral("lumivane-browser-test"));
        // The address is taken from the server, so the server has to be created first.
        PresetExchangeSettings::pointAt(server->url(), QStringLiteral("user"), QStringLiteral("secret"));
    }
    void TearDown() override
    {
        // Dialogs and browser go first, so the exchange settings end only when nothing of the
        // browser is left to use them.
        PresetDialogsTest::TearDown();
        PresetExchangeSettings::end();
    }
    // Types a code into the open load-by-code dialog, presses Load and waits for the answer.
    void answerCode(const QString& code)
    {
        ASSERT_TRUE(b->currentDialog() && b->presetCodeTextField());
        b->presetCodeTextField()->setText(code);
        b->currentDialog()->okButton()->click();
        // The wait ends when the loader is gone, as after a received preset, or when it is no
        // longer loading, as after a failure. If a code is refused in the dialog and no load
        // starts, it ends at once.
        TestSupport::spinUntil([&] { return !b->presetsLoader() || !b->presetsLoader()->isLoading(); }, 20000);
        TestSupport::drainEvents();
    }
};
}

TEST_F(PresetExchangeDialogsTest, ShareAPresetThenAddItBackByItsCode)
{
    ASSERT_GT(server->port(), 0);
    applyTwoEffects();
    b->addPresetButtonClick();
    answerName("Shared look");
    ASSERT_EQ(b->numberOfColumns(), 1);

    QDTableViewCell* cell = b->cellAtIndex(0);
    ASSERT_TRUE(cell->shareButton()->isEnabled());
    cell->shareButton()->click();
    LVDialog* shareDialog = b->currentDialog();
    ASSERT_TRUE(shareDialog && b->presetsShareViewController());
    EXPECT_EQ(shareDialog->style(), 0);
    EXPECT_EQ(shareDialog->dialogCenterView()->size(), QSize(380, 310));
    PresetsShareViewController* view = b->presetsShareViewController();
    // Nothing more is pressed: opening the share dialog starts the upload, and the code is read
    // once it has ended.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !view->isUploading(); }, 20000));
    const QString code = view->code();
    ASSERT_FALSE(code.isEmpty()) << view->statusLine()->text().toStdString();
    EXPECT_EQ(view->presetCodeTextField()->text(), code);
    // The close button closes it and gives the window back.
    shareDialog->closeButton()->click();
    EXPECT_EQ(b->currentDialog(), nullptr);
    EXPECT_TRUE(TestSupport::spinUntil([] { return LVDialog::shownDialogCount() == 0; }, 3000));

    // Another user adds it by its code; a code with illegal characters never leaves the dialog.
    presets->deletePreset(presets->presets()[0].get());
    b->reloadEffectsTableView();
    ASSERT_TRUE(b->addPresetWithShareCodeButton()->isEnabled());
    b->addPresetWithShareCodeButton()->click();
    ASSERT_TRUE(b->currentDialog());
    EXPECT_EQ(b->currentDialog()->style(), 2);
    EXPECT_EQ(b->currentDialog()->okButton()->text(), "Load");
    answerCode("12-34");
    EXPECT_EQ(b->infoForDialog()->text(), "Preset code contains illegal characters");

    // An acceptable code that the server does not know. Afterwards the dialog must be usable
    // again, with the field open for typing, Load enabled and the indicator hidden.
    answerCode("ABCDEF12");
    ASSERT_TRUE(b->currentDialog()) << "a failed load leaves the dialog open";
    EXPECT_EQ(b->infoForDialog()->text(), "There is no preset with this code.");
    EXPECT_FALSE(b->presetCodeTextField()->isReadOnly());
    EXPECT_TRUE(b->currentDialog()->okButton()->isEnabled());
    EXPECT_TRUE(b->loadIndicator()->isHidden());

    // The QPointer turns null when the loader is deleted, which the wait below looks for.
    QPointer<PresetsSharedLoader> loader = b->presetsLoader();
    // Typed in lower case on purpose: the preset must be found all the same.
    answerCode(code.toLower());
    EXPECT_EQ(b->currentDialog(), nullptr) << "the load dialog closes on a received preset";
    EXPECT_TRUE(TestSupport::spinUntil([&] { return loader.isNull(); }, 1000)) << "and lets its loader go";
    EXPECT_TRUE(presets->presets().empty()) << "nothing is listed before the user names it";
    // The name dialog may open a little after the load dialog has closed, so it is waited for.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return b->currentDialog() != nullptr; }, 3000));
    EXPECT_EQ(b->presetNameTextField()->text(), "Shared look");
    answerName("Shared look");
    EXPECT_EQ(namesAfterRestart(), QStringList{"Shared look"});
}

// A server that takes its time does not hold the dialog: Cancel closes it at once and the
// download stops with it.
TEST_F(PresetExchangeDialogsTest, CancelStopsALoadByCodeAtOnce)
{
    FtpServer silent(QString(), {QStringLiteral("--silent")});
    ASSERT_GT(silent.port(), 0);
    QDCURLHandle::setTimeouts({60, 60, 60, 120});
    // Replaces the fixture's server for this test, before the dialog is opened.
    PresetExchangeSettings::pointAt(QStringLiteral("ftp://127.0.0.1:%1/").arg(silent.port()), "user", "secret");
    QTest::mouseClick(b->addPresetWithShareCodeButton(), Qt::LeftButton);
    LVDialog* dialog = b->currentDialog();
    ASSERT_TRUE(dialog && b->presetCodeTextField());
    // Typed key by key and sent with Return. answerCode() would not do, since it waits for the
    // load to end.
    QTest::keyClicks(b->presetCodeTextField(), "abc123");
    QTest::keyClick(b->presetCodeTextField(), Qt::Key_Return);
    // Waits for the transfer itself, so that Cancel meets a running download and not one still
    // about to start.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return b->presetsLoader() && b->presetsLoader()->isDownloading(); }, 5000));
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    EXPECT_TRUE(dialog->closeButton()->isEnabled());
    ASSERT_TRUE(dialog->destructiveButton()->isEnabled());

    QTest::mouseClick(dialog->destructiveButton(), Qt::LeftButton);
    // Checked without waiting, because the dialog must not stay until the worker has finished.
    EXPECT_EQ(b->currentDialog(), nullptr);
    // Becomes true only when the worker threads have ended, here within 10 seconds.
    EXPECT_TRUE(WorkerThread::waitForAll(std::chrono::milliseconds(10000))) << "the download went on";
}

// A server that offers no TLS never gets the password, and the dialog says why in full.
TEST_F(PresetExchangeDialogsTest, APlainFtpServerIsRefusedAndTheDialogSaysWhy)
{
    QTemporaryDir plainDir;
    // Started without the TLS options that the fixture gives its own server.
    FtpServer plain(plainDir.path());
    ASSERT_GT(plain.port(), 0);
    PresetExchangeSettings::pointAt(plain.url(), "user", "secret");
    QTest::mouseClick(b->addPresetWithShareCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(b->currentDialog() && b->presetCodeTextField());
    answerCode("abc123");
    QLabel* info = b->infoForDialog();
    EXPECT_EQ(info->text(), kQDCURLNoTLSError);
    // Compares the width of the text on one line with the label's own width, as a label would cut
    // the rest without any sign.
    EXPECT_LE(QFontMetrics(info->font()).horizontalAdvance(info->text()), info->width()) << "the message is cut";
}
