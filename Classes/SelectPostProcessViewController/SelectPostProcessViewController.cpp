/*
 * Runs the strip of effects, frames and presets: its panel, lists, selection and stepping. A
 * change of category, search text or favourites filter finds the saved category again, refills the
 * strip and chooses the remembered item again, for the most part through
 * qdPopoverViewDidSelectCellAtIndex(). The strip asks back for its column count and cells, which
 * are made on demand, cached by name and queued for preview generation. Choices go on to the
 * owner, and an inverse is left with the undo manager. The constructor only builds widgets; the
 * strip stays empty until awakeFromNib() has run and the owner has a picture.
 */
#include "SelectPostProcessViewController/SelectPostProcessViewController.h"
#include "Additional/NotificationNames.h"
#include "Additional/Controls/LVView.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPresetsManager.h"
#include "UI/SkinImage.h"
#include <QCollator>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {
// These names are values as well as titles: processForCategory() takes them to mean no category
// filter, and the popover's choice is saved under them. A catalogue category with the same text
// would be taken for the whole list.
const QString kAllEffects = QStringLiteral("All Effects");
const QString kAllFrames = QStringLiteral("All Frames");
const QString kAllEffectsAndFrames = QStringLiteral("All Effects and Frames");
const QString kEffectsTab = QStringLiteral("Effects");
const QString kFramesTab = QStringLiteral("Frames");
const QString kPresetsTab = QStringLiteral("Presets");
// Effect cells and preset cells share one cache, so the prefixes keep an effect and a preset of
// the same name apart.
const QString kPostProcessKey = QStringLiteral("post_process_");
const QString kPresetKey = QStringLiteral("preset_");

// The panel: a row of controls over the strip, and room under the strip.
constexpr int kToolbarHeight = 36;
constexpr int kStripBottomRoom = 21;
constexpr int kPanelHeight = kToolbarHeight + SelectPostProcessViewController::kStripHeight + kStripBottomRoom;
constexpr int kStripSideRoom = 30;
constexpr int kSlideMs = 250;
constexpr int kCellTop = -7;

// A missing image gives an empty icon, so a button without its picture still works but shows
// blank.
QIcon iconNamed(const QString& name)
{
    const QImage img = SkinImage::named(name, 2.0);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

QPushButton* imageButton(QWidget* parent, const QString& objectName, const QString& image, QSize size)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"
                                    "QPushButton:disabled { background: transparent; }"));
    b->setIcon(iconNamed(image));
    b->setIconSize(size);
    b->resize(size);
    return b;
}

// Compares runs of digits by their value and everything else character by character.
int numericCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit()) ++ie;
            while (je < b.size() && b[je].isDigit()) ++je;
            // Leading zeros are skipped but the last digit stays, so "000" still leaves one digit
            // to compare. For "Film 007" and "Film 10" the runs become "7" and "10", of lengths 1
            // and 2, and "Film 007" sorts first.
            qsizetype is = i, js = j;
            while (is < ie - 1 && a[is] == '0') ++is;
            while (js < je - 1 && b[js] == '0') ++js;
            // With the zeros gone, the longer run is the larger number. Nothing is converted to an
            // integer, so a very long run of digits can't overflow.
            const qsizetype la = ie - is, lb = je - js;
            if (la != lb) return la < lb ? -1 : 1;
            for (qsizetype k = 0; k < la; ++k)
                if (a[is + k] != b[js + k]) return a[is + k] < b[js + k] ? -1 : 1;
            // Runs of equal value count as equal whatever their zeros, and the comparison goes on
            // behind them: "A01b" and "A1c" are decided by b and c.
            i = ie;
            j = je;
            continue;
        }
        // Compared by code unit, so case matters: "Z" (90) sorts before "a" (97).
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One string ran out while all before it was equal: the one with text left over sorts after,
    // so "Glow" comes before "Glow 2".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

void sortByName(std::vector<PostProcess*>& list)
{
    const auto less = [](PostProcess* x, PostProcess* y) {
        return SelectPostProcessViewController::nameLess(x->get_name(), y->get_name());
    };
    // The strip asks for its list on every scroll step; a cached list is already in order.
    if (std::is_sorted(list.begin(), list.end(), less)) return;
    // Stable, so names that compare as equal, such as "Glow 1" and "Glow 01", keep the order they
    // came in and don't change places between refreshes.
    std::stable_sort(list.begin(), list.end(), less);
}
}

// Equal names give false both ways round, which the sorting functions need of their comparison.
bool SelectPostProcessViewController::nameLess(const QString& a, const QString& b)
{
    return numericCompare(a, b) < 0;
}

// The result is the key for the remembered selection and the scroll position of a tab. A number
// outside 0 to 2 gives a null string.
QString SelectPostProcessViewController::selectedTabIdentifier(int tab)
{
    switch (tab) {
    case 0: return kEffectsTab;
    case 1: return kFramesTab;
    case 2: return kPresetsTab;
    default: return QString();
    }
}

// A null manager means the shared one. Only the widgets are made here; observers, the strip's
// delegate and its data source are attached in awakeFromNib().
SelectPostProcessViewController::SelectPostProcessViewController(QWidget* parent, PostProcessesManager* manager)
    : m_manager(manager ? manager : PostProcessesManager::sharedPostProcessesManager())
{
    buildBottomContentView(parent);
}

SelectPostProcessViewController::~SelectPostProcessViewController()
{
    *m_alive = false;
    // The observers and undo actions refer to this object, so both are withdrawn here before its
    // members go.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (_currentDialog) {
        // The delegate is cleared first, so nothing the dialog does while being deleted can call
        // back into a half-destroyed controller.
        _currentDialog->setDelegate(nullptr);
        delete _currentDialog;
    }
    if (_undoManager) _undoManager->removeAllActionsWithTarget(this);
    if (_postProcessesTableView) {
        // The panel may have gone with the window already.
        _postProcessesTableView->setDelegate(nullptr);
        _postProcessesTableView->setDataSource(nullptr);
    }
    delete _popoverView.data();
    // Cells not placed in the strip have no parent; placed ones go with the panel, so take them out.
    for (const QPointer<QDTableViewCell>& cell : std::as_const(_effectsCells)) {
        // The cache holds QPointers: a cell that Qt has already deleted along with its parent
        // reads as null here and isn't deleted twice.
        if (!cell) continue;
        cell->setParent(nullptr);
        delete cell.data();
    }
}

// ---------------------------------------------------------------- the panel

void SelectPostProcessViewController::buildBottomContentView(QWidget* parent)
{
    auto* panel = new LVView(parent);
    panel->setObjectName(QStringLiteral("bottomContentView"));
    panel->setBackgroundColor(QColor::fromRgbF(0.19, 0.19, 0.19));
    _bottomContentView = panel;
    _bottomContentView->resize(parent ? parent->width() : 1000, kPanelHeight);

    _tabButtonEffects = imageButton(panel, QStringLiteral("tabButtonEffects"), QStringLiteral("effects_tab_on"), {90, 26});
    _tabButtonFrames = imageButton(panel, QStringLiteral("tabButtonFrames"), QStringLiteral("frames_tab_off"), {90, 26});
    _tabButtonPresets = imageButton(panel, QStringLiteral("tabButtonPresets"), QStringLiteral("presets_tab_off"), {90, 26});
    connect(_tabButtonEffects, &QPushButton::clicked, this, [this] { effectsTabButtonClick(); });
    connect(_tabButtonFrames, &QPushButton::clicked, this, [this] { framesTabButtonClick(); });
    connect(_tabButtonPresets, &QPushButton::clicked, this, [this] { presetsTabButtonClick(); });

    _categoriesPopupButton = new QPushButton(panel);
    _categoriesPopupButton->setObjectName(QStringLiteral("categoriesPopupButton"));
    _categoriesPopupButton->setFocusPolicy(Qt::NoFocus);
    _categoriesPopupButton->resize(180, 24);
    _categoriesPopupButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; text-align: left; background: rgb(42,42,42);"
                       " border: 1px solid rgb(20,20,20); border-radius: 4px; font: 12px 'Helvetica Neue'; }"
                       "QPushButton:disabled { color: rgb(110,110,110); }"));
    connect(_categoriesPopupButton, &QPushButton::clicked, this, [this] { categoriesPopupButtonClick(); });

    _favoritesCheckBox = imageButton(panel, QStringLiteral("favoritesCheckBox"), QStringLiteral("favorites"), {24, 24});
    _favoritesCheckBox->setCheckable(true);
    _favoritesCheckBox->setToolTip(QStringLiteral("Favourites only"));
    // A checkable button changes its state before it emits clicked, so isFavoritesOn() already
    // gives the new state in both handlers. The first drops the cached lists and refills the
    // strip; the second sets the icon and the categories button to match.
    connect(_favoritesCheckBox, &QPushButton::clicked, this, [this] {
        favoritesCheckBoxClick();
        favoritesTabButtonClick();
    });

    // The preset buttons take the place of the categories and favourites on the Presets tab.
    for (QPushButton** b : {&_addPresetButton, &_addPresetWithShareCodeButton}) {
        *b = new QPushButton(panel);
        (*b)->setFocusPolicy(Qt::NoFocus);
        (*b)->setCursor(Qt::PointingHandCursor);
        (*b)->setStyleSheet(
            QStringLiteral("QPushButton { color: white; background: rgb(42,42,42); border: 1px solid rgb(20,20,20);"
                           " border-radius: 4px; font: 12px 'Helvetica Neue'; padding: 0 8px; }"
                           "QPushButton:pressed { background: rgb(70,70,70); }"
                           "QPushButton:disabled { color: rgb(110,110,110); }"));
        (*b)->hide();
    }
    _addPresetButton->setObjectName(QStringLiteral("addPresetButton"));
    _addPresetButton->setText(QStringLiteral("Save Preset..."));
    _addPresetButton->setToolTip(QStringLiteral("Save the effects applied to the picture as a preset"));
    _addPresetButton->resize(110, 24);
    _addPresetWithShareCodeButton->setObjectName(QStringLiteral("addPresetWithShareCodeButton"));
    _addPresetWithShareCodeButton->setText(QStringLiteral("Add by Code..."));
    _addPresetWithShareCodeButton->setToolTip(QStringLiteral("Add a preset another user shared, by its code"));
    _addPresetWithShareCodeButton->resize(110, 24);
    connect(_addPresetButton, &QPushButton::clicked, this, [this] { addPresetButtonClick(); });
    connect(_addPresetWithShareCodeButton, &QPushButton::clicked, this, [this] { addPresetWithShareCodeClick(); });

    _searchField = new LVTextView(QRect(0, 0, 200, 23), panel);
    _searchField->setObjectName(QStringLiteral("searchField"));

    _previousEffectButton = imageButton(panel, QStringLiteral("previousEffectButton"), QStringLiteral("arrow_left"), {26, 26});
    _nextEffectButton = imageButton(panel, QStringLiteral("nextEffectButton"), QStringLiteral("arrow_right"), {26, 26});
    _randomButton = imageButton(panel, QStringLiteral("randomButton"), QStringLiteral("random_btn"), {26, 26});
    _hidePostProcessesButton = imageButton(panel, QStringLiteral("hidePostProcessesButton"), QStringLiteral("arrow_down"), {26, 26});
    connect(_previousEffectButton, &QPushButton::clicked, this, [this] { buttonShowPreviousEffectPreviewClick(); });
    connect(_nextEffectButton, &QPushButton::clicked, this, [this] { buttonShowNextEffectPreviewClick(); });
    connect(_randomButton, &QPushButton::clicked, this, [this] { randomButtonClick(); });
    connect(_hidePostProcessesButton, &QPushButton::clicked, this, [this] { hidePostProcessesButtonClick(); });

    m_stripScrollView = new QScrollArea(panel);
    m_stripScrollView->setObjectName(QStringLiteral("stripScrollView"));
    m_stripScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScrollView->setFrameShape(QFrame::NoFrame);
    m_stripScrollView->resize(800, kStripHeight);
    _postProcessesTableView = new QDTableView(m_stripScrollView);

    // These two only scroll the strip. The arrows in the toolbar row carry the same pictures but
    // change the selection.
    _scrollLeftButton = imageButton(panel, QStringLiteral("scrollLeftButton"), QStringLiteral("arrow_left"), {26, 26});
    _scrollRightButton = imageButton(panel, QStringLiteral("scrollRightButton"), QStringLiteral("arrow_right"), {26, 26});
    connect(_scrollLeftButton, &QPushButton::clicked, this, [this] { scrollEffectsLeft(); });
    connect(_scrollRightButton, &QPushButton::clicked, this, [this] { scrollEffectsRight(); });

    for (QLabel** shadow : {&_leftShadow, &_rightShadow}) {
        *shadow = new QLabel(panel);
        (*shadow)->setScaledContents(true);
        (*shadow)->setAttribute(Qt::WA_TransparentForMouseEvents);
        (*shadow)->setPixmap(QPixmap::fromImage(
            SkinImage::named(shadow == &_leftShadow ? QStringLiteral("shadow_left") : QStringLiteral("shadow_right"))));
        (*shadow)->hide();
    }
    _infoTableLabel = new QLabel(panel);
    _infoTableLabel->setObjectName(QStringLiteral("infoTableLabel"));
    _infoTableLabel->setAlignment(Qt::AlignCenter);
    _infoTableLabel->setWordWrap(true);
    _infoTableLabel->setStyleSheet(QStringLiteral("color: rgb(174,174,174); font-size: 14px; background: transparent;"));
    // The label lies over the whole strip area, so it has to let the mouse through to what is
    // beneath it.
    _infoTableLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    _infoTableLabel->hide();
    layoutBottomContentView();
}

void SelectPostProcessViewController::layoutBottomContentView()
{
    QWidget* parent = _bottomContentView->parentWidget();
    const int W = parent ? parent->width() : _bottomContentView->width();
    // The position comes from bottomPanelY(), which includes the current drop, so a collapsed
    // panel stays collapsed when the window is resized.
    _bottomContentView->setGeometry(0, bottomPanelY(), W, kPanelHeight);
    _tabButtonEffects->move(10, 5);
    _tabButtonFrames->move(102, 5);
    _tabButtonPresets->move(194, 5);
    _categoriesPopupButton->move(300, 6);
    _favoritesCheckBox->move(488, 6);
    _addPresetButton->move(300, 6);
    _addPresetWithShareCodeButton->move(418, 6);
    _hidePostProcessesButton->move(W - 36, 5);
    _randomButton->move(W - 72, 5);
    _nextEffectButton->move(W - 102, 5);
    _previousEffectButton->move(W - 130, 5);
    _searchField->move(W - 350, 7);
    // With W = 1000 the strip is 940 wide, from 30 to 970, and the search field runs from 650 to
    // 850, just left of the stepping arrows at 870. In a parent narrower than 60 the width would
    // go negative, hence the lower bound of 0.
    const int stripW = std::max(0, W - 2 * kStripSideRoom);
    m_stripScrollView->setGeometry(kStripSideRoom, kToolbarHeight, stripW, kStripHeight);
    _scrollLeftButton->move(2, kToolbarHeight + (kStripHeight - 26) / 2);
    _scrollRightButton->move(W - 28, kToolbarHeight + (kStripHeight - 26) / 2);
    _leftShadow->setGeometry(kStripSideRoom, kToolbarHeight, 24, kStripHeight);
    _rightShadow->setGeometry(W - kStripSideRoom - 24, kToolbarHeight, 24, kStripHeight);
    _infoTableLabel->setGeometry(kStripSideRoom, kToolbarHeight, stripW, kStripHeight - 20);
    // The strip's width may have changed, so it is refilled first; the shadows and scroll buttons
    // are then judged from the new extent.
    _postProcessesTableView->reloadData();
    validateShadows();
}

// The top edge of the panel in its parent. A drop of 0 sets it flush with the parent's bottom; a
// drop of kPanelHeight puts the top edge at H, just out of view. Without a parent only the drop
// remains.
int SelectPostProcessViewController::bottomPanelY() const
{
    QWidget* parent = _bottomContentView->parentWidget();
    const int H = parent ? parent->height() : kPanelHeight;
    return H - kPanelHeight + m_panelDrop;
}

QPushButton* SelectPostProcessViewController::tabButton(int tab) const
{
    switch (tab) {
    case 0: return _tabButtonEffects;
    case 1: return _tabButtonFrames;
    case 2: return _tabButtonPresets;
    default: return nullptr;
    }
}

bool SelectPostProcessViewController::isFavoritesOn() const
{
    return _favoritesCheckBox->isChecked();
}

QString SelectPostProcessViewController::localizedString(const QString& key) const
{
    return ServiceUtils::stringForKey(key);
}

// Leaves an action that takes back the step about to be made. The inverse captures this object as
// a bare pointer, so it runs only while m_alive can still be locked. Most inverses call the same
// methods a click does, and so register their own inverse in turn. Without an undo manager nothing
// is recorded and the owner's buttons aren't refreshed.
void SelectPostProcessViewController::registerUndo(std::function<void()> inverse)
{
    if (!_undoManager) return;
    std::weak_ptr<bool> alive = m_alive;
    _undoManager->registerUndo(this, [alive, inverse] {
        if (alive.lock()) inverse();
    });
    if (_owner) _owner->validateUndoRedoButtonsState();
}

void SelectPostProcessViewController::awakeFromNib()
{
    // The observers hold a QPointer instead of this, so a notification that comes after the
    // controller is gone does nothing.
    QPointer<SelectPostProcessViewController> self(this);
    NotificationCenter::defaultCenter().addObserver(this, CustomPresetsManagerPresetsDidChangeNotification, nullptr, [self](const Notification&) {
        if (self) self->presetsDidChange();
    });
    _searchField->setStyle(2);
    _searchField->setTextDelegate(this);
    // Must be set before validateTabButtonsImages(): with nothing selected, that call already
    // leads to _validateChainEffectsButtons(), which uses the flag once and clears it.
    isStarting = true;
    selectedItemsNames_.clear();
    _tabScrollPositions.clear();
    validateTabButtonsImages();
    validateAddPresetButton();
    NotificationCenter::defaultCenter().addObserver(this, kPostProcessFavoriteStateDidChange, nullptr, [self](const Notification&) {
        if (self) self->favoritesChanged();
    });
    m_bottomContentViewHidden = false;
    _categoriesPopupActive = false;
    // The saved category is turned into a row and applied before the data source is attached, so
    // the strip's first request for cells already sees the right list.
    _selectedCategoryIndex = qdPopoverViewSelectedCellIndex();
    qdPopoverViewDidSelectCellAtIndex(nullptr, _selectedCategoryIndex);
    _postProcessesTableView->setDelegate(this);
    _postProcessesTableView->setDataSource(this);
    _postProcessesTableView->reloadData();
    validateInfoTableLabel();
}

// ---------------------------------------------------------------- strip data source

int64_t SelectPostProcessViewController::numberOfColumns()
{
    // Without a picture there is nothing to preview, so the strip has no columns; stepping is then
    // turned off as well. The counts below come from the same lists as cellForColumnAtIndex()
    // uses, and must go on doing so, or a column would have no item behind it.
    if (!_owner || !_owner->image()) return 0;
    if (_selectedTab == 2) return int64_t(filteredPresets().size());
    return int64_t(processForCategory(currentCategoryName().isEmpty() ? std::nullopt
                                                                      : std::optional<QString>(currentCategoryName()),
                                      isFavoritesOn())
                       .size());
}

// Row 0 of the popover is the whole tab, so row 3 means the category at index 2. An empty result
// stands for the whole tab. The cached list is read as it is: after dropListCaches() the answer is
// empty until categories() has filled the cache again, which is why callers look the row up afresh
// after a drop.
QString SelectPostProcessViewController::currentCategoryName() const
{
    if (_selectedCategoryIndex <= 0) return QString();
    const std::optional<QStringList>& cats = _selectedTab == 1 ? _framesCategories : _categories;
    if (!cats || _selectedCategoryIndex - 1 >= cats->size()) return QString();
    return cats->at(_selectedCategoryIndex - 1);
}

int64_t SelectPostProcessViewController::widthForColumnAtIndex(int64_t)
{
    // One width for all columns of a tab. Stepping and scrolling rely on it when they take index *
    // width as a column's left edge.
    return _selectedTab == 2 ? kPresetColumnWidth : kEffectColumnWidth;
}

// Gives the cell of a column from the cache, or makes it on first request. The result is null for
// an index outside the list or when there is no picture, and the selection methods take null as
// nothing to do.
QWidget* SelectPostProcessViewController::cellForColumnAtIndex(int64_t index)
{
    if (index < 0 || !_owner || !_owner->image()) return nullptr;
    if (_selectedTab == 2) {
        const std::vector<CustomPresetPtr>& list = filteredPresets();
        if (index >= int64_t(list.size())) return nullptr;
        const CustomPresetPtr& preset = list[size_t(index)];
        const QString key = kPresetKey + preset->name();
        QDTableViewCell* cell = _effectsCells.value(key).data();
        // The cache goes by name, but a preset deleted and made again under the same name is a
        // different object. The old cell would still show the old preset, so it is replaced.
        if (cell && cell->customPreset() != preset) {
            _effectsCells.remove(key);
            // The selected cell is spared because _selectedCell still refers to it, and the
            // selection code reads its item from there.
            if (cell != _selectedCell) cell->deleteLater();
            cell = nullptr;
        }
        if (!cell) {
            cell = new QDTableViewCell(QRect(0, kCellTop, kPresetColumnWidth, 174), preset);
            cell->setDelegate(this);
            cell->setOriginalImage(_owner->image());
            _effectsCells.insert(key, cell);
        }
        // Queued on each request, for a cached cell too, so that what the strip asks for now is
        // what the manager hears of last.
        m_manager->pushPresetForGenerating(preset);
        return cell;
    }
    const std::vector<PostProcess*> list = processForCategory(
        currentCategoryName().isEmpty() ? std::nullopt : std::optional<QString>(currentCategoryName()), isFavoritesOn());
    if (index >= int64_t(list.size())) return nullptr;
    PostProcess* effect = list[size_t(index)];
    const QString key = kPostProcessKey + effect->get_name();
    QDTableViewCell* cell = _effectsCells.value(key).data();
    // The same test as for presets: a cell is kept only while it stands for the very object now in
    // the list.
    if (cell && cell->postProcess() != effect) {
        _effectsCells.remove(key);
        if (cell != _selectedCell) cell->deleteLater();
        cell = nullptr;
    }
    if (!cell) {
        cell = new QDTableViewCell(QRect(0, kCellTop, kEffectColumnWidth, 174), effect);
        cell->setOriginalImage(_owner->image());
        _effectsCells.insert(key, cell);
    }
    m_manager->pushEffectForGenerating(effect);
    return cell;
}

// Only looks: a cell the strip hasn't asked for yet gives null and is not made here.
QDTableViewCell* SelectPostProcessViewController::cachedCellForEffect(PostProcess* effect) const
{
    return effect ? _effectsCells.value(kPostProcessKey + effect->get_name()).data() : nullptr;
}

void SelectPostProcessViewController::qdTableViewDidScroll()
{
    validateShadows();
}

// ---------------------------------------------------------------- lists

bool SelectPostProcessViewController::visibleFilteredName(const QString& name) const
{
    // An item without a name passes each filter, as does each item when the filter is empty.
    if (name.isEmpty() || _filterString.isEmpty()) return true;
    if (name.size() < _filterString.size()) return false;
    // setFilterString() stores the filter in lower case, so only the name has to be lowered here.
    return name.toLower().contains(_filterString);
}

// The unhidden items of the current tab, whatever their category, in name order. With favorite
// false, favourites aren't filtered at all; it does not mean the items that are no favourites.
// With filtered false the search text is left out. On the Presets tab neither tab test applies, so
// effects and frames come together.
std::vector<PostProcess*> SelectPostProcessViewController::postProcessesFavorite(bool favorite, bool filtered)
{
    std::vector<PostProcess*> out;
    for (PostProcess* e : m_manager->postProcesses()) {
        if (_selectedTab == 0 && e->isFrame()) continue;
        if (_selectedTab == 1 && !e->isFrame()) continue;
        if (favorite && !e->favorite()) continue;
        if (e->isHidden()) continue;
        if (filtered && !visibleFilteredName(e->get_name())) continue;
        out.push_back(e);
    }
    sortByName(out);
    return out;
}

// Lists the visible items of one category on the current tab; nullopt stands for the whole tab.
// The caller gets a copy, which stays valid when the caches are dropped. A cached list holds the
// result of the search text at the time it was made, so a change of that text has to go through
// dropListCaches().
std::vector<PostProcess*> SelectPostProcessViewController::processForCategory(const std::optional<QString>& category,
                                                                               bool favorite)
{
    const QString name = category ? *category : (_selectedTab == 1 ? kAllFrames : kAllEffects);
    // The favourites have a cache of their own, which reloadEffectsTableView() can drop without
    // losing the full lists.
    auto& cache = favorite ? _processesOnCategoriesFavorite : _processesOnCategories;
    if (!cache) cache.emplace();
    // Lists are cached per tab, as the same category name may hold effects on one and frames on
    // the other.
    const QString key = QString::number(_selectedTab) + ':' + name;
    auto it = cache->find(key);
    if (it != cache->end()) {
        sortByName(*it);
        return *it;
    }
    std::vector<PostProcess*> list;
    if (name == kAllEffects || name == kAllFrames || name == kAllEffectsAndFrames) {
        list = postProcessesFavorite(favorite, true);
    } else {
        for (PostProcess* e : m_manager->postProcesses()) {
            // The tab decides frames or effects whether or not the favourites filter is on.
            if (_selectedTab == 0 && e->isFrame()) continue;
            // Lets frames alone through on the Frames tab. With the test above it keeps a category
            // that holds both kinds from mixing them.
            if (_selectedTab == 1 && !e->isFrame()) continue;
            if (e->get_categorie() != name) continue;
            if (e->isHidden()) continue;
            if (favorite && !e->favorite()) continue;
            if (!visibleFilteredName(e->get_name())) continue;
            list.push_back(e);
        }
        sortByName(list);
    }
    // An empty list is cached too, so a category without matches isn't searched again on each
    // scroll step.
    cache->insert(key, list);
    return list;
}

// Returns a reference into the cache. It is good only until presetsDidChange() or dropListCaches()
// resets the list, so it must not be held across a call that may lead there.
const std::vector<CustomPresetPtr>& SelectPostProcessViewController::filteredPresets()
{
    if (!_filteredPresets) {
        _filteredPresets.emplace();
        for (const CustomPresetPtr& p : presetsManager().presets())
            if (p && visibleFilteredName(p->name())) _filteredPresets->push_back(p);
    }
    return *_filteredPresets;
}

// The categories that have at least one item left under the present search text and favourites
// filter, so the popover offers no empty ones. The Presets tab has none.
QStringList SelectPostProcessViewController::categories()
{
    if (_selectedTab != 0 && _selectedTab != 1) return {};
    std::optional<QStringList>& cache = _selectedTab == 1 ? _framesCategories : _categories;
    if (cache) return *cache;
    QStringList names;
    for (PostProcess* e : postProcessesFavorite(isFavoritesOn(), true)) {
        const QString c = e->get_categorie();
        if (!names.contains(c)) names << c;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    // An empty result isn't kept, so the categories are worked out again at the next call, when
    // the manager may have items to offer.
    if (!names.isEmpty()) cache = names;
    return names;
}

// Call this when the search text or the favourites filter changes. _selectedCategoryIndex counts
// rows of a list dropped here, so the caller must then find the row again with
// qdPopoverViewSelectedCellIndex().
void SelectPostProcessViewController::dropListCaches()
{
    _filteredPresets.reset();
    _categories.reset();
    _framesCategories.reset();
    _processesOnCategories.reset();
    _processesOnCategoriesFavorite.reset();
}

void SelectPostProcessViewController::reloadEffectsTableView()
{
    // An item can gain or lose its favourite mark while its list is cached, so the favourites
    // lists are built anew on each reload.
    _processesOnCategoriesFavorite.reset();
    // With 7 cells in view both limits become 8. The max keeps a negative count from turning into
    // a huge unsigned number.
    const uint64_t cap = uint64_t(std::max<int64_t>(0, _postProcessesTableView->visibleCellsCount()) + 1);
    m_manager->setMaxCountEffects(cap);
    m_manager->setMaxCountPresets(cap);
    _postProcessesTableView->reloadData();
    validateShadows();
    validateInfoTableLabel();
    // The list had no items before the first picture arrived, which turned stepping off; with
    // nothing chosen the buttons follow the list as it is now.
    if (!_selectedCell) _validateChainEffectsButtons();
}

// ---------------------------------------------------------------- tabs

void SelectPostProcessViewController::effectsTabButtonClick()
{
    selectTab(0);
}

void SelectPostProcessViewController::framesTabButtonClick()
{
    selectTab(1);
    // Comes after the switch, so selectTab() still reselects what was remembered before. The frame
    // on the picture is noted for the next time the lists are refreshed.
    if (_owner && _owner->currentFrameEffect()) rememberSelectedItem(kFramesTab, _owner->currentFrameEffect()->get_name());
}

void SelectPostProcessViewController::presetsTabButtonClick()
{
    selectTab(2);
}

void SelectPostProcessViewController::selectTab(int tab)
{
    // Besides sparing work, this keeps a click on the open tab from leaving an undo step that
    // changes nothing.
    if (tab == _selectedTab) return;
    const int old = _selectedTab;
    registerUndo([this, old] { selectTab(old); });
    if (_owner) _owner->newTabSelected(tab);
    // Has to come before _selectedTab changes, because the position is stored under the tab that
    // is current at the time.
    saveCurrentTabScrollPosition();
    _selectedTab = tab;
    validateTabButtonsImages();
    // validateTabButtonsImages() has just tried to reselect the new tab's remembered item. An
    // index still below 0 means none is in the list, so the owner goes back to the plain strip
    // tool.
    if (_currentEffectIndex < 0 && _owner) _owner->setTool(QuillmereTool::EffectsStrip);
    // Preview generation is held while the strip's contents are exchanged, and is turned on again
    // only if it was on before.
    const bool generating = m_manager->isGeneratingOn();
    m_manager->setGeneratingOn(false);
    reloadEffectsTableView();
    _validateChainEffectsButtons();
    if (generating) m_manager->setGeneratingOn(true);
    // Last, because applying the category in validateTabButtonsImages() has moved the strip to its
    // start.
    restoreCurrentTabScrollPosition();
}

// Does more than change pictures: it shows the controls that belong to the tab, applies the tab's
// saved category and so reselects its remembered item. It also leaves the strip scrolled to the
// start, and callers that want the old position restore it afterwards.
void SelectPostProcessViewController::validateTabButtonsImages()
{
    const char* names[3] = {"effects_tab", "frames_tab", "presets_tab"};
    for (int t = 0; t < 3; ++t)
        tabButton(t)->setIcon(iconNamed(QString::fromLatin1(names[t]) + (t == _selectedTab ? "_on" : "_off")));
    _addPresetButton->setVisible(_selectedTab == 2);
    _addPresetWithShareCodeButton->setVisible(_selectedTab == 2);
    if (_selectedTab == 2) {
        _categoriesPopupButton->hide();
        _favoritesCheckBox->hide();
        // On this tab the call touches no category: it scrolls to the start and reselects the
        // remembered preset.
        qdPopoverViewDidSelectCellAtIndex(nullptr, 0);
        return;
    }
    _categoriesPopupButton->show();
    _favoritesCheckBox->show();
    _categoriesPopupButton->setEnabled(!postProcessesFavorite(isFavoritesOn(), true).empty());
    _selectedCategoryIndex = qdPopoverViewSelectedCellIndex();
    qdPopoverViewDidSelectCellAtIndex(nullptr, _selectedCategoryIndex);
}

void SelectPostProcessViewController::saveCurrentTabScrollPosition()
{
    _tabScrollPositions.insert(selectedTabIdentifier(_selectedTab), _postProcessesTableView->clipOriginX());
}

void SelectPostProcessViewController::restoreCurrentTabScrollPosition()
{
    // A tab that has no stored position yet starts at 0.
    _postProcessesTableView->setClipOriginX(_tabScrollPositions.value(selectedTabIdentifier(_selectedTab), 0).toInt(),
                                            true);
}

// ---------------------------------------------------------------- search and favourites

void SelectPostProcessViewController::textDidChangeInTextView(LVTextView* textView)
{
    if (textView == _searchField) setFilterString(textView->text());
}

void SelectPostProcessViewController::setFilterString(const QString& s)
{
    const QString lower = s.toLower();
    // Compared in lower case, so going from "glow" to "GLOW" rebuilds nothing. It also makes
    // selectEffectIndex() cheap when there is no filter to clear.
    if (lower == _filterString) return;
    dropListCaches();
    _filterString = lower;
    // The rows shift with the filter, since only categories with matches are listed: one that
    // stood at row 4 may now be at row 2, or be missing, which gives row 0. The row is therefore
    // looked up by the saved name.
    _selectedCategoryIndex = qdPopoverViewSelectedCellIndex();
    qdPopoverViewDidSelectCellAtIndex(nullptr, _selectedCategoryIndex);
    reloadEffectsTableView();
    favoritesChanged();
    _validateChainEffectsButtons();
}

void SelectPostProcessViewController::favoritesCheckBoxClick()
{
    // The same refresh as for a new search text, because the favourites filter also decides which
    // items and categories are listed.
    dropListCaches();
    _selectedCategoryIndex = qdPopoverViewSelectedCellIndex();
    qdPopoverViewDidSelectCellAtIndex(nullptr, _selectedCategoryIndex);
    reloadEffectsTableView();
    favoritesChanged();
    _validateChainEffectsButtons();
}

// Also runs when the favourite mark of an item changes anywhere. It sees to the categories button
// alone, which is enabled only when the current filters leave at least one item to sort into
// categories.
void SelectPostProcessViewController::favoritesChanged()
{
    if (_selectedTab == 2) {
        _categoriesPopupButton->hide();
        return;
    }
    _categoriesPopupButton->show();
    _categoriesPopupButton->setEnabled(!postProcessesFavorite(isFavoritesOn(), true).empty());
}

void SelectPostProcessViewController::favoritesTabButtonClick()
{
    // The category lists depend on the favourites filter, so they must be empty before the saved
    // category's row is looked up below.
    _categories.reset();
    _framesCategories.reset();
    const bool on = isFavoritesOn();
    _favoritesCheckBox->setIcon(iconNamed(on ? QStringLiteral("favorites_clicked") : QStringLiteral("favorites")));
    if (on) saveCurrentTabScrollPosition();
    _categoriesPopupButton->show();
    _selectedCategoryIndex = qdPopoverViewSelectedCellIndex();
    qdPopoverViewDidSelectCellAtIndex(nullptr, _selectedCategoryIndex);
    _categoriesPopupButton->setEnabled(!postProcessesFavorite(on, true).empty());
    if (!on) restoreCurrentTabScrollPosition();
    _validateChainEffectsButtons();
}

void SelectPostProcessViewController::validateInfoTableLabel()
{
    // Asks without the search text, so the message means the tab has no favourites whatever. A
    // search that merely hides them brings up no message.
    if (isFavoritesOn() && _selectedTab != 2 && postProcessesFavorite(true, false).empty()) {
        _infoTableLabel->setText(localizedString(_selectedTab == 0 ? QStringLiteral("kStringInfoLabelHaveNotFavorites")
                                                                   : QStringLiteral("kStringInfoLabelHaveNotFrames")));
        _infoTableLabel->show();
        _infoTableLabel->raise();
    } else {
        _infoTableLabel->hide();
    }
}

void SelectPostProcessViewController::presetsDidChange()
{
    // References handed out by filteredPresets() end here; the next call builds the list from the
    // presets manager again.
    _filteredPresets.reset();
    validateInfoTableLabel();
}

// To be called after anything that scrolls, resizes or refills the strip: the shadows and the
// scroll buttons both follow from how far it can still move either way.
void SelectPostProcessViewController::validateShadows()
{
    _leftShadow->setVisible(_postProcessesTableView->canScrollLeft());
    _rightShadow->setVisible(_postProcessesTableView->canScrollRight());
    if (_leftShadow->isVisible()) _leftShadow->raise();
    if (_rightShadow->isVisible()) _rightShadow->raise();
    _scrollLeftButton->setEnabled(_postProcessesTableView->canScrollLeft());
    _scrollRightButton->setEnabled(_postProcessesTableView->canScrollRight());
}

// ---------------------------------------------------------------- categories list

void SelectPostProcessViewController::categoriesPopupButtonClick()
{
    // The button works as a switch: the first click opens the list, the next one closes it. When
    // the popover closes itself, qdPopoverViewWantsRelease() resets the flag, so that the next
    // click opens it again.
    _categoriesPopupActive = !_categoriesPopupActive;
    if (!_categoriesPopupActive) {
        if (_popoverView) {
            _popoverView->hide();
            _popoverView->deleteLater();
        }
        _popoverView = nullptr;
        return;
    }
    QWidget* content = _owner ? _owner->contentView() : _bottomContentView->parentWidget();
    if (!content) return;
    // The list's lower-left corner just above the button, in the content view's bottom-up terms.
    const QPoint buttonTop = _categoriesPopupButton->mapTo(content, QPoint(0, 0));
    // In a content view 800 high with the button's top at 706, this gives 800 - 706 + 10 = 104
    // from the bottom, which is 10 above the button.
    const double originY = content->height() - buttonTop.y() + 10;
    _popoverView = new QDPopoverView(content->rect(), QPointF(buttonTop.x(), originY), content);
    _popoverView->setDataSource(this);
    _popoverView->setDelegate(this);
    _popoverView->raise();
    _popoverView->show();
}

int64_t SelectPostProcessViewController::qdPopoverViewTableViewWidth()
{
    return _categoriesPopupButton->width();
}

QStringList SelectPostProcessViewController::qdPopoverViewTableViewCellsArray()
{
    QStringList rows = categories();
    // The extra first row is why a row and its index in categories() differ by one throughout
    // these methods.
    rows.prepend(_selectedTab == 1 ? kAllFrames : kAllEffects);
    return rows;
}

// Turns the saved category name into a popover row. With categories "Color" and "Light", a saved
// "Light" is at index 1 and gives row 2. The name of a whole tab, a name now filtered out and any
// name on the Presets tab aren't found and give row 0.
int64_t SelectPostProcessViewController::qdPopoverViewSelectedCellIndex()
{
    UserDefaults& d = UserDefaults::standard();
    QString name;
    // Until a choice has been saved for frames, the one for effects is tried; if frames have no
    // such category, the result is row 0.
    if (_selectedTab == 1 && d.hasKey(kCategoriesPopoverSelectedCellFramesKey))
        name = d.stringForKey(kCategoriesPopoverSelectedCellFramesKey);
    else
        name = d.stringForKey(kCategoriesPopoverSelectedCellKey);
    if (name.isEmpty()) return 0;
    const qsizetype i = categories().indexOf(name);
    return i < 0 ? 0 : i + 1;
}

int64_t SelectPostProcessViewController::qdPopoverViewMaxPopoverHeight()
{
    QWidget* w = _bottomContentView->window();
    if (!w) return 0;
    // A window 700 high allows 700, one 900 high allows 800.
    return w->height() >= 768 ? 800 : w->height();
}

QFont SelectPostProcessViewController::qdPopoverViewFont()
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(13);
    return f;
}

void SelectPostProcessViewController::setCategoriesTitle(const QString& name)
{
    _categoriesPopupButton->setText(QStringLiteral("    ") + name);
}

// Applies a category. The popover calls it for a click; the controller calls it with a null view
// to put the saved category back after a change of tab, search text or favourites filter. It ends
// by choosing the remembered item again, so it may also make the owner select an effect or a
// preset.
void SelectPostProcessViewController::qdPopoverViewDidSelectCellAtIndex(QDPopoverView*, int64_t index)
{
    _currentEffectIndex = -1;
    _postProcessesTableView->setClipOriginX(0, true);
    if (_selectedTab == 0 || _selectedTab == 1) {
        const QStringList cats = categories();
        const QString all = _selectedTab == 1 ? kAllFrames : kAllEffects;
        // A row beyond the list falls back to the whole tab, as can happen when the categories
        // have changed since the row was found.
        const QString name = index <= 0 || index - 1 >= cats.size() ? all : cats[index - 1];
        setCategoriesTitle(name);
        // Set before the reload, because the strip's requests for cells read it through
        // currentCategoryName().
        _selectedCategoryIndex = name == all ? 0 : index;
        reloadEffectsTableView();
        // Saved by name and not by row, since rows move with the filters. Effects and frames have
        // separate keys, so each tab keeps its own choice.
        UserDefaults::standard().setObject(name, _selectedTab == 0 ? kCategoriesPopoverSelectedCellKey
                                                                   : kCategoriesPopoverSelectedCellFramesKey);
    }
    // Needs the new category and its list in place, as it looks for the remembered item among them
    // and sets _currentEffectIndex from there.
    reselectRememberedItem();
}

void SelectPostProcessViewController::qdPopoverViewWantsRelease(QDPopoverView* view, bool)
{
    if (view) {
        view->hide();
        // The view may be the caller, so it is deleted on a later turn of the event loop and not
        // under its own running method.
        view->deleteLater();
    }
    // Compared first, so that the release of an older popover doesn't drop the pointer to one
    // opened since.
    if (view == _popoverView) _popoverView = nullptr;
    _categoriesPopupActive = false;
}

// ---------------------------------------------------------------- selection

void SelectPostProcessViewController::rememberSelectedItem(const QString& tabIdentifier, const QString& name)
{
    // Kept by name and per tab, so a choice outlives the cells and lists, which are rebuilt often.
    selectedItemsNames_.insert(tabIdentifier, name);
}

void SelectPostProcessViewController::forgetSelectedItem(const QString& tabIdentifier)
{
    selectedItemsNames_.remove(tabIdentifier);
}

// Puts the tab's remembered choice back after its lists have changed. If the item is no longer
// listed, the cell's selection is cleared but the name stays, so the item is chosen again once a
// later list contains it.
void SelectPostProcessViewController::reselectRememberedItem()
{
    const int64_t n = numberOfColumns();
    QDTableViewCell* found = nullptr;
    // A null cell means no selection. When the cell is the selected one already, nothing is
    // switched off and on again.
    auto makeSelected = [this](QDTableViewCell* cell) {
        if (cell == _selectedCell) return;
        if (_selectedCell) _selectedCell->setSelected(false);
        _selectedCell = cell;
        if (cell) cell->setSelected(true);
    };
    if (_selectedTab == 2) {
        const QString name = selectedItemsNames_.value(kPresetsTab).toString();
        const CustomPresetPtr preset =
            name.isEmpty() ? nullptr : presetsManager().presetWithName(name);
        if (preset) {
            const std::vector<CustomPresetPtr>& list = filteredPresets();
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == preset) found = cellAtIndex(int64_t(i));
            makeSelected(found);
            if (_selectedCell && _owner) _owner->selectPreset(_selectedCell->customPreset());
        } else if (_owner && _owner->imageView()) {
            _owner->imageView()->setPreviewImage(nullptr, true);
        }
    } else {
        const QString name = selectedItemsNames_.value(selectedTabIdentifier(_selectedTab)).toString();
        // A name the catalogue does not know (an old setting) is ignored.
        PostProcess* effect = name.isEmpty() ? nullptr : m_manager->postProcessWithName(name);
        if (effect) {
            const std::vector<PostProcess*> list = processForCategory(
                currentCategoryName().isEmpty() ? std::nullopt : std::optional<QString>(currentCategoryName()),
                isFavoritesOn());
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == effect) found = cellAtIndex(int64_t(i));
            makeSelected(found);
            // The owner is told even when the cell hasn't changed, so a refresh of the lists also
            // hands it the effect again.
            if (_selectedCell && _owner) _owner->selectPostProcess(_selectedCell->postProcess());
        }
    }
    _currentEffectIndex = indexOfSelectedItemInList();
    if (_currentEffectIndex < 0) {
        // Nothing in this list is selected, so the index is -1: Next would go to column 0 and
        // Previous has nowhere to go. With fewer than two items the stepping buttons and the
        // random button go off together.
        if (n >= 2) {
            _nextEffectButton->setEnabled(true);
            _previousEffectButton->setEnabled(false);
        } else if (_selectedTab != 2) {
            _makeEffectsChainEnabled(false);
        }
    } else {
        // The validated state stands; no later override of the previous button.
        _validateChainEffectsButtons();
    }
}

// Finds the selected item's place in the list as filtered now, or -1 when the filters leave it
// out. It compares the items and not the cells, so it also works for a cell the strip hasn't
// placed.
int64_t SelectPostProcessViewController::indexOfSelectedItemInList()
{
    if (!_selectedCell) return -1;
    if (_selectedTab == 2) {
        const std::vector<CustomPresetPtr>& list = filteredPresets();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == _selectedCell->customPreset()) return int64_t(i);
        return -1;
    }
    if (!_selectedCell->postProcess()) return -1;
    const std::vector<PostProcess*> list = processForCategory(
        currentCategoryName().isEmpty() ? std::nullopt : std::optional<QString>(currentCategoryName()), isFavoritesOn());
    const auto it = std::find(list.begin(), list.end(), _selectedCell->postProcess());
    return it == list.end() ? -1 : int64_t(it - list.begin());
}

// Handles a click on a column, and also the choices made by undo and the random button. It is a
// switch: choosing the selected column again clears the selection. The stepping buttons go through
// _handleChainEffectsSelection() instead, which has no such switch.
void SelectPostProcessViewController::qdTableViewDidSelectColumnAtIndex(QDTableView*, int64_t index)
{
    auto* cell = qobject_cast<QDTableViewCell*>(cellForColumnAtIndex(index));
    if (!cell) return;
    const int64_t previous = _currentEffectIndex;
    // The first choice, say column 3, has previous = -1. On undo, selectEffectIndex(-1) takes the
    // current index, 3, and choosing the selected column again clears it, so nothing is selected,
    // as before.
    registerUndo([this, previous] { selectEffectIndex(previous, true); });
    _currentEffectIndex = index;
    // The choice is taken back: the owner returns to the strip tool, and the name is forgotten, or
    // the next refresh of the lists would choose the item again.
    if (cell == _selectedCell) {
        cell->setSelected(false);
        _selectedCell = nullptr;
        NotificationCenter::defaultCenter().postNotification(kEffectsSidebarStateWasChanged, nullptr, QVariant(false));
        if (_owner) _owner->setTool(QuillmereTool::EffectsStrip);
        _currentEffectIndex = -1;
        cleanSelectedItems();
        if (_selectedTab == 1 && _owner) _owner->frameButtonClick();
    } else {
        if (_selectedCell) _selectedCell->setSelected(false);
        _selectedCell = cell;
        cell->setSelected(true);
        if (PostProcess* effect = cell->postProcess()) {
            if (_owner) _owner->selectPostProcess(effect);
            rememberSelectedItem(_selectedTab == 1 ? kFramesTab : kEffectsTab, effect->get_name());
            // The sidebar opens for effects and frames alone; a preset is applied without it.
            if (_owner) _owner->showEffectsSidebar();
        } else if (cell->customPreset()) {
            if (_owner) _owner->selectPreset(cell->customPreset());
            rememberSelectedItem(kPresetsTab, cell->customPreset()->name());
        }
        _validateChainEffectsButtons();
    }
    parkEffectCenterSpinner();
}

// Puts the spinner at the middle of the preview, stopped and with its backdrop hidden, ready for
// previewClickedAtPoint(). With the centre at (400, 300) and a spinner of 32 by 32, the spinner
// goes to (384, 284) and the backdrop, 24 further out, to (360, 260).
void SelectPostProcessViewController::parkEffectCenterSpinner()
{
    if (!_owner || !_owner->imageView()) return;
    SpinnerView* spinner = _owner->effectCenterProgress();
    QWidget* backdrop = _owner->spinnerBackground();
    if (!spinner || !backdrop) return;
    const QPointF c = _owner->imageView()->previewCenter();
    const QPoint origin(int(c.x() - spinner->width() / 2.0), int(c.y() - spinner->height() / 2.0));
    spinner->move(origin);
    backdrop->move(origin - QPoint(24, 24));
    spinner->startAnimation();
    spinner->stopAnimation();
    backdrop->hide();
}

// Chooses a column of the list without a search filter; -1 stands for the selected one, which this
// clears. Undo actions use it, as does deselectCurrentEffect().
void SelectPostProcessViewController::selectEffectIndex(int64_t index, bool withScroll)
{
    setFilterString(QString());
    // Read only after the filter is gone, because clearing it finds the selected item again in the
    // longer list. An effect at column 2 of the search results may now be at column 17, and 17 is
    // the index needed here.
    if (index == -1) index = _currentEffectIndex;
    qdTableViewDidSelectColumnAtIndex(_postProcessesTableView, index);
    if (withScroll) _scrollToCellToSelectedIndex();
}

void SelectPostProcessViewController::deselectCurrentEffect()
{
    // Choosing the selected column again clears it. Going this way also tells the owner, forgets
    // the name and leaves an undo step, none of which deselectAll() does.
    if (_selectedCell) selectEffectIndex(-1, true);
}

// Clears just the strip's own marks. The owner isn't told and the remembered name stays, so a
// later reselectRememberedItem() can bring the choice back.
void SelectPostProcessViewController::deselectAll()
{
    if (!_selectedCell) return;
    _selectedCell->setSelected(false);
    _selectedCell = nullptr;
    _currentEffectIndex = -1;
    _nextEffectButton->setEnabled(true);
    _previousEffectButton->setEnabled(false);
}

// Selects the item at _currentEffectIndex for the stepping buttons, which move the index and
// register the undo themselves. Unlike a click, it doesn't clear an item that is selected already
// and doesn't open the sidebar. An index outside the list leaves the selection as it is.
void SelectPostProcessViewController::_handleChainEffectsSelection()
{
    auto* cell = qobject_cast<QDTableViewCell*>(cellForColumnAtIndex(_currentEffectIndex));
    if (!cell) return;
    if (_selectedCell) _selectedCell->setSelected(false);
    _selectedCell = cell;
    cell->setSelected(true);
    if (PostProcess* effect = cell->postProcess()) {
        if (_owner) _owner->selectPostProcess(effect);
        rememberSelectedItem(_selectedTab == 1 ? kFramesTab : kEffectsTab, effect->get_name());
    } else if (cell->customPreset()) {
        if (_owner) _owner->selectPreset(cell->customPreset());
        rememberSelectedItem(kPresetsTab, cell->customPreset()->name());
    }
}

void SelectPostProcessViewController::cleanSelectedItems()
{
    // Forgotten first, so that a refresh set off by the clearing of the search field can't choose
    // the item again.
    forgetSelectedItem(selectedTabIdentifier(_selectedTab));
    _searchField->clearSearchField();
}

// ---------------------------------------------------------------- stepping

namespace {
bool canvasDisabled(SelectPostProcessViewControllerOwner* owner)
{
    // Without an owner or a canvas there is nothing to wait for, so stepping isn't blocked.
    return owner && owner->imageView() && owner->imageView()->isDisabled();
}
}

void SelectPostProcessViewController::buttonShowNextEffectPreviewClick()
{
    if (!_nextEffectButton->isEnabled() || canvasDisabled(_owner)) return;
    // Next and Previous each register the other as their inverse, so no index has to be stored.
    registerUndo([this] { buttonShowPreviousEffectPreviewClick(); });
    const int64_t n = numberOfColumns();
    // From -1, nothing selected, this leads to column 0. An index past the end, left from a longer
    // list, is brought back to the last column.
    if (_currentEffectIndex < n - 1) ++_currentEffectIndex;
    else if (_currentEffectIndex > n - 1) _currentEffectIndex = n - 1;
    const int64_t w = widthForColumnAtIndex(_currentEffectIndex);
    const int ox = _postProcessesTableView->clipTargetOriginX();
    const int W = _postProcessesTableView->clipWidth();
    // Take columns 100 wide and a view 600 wide scrolled to 1000. Stepping from 4 to 5 gives p =
    // 500, left of the view, so the index returns to 4 and the strip scrolls to 400. At the next
    // press 500 lies between 400 and 1000, and column 5 is selected.
    const int64_t p = _currentEffectIndex * w;
    if (p > int64_t(ox + W) || p + 1 < int64_t(ox)) {
        // The selection is out of view: bring it back first, choose nothing yet.
        --_currentEffectIndex;
        _postProcessesTableView->setClipOriginX(int(std::max<int64_t>(0, _currentEffectIndex) * w), true);
        _validateChainEffectsButtons();
        return;
    }
    _handleChainEffectsSelection();
    if (!m_bottomContentViewHidden && _selectedCell && _selectedCell->parentWidget() == _postProcessesTableView) {
        // Judged from where the running scroll ends, so the loop ends with the cell in view.
        const int cellX = _selectedCell->x();
        const int cellW = _selectedCell->width();
        int target = _postProcessesTableView->clipTargetOriginX();
        if (target > cellX) target = cellX;
        else if (cellX + cellW > target + W) target = cellX + cellW - W;
        _postProcessesTableView->setClipOriginX(target, true);
        validateShadows();
    } else {
        // With the strip collapsed, or the cell not placed in it, the cell's own x says nothing
        // about its column, so the column's left edge is worked out from the index.
        _postProcessesTableView->setClipOriginX(int(_currentEffectIndex * w), true);
    }
    _validateChainEffectsButtons();
}

void SelectPostProcessViewController::buttonShowPreviousEffectPreviewClick()
{
    if (!_previousEffectButton->isEnabled() || canvasDisabled(_owner)) return;
    registerUndo([this] { buttonShowNextEffectPreviewClick(); });
    // Taken before the step: Previous judges by the cell still selected whether the strip has been
    // scrolled away, while Next judges by the column it is going to. With nothing selected, 0 is
    // used.
    const int x = _selectedCell ? _selectedCell->x() : 0;
    if (_currentEffectIndex > 0) --_currentEffectIndex;
    else if (_currentEffectIndex == -1) _currentEffectIndex = 0;
    const int64_t w = widthForColumnAtIndex(std::max<int64_t>(0, _currentEffectIndex));
    const int ox = _postProcessesTableView->clipTargetOriginX();
    const int W = _postProcessesTableView->clipWidth();
    if (x > ox + W || ox > x + 1) {
        ++_currentEffectIndex;
        _postProcessesTableView->setClipOriginX(int(_currentEffectIndex * w), true);
        return;
    }
    _handleChainEffectsSelection();
    if (!m_bottomContentViewHidden && _selectedCell && _selectedCell->parentWidget() == _postProcessesTableView) {
        const int cellX = _selectedCell->x();
        const int cellW = _selectedCell->width();
        // Scrolls no further than needed. With the view 600 wide at 100 and a cell 100 wide at
        // 650, the cell ends at 750, past the view's end at 700, so the target becomes 150. A cell
        // wholly in view leaves the target alone.
        int target = _postProcessesTableView->clipTargetOriginX();
        if (target > cellX) target = cellX;
        else if (cellX + cellW > target + W) target = cellX + cellW - W;
        _postProcessesTableView->setClipOriginX(target, true);
        validateShadows();
    } else {
        _postProcessesTableView->setClipOriginX(int(_currentEffectIndex * w), true);
    }
    _validateChainEffectsButtons();
}

void SelectPostProcessViewController::randomButtonClick()
{
    const int64_t n = numberOfColumns();
    // The loop below draws until it gets a column other than the current one; with a single item,
    // already selected, it would not end.
    if (n < 2) return;
    const int64_t previous = _currentEffectIndex;
    registerUndo([this, previous] { selectEffectIndex(previous, true); });
    // Starting from the current column makes the loop draw at least once. The current column is
    // ruled out because choosing it again would clear the selection.
    int64_t r = previous;
    // Not the effects' random stream: a render on the worker may be drawing from it right now.
    while (r == previous) r = int64_t(QRandomGenerator::global()->bounded(int(n)));
    // The inverse has been registered above. Without this pause the selection would register a
    // second one, and one random choice would take two undo steps.
    if (_undoManager) _undoManager->disableUndoRegistration();
    qdTableViewDidSelectColumnAtIndex(_postProcessesTableView, r);
    if (_undoManager) _undoManager->enableUndoRegistration();
    _scrollToCellToSelectedIndex();
}

// Sets the stepping buttons from _currentEffectIndex, so that index must be up to date before the
// call. With 10 items and index 9, Previous is on and Next is off.
void SelectPostProcessViewController::_validateChainEffectsButtons()
{
    const int64_t n = numberOfColumns();
    if (_selectedCell) {
        // By the item's place in the list: a cell stepped to while out of view was never placed,
        // and its column tag would be stale.
        _previousEffectButton->setEnabled(_currentEffectIndex != 0);
        _nextEffectButton->setEnabled(_currentEffectIndex != n - 1);
    }
    if (isStarting) {
        _nextEffectButton->setEnabled(true);
        isStarting = false;
    }
    if (!_selectedCell) {
        _nextEffectButton->setEnabled(true);
        _previousEffectButton->setEnabled(false);
    }
    // Comes last because it overrides what was set above: with one item or none there is nowhere
    // to step to.
    if (n <= 1) _makeEffectsChainEnabled(false);
    else _randomButton->setEnabled(true);
}

void SelectPostProcessViewController::_makeEffectsChainEnabled(bool enabled)
{
    _nextEffectButton->setEnabled(enabled);
    _previousEffectButton->setEnabled(enabled);
    _randomButton->setEnabled(enabled);
}

// Scrolls the selected column to the middle of the view. With columns 100 wide and a view of 600,
// index 7 has its middle at 750 and the origin becomes 450. Index 1 would give -150, so the strip
// stays at 0.
void SelectPostProcessViewController::_scrollToCellToSelectedIndex()
{
    const int64_t w = widthForColumnAtIndex(0);
    const double x = std::round(double(std::max<int64_t>(0, _currentEffectIndex) * w + w / 2) -
                                _postProcessesTableView->clipWidth() / 2.0);
    _postProcessesTableView->setClipOriginX(int(std::max(0.0, x)), true);
}

void SelectPostProcessViewController::scrollEffectsLeft()
{
    _postProcessesTableView->scrollLeft();
    validateShadows();
}

void SelectPostProcessViewController::scrollEffectsRight()
{
    _postProcessesTableView->scrollRight();
    validateShadows();
}

// ---------------------------------------------------------------- bottom panel

void SelectPostProcessViewController::showStripFrame(int drop, bool animated)
{
    // Stored before the move, since bottomPanelY() uses it. A layout during or after the slide
    // then arrives at the same place.
    m_panelDrop = drop;
    const QPoint target(0, bottomPanelY());
    // A panel that isn't on screen is put in place at once, as nobody would see it slide.
    if (!animated || !_bottomContentView->isVisible()) {
        _bottomContentView->move(target);
        return;
    }
    // No start value is set, so the slide begins wherever the panel is, even halfway through an
    // earlier one. It belongs to the panel and deletes itself when it stops.
    auto* slide = new QPropertyAnimation(_bottomContentView, "pos", _bottomContentView);
    slide->setDuration(kSlideMs);
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void SelectPostProcessViewController::hidePostProcessesButtonClick()
{
    m_bottomContentViewHidden = !m_bottomContentViewHidden;
    if (m_bottomContentViewHidden) {
        hidePostProcessesPreviewsAnimated(true, false);
        m_hideButtonRotated = true;
        _hidePostProcessesButton->setIcon(QIcon(iconNamed(QStringLiteral("arrow_down"))
                                                     .pixmap(26, 26)
                                                     .transformed(QTransform().rotate(180))));
    } else {
        // Must be cleared before the call below, which would collapse the strip again if it still
        // found the flag set.
        m_hideButtonRotated = false;
        _hidePostProcessesButton->setIcon(iconNamed(QStringLiteral("arrow_down")));
        showPostProcessesPreviewsAnimated(true);
    }
    if (_owner && _owner->imageView()) {
        _owner->imageView()->zoomToFitAnimated(true);
        _owner->imageView()->commitChangesAnimated(false);
    }
    _postProcessesTableView->reloadData();
}

void SelectPostProcessViewController::hidePostProcessesPreviewsAnimated(bool animated, bool fully)
{
    // The strip is reloaded and sent to its start when it is shown again, so its position is noted
    // now.
    saveCurrentTabScrollPosition();
    // A full hide drops the panel by its whole height. Otherwise it drops by the strip and the
    // room beneath, which leaves the toolbar of 36 in view. The canvas margin below is what
    // remains visible: 0 or 36.
    const int d = fully ? kPanelHeight : int(kStripHeight + kStripBottomRoom);
    showStripFrame(d, animated);
    if (_owner && _owner->imageView()) {
        _owner->imageView()->setBottomMargin(kPanelHeight - d);
        _owner->imageView()->zoomToFitAnimated(true);
        _owner->imageView()->commitChangesAnimated(true);
    }
}

void SelectPostProcessViewController::showPostProcessesPreviewsAnimated(bool animated)
{
    // The strip was collapsed with the arrow button before the panel was hidden in full. Only the
    // toolbar comes back then, so the user's choice is kept.
    if (m_hideButtonRotated) {
        hidePostProcessesPreviewsAnimated(true, false);
    } else {
        showStripFrame(0, animated);
        if (_owner && _owner->imageView()) {
            _owner->imageView()->setBottomMargin(kPanelHeight);
            _owner->imageView()->zoomToFitAnimated(animated);
            _owner->imageView()->commitChangesAnimated(animated);
        }
    }
    validateTabButtonsImages();
    _validateChainEffectsButtons();
    reloadEffectsTableView();
    // Has to follow validateTabButtonsImages(), which scrolls the strip to its start.
    restoreCurrentTabScrollPosition();
    _randomButton->setEnabled(true);
}

// ---------------------------------------------------------------- canvas

int64_t SelectPostProcessViewController::appButtomContentViewHeight()
{
    return m_bottomContentViewHidden ? 0 : _bottomContentView->height();
}

bool SelectPostProcessViewController::needsToShowCrosshairCursor()
{
    // Presets and effects without a centre have nothing to place with a click, so they get no
    // crosshair.
    return _selectedCell && _selectedCell->postProcess() && _selectedCell->postProcess()->isCenterSupported();
}

// Turns a click on the preview into the effect's centre, as fractions of the picture with y
// counted from the opposite edge. For a picture of 2000 by 1000 shown at 800 by 400 the scale is
// 0.4; a click at (200, 100) gives x = 200 / 0.4 / 2000 = 0.25 and y = (400 - 100) / 0.4 / 1000 =
// 0.75.
void SelectPostProcessViewController::previewClickedAtPoint(QPointF point, QRectF previewFrame)
{
    if (!_selectedCell || !_selectedCell->postProcess() || !_owner || !_owner->image()) return;
    const ImagePtr image = _owner->image();
    const double Wp = image->size().width(), Hp = image->size().height();
    if (Wp <= 0 || Hp <= 0 || previewFrame.height() <= 0) return;
    // The scale is taken from the height and used for both directions, so the frame must have the
    // picture's proportions.
    const float s = float(previewFrame.height() / Hp);
    // A click beside the picture counts as one on its nearest edge.
    const double x = std::clamp(point.x() / s / Wp, 0.0, 1.0);
    const double y = std::clamp((previewFrame.height() - point.y()) / s / Hp, 0.0, 1.0);
    SpinnerView* spinner = _owner->effectCenterProgress();
    QWidget* backdrop = _owner->spinnerBackground();
    if (spinner && backdrop) {
        // The canvas may have moved the preview since the selection parked the spinner.
        if (backdrop->isHidden()) parkEffectCenterSpinner();
        backdrop->show();
        backdrop->raise();
        spinner->startAnimation();
        spinner->raise();
    }
    // The centre is stored before the owner is told of the change, so whatever it does in answer
    // finds the new value.
    _selectedCell->postProcess()->setEffectCenter(QPointF(x, y));
    _owner->slidersDidChange();
}

void SelectPostProcessViewController::previewDoubleClickedWithActionString(const QString&)
{
    // Whatever the action string says, a double click does the same as the arrow button: it
    // collapses the strip or brings it back.
    hidePostProcessesButtonClick();
}

// ---------------------------------------------------------------- list-row cell

void SelectPostProcessViewController::qdFilterTableVeiwCellDeletePreset(QDFilterTableViewCell* cell,
                                                                        const CustomPresetPtr& preset)
{
    if (preset) presetsManager().deletePreset(preset.get());
    // Reloaded after the deletion, so that the strip no longer counts the preset.
    reloadEffectsTableView();
    if (cell) {
        // The call may come from this very cell, so it is cut off and hidden but not deleted here.
        cell->setDelegate(nullptr);
        cell->hide();
    }
}

void SelectPostProcessViewController::qdFilterTableVeiwCellSharePresetButtonClickWithPreset(QDFilterTableViewCell*,
                                                                                           const CustomPresetPtr& preset)
{
    if (_owner) _owner->showPresetsSharingWindowForPreset(preset);
}
