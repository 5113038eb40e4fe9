#pragma once
// The effect browser: the bottom panel under the canvas in which the user picks what to apply.
// Three tabs (Effects, Frames, Presets) fill the thumbnail strip with cells; a categories list and
// a favourites switch narrow the Effects and Frames tabs, a search field narrows every tab. Clicks,
// the step buttons, the random button and the arrow keys choose an item and hand it to the owner,
// which renders it. The browser also serves the canvas: how much of the window it covers, and
// where a click on the preview puts the effect's centre.
#include "Additional/Controls/LVTextView.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Graphics/Image.h"
#include "Presets/CustomPreset.h"
#include "QDImageView/QDImageView.h"
#include "QDPopoverView/QDPopoverView.h"
#include "QDFilterTableViewCell/QDFilterTableViewCell.h"
#include "QDTableView/QDTableView.h"
#include "QDTableView/QDTableViewCell.h"
#include "Sharing/PresetsSharing/PresetsShareViewController.h"
#include "Sharing/PresetsSharing/PresetsSharedLoader.h"
#include "UI/SpinnerView.h"
#include <QHash>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <optional>
#include <vector>

class CustomPresetsManager;
class PostProcess;
class PostProcessesManager;
class QPushButton;
class QScrollArea;
class UndoManager;

inline const QString kCategoriesPopoverSelectedCellKey = QStringLiteral("k_Categories_Popover_Selected_Cell_Key");
inline const QString kCategoriesPopoverSelectedCellFramesKey = QStringLiteral("kCategoriesPopoverSelectedCellFramesKey");

// What the browser needs of the window that owns it.
class SelectPostProcessViewControllerOwner {
public:
    virtual ~SelectPostProcessViewControllerOwner() = default;
    virtual void selectPostProcess(PostProcess* effect) = 0;
    virtual void selectPreset(const CustomPresetPtr& preset) = 0;
    virtual void showEffectsSidebar() = 0;
    virtual void setTool(QuillmereTool tool) = 0;
    virtual void frameButtonClick() = 0;
    virtual void validateUndoRedoButtonsState() = 0;
    virtual void slidersDidChange() = 0;
    virtual ImagePtr image() const = 0;
    virtual QDImageView* imageView() const = 0;
    virtual QWidget* contentView() const = 0;
    virtual PostProcess* currentFrameEffect() = 0;
    virtual void newTabSelected(int tab) = 0;
    // The spinner shown over the preview while it renders with a new effect centre, and its backdrop.
    virtual SpinnerView* effectCenterProgress() const { return nullptr; }
    virtual QWidget* spinnerBackground() const { return nullptr; }
    // Asked by a list-row cell's share button; nothing is shared from there.
    virtual void showPresetsSharingWindowForPreset(const CustomPresetPtr& preset) { (void)preset; }
};

class SelectPostProcessViewController : public QObject,
                                        public QDTableViewDataSource,
                                        public QDTableViewDelegate,
                                        public QDTableViewCellDelegate,
                                        public QDPopoverViewDataSource,
                                        public QDPopoverViewDelegate,
                                        public LVTextViewTextDelegate,
                                        public QDImageViewDataSource,
                                        public QDImageViewPostProcessDelegate,
                                        public QDFilterTableViewCellDelegate,
                                        public LVDialogDelegate,
                                        public PresetsSharedLoaderDelegate {
    Q_OBJECT
public:
    static constexpr int kEffectColumnWidth = 194;
    static constexpr int kPresetColumnWidth = 224;
    static constexpr int kStripHeight = 181;

    // Builds the bottom panel inside `parent`; `manager` is the render service (the shared one
    // unless a test gives another).
    explicit SelectPostProcessViewController(QWidget* parent, PostProcessesManager* manager = nullptr);
    ~SelectPostProcessViewController() override;

    SelectPostProcessViewControllerOwner* owner() const { return _owner; }
    void setOwner(SelectPostProcessViewControllerOwner* o) { _owner = o; }
    UndoManager* undoManager() const { return _undoManager; }
    void setUndoManager(UndoManager* u) { _undoManager = u; }
    QWidget* bottomContentView() const { return _bottomContentView; }
    bool bottomContentViewHidden() const { return m_bottomContentViewHidden; }
    void setBottomContentViewHidden(bool hidden) { m_bottomContentViewHidden = hidden; }
    QString filterString() const { return _filterString; }
    QDPopoverView* popoverView() const { return _popoverView; }
    void setPopoverView(QDPopoverView* v) { _popoverView = v; }
    int selectedTab() const { return _selectedTab; }
    const QVariantMap& selectedItemsNames() const { return selectedItemsNames_; }
    static QString selectedTabIdentifier(int tab);

    void awakeFromNib();

    // ---- Strip data source and delegate.
    int64_t numberOfColumns() override;
    int64_t widthForColumnAtIndex(int64_t index) override;
    QWidget* cellForColumnAtIndex(int64_t index) override;
    void qdTableViewDidScroll() override;
    void qdTableViewDidSelectColumnAtIndex(QDTableView* view, int64_t index) override;

    // ---- Lists.
    std::vector<PostProcess*> postProcessesFavorite(bool favorite, bool filtered);
    std::vector<PostProcess*> processForCategory(const std::optional<QString>& category, bool favorite);
    const std::vector<CustomPresetPtr>& filteredPresets();
    bool visibleFilteredName(const QString& name) const;
    QStringList categories();
    void reloadEffectsTableView();
    // Ordering of every effect list: by name, runs of digits compared by their value.
    static bool nameLess(const QString& a, const QString& b);

    // ---- Tabs, search, favourites, categories.
    void effectsTabButtonClick();
    void framesTabButtonClick();
    void presetsTabButtonClick();
    void selectTab(int tab);
    void validateTabButtonsImages();
    void textDidChangeInTextView(LVTextView* textView) override;
    void setFilterString(const QString& s);
    void favoritesCheckBoxClick();
    void favoritesChanged();
    void favoritesTabButtonClick();
    void validateInfoTableLabel();
    void presetsDidChange();
    void validateShadows();
    // The add-preset button stays enabled: with nothing applied it explains why no preset can be made.
    void validateAddPresetButton() {}
    void categoriesPopupButtonClick();
    void saveCurrentTabScrollPosition();
    void restoreCurrentTabScrollPosition();

    // ---- Drop-down list.
    int64_t qdPopoverViewTableCellHeight() override { return 20; }
    int64_t qdPopoverViewTableViewWidth() override;
    QStringList qdPopoverViewTableViewCellsArray() override;
    int64_t qdPopoverViewSelectedCellIndex() override;
    int64_t qdPopoverViewMaxPopoverHeight() override;
    QFont qdPopoverViewFont() override;
    void qdPopoverViewDidSelectCellAtIndex(QDPopoverView* view, int64_t index) override;
    void qdPopoverViewWantsRelease(QDPopoverView* view, bool release) override;
    bool qdPopoverViewHasBottomSeparatorAtIndex(QDPopoverView* view, int64_t index) override { (void)view; return index == 0; }

    // ---- Selection and stepping.
    void selectEffectIndex(int64_t index, bool withScroll);
    void deselectCurrentEffect();
    void deselectAll();
    void _handleChainEffectsSelection();
    void cleanSelectedItems();
    void buttonShowNextEffectPreviewClick();
    void buttonShowPreviousEffectPreviewClick();
    void randomButtonClick();
    void _validateChainEffectsButtons();
    void _makeEffectsChainEnabled(bool enabled);
    void _scrollToCellToSelectedIndex();
    void scrollEffectsLeft();
    void scrollEffectsRight();
    // Forgets the remembered item of a tab (the editor's frame toggle).
    void forgetSelectedItem(const QString& tabIdentifier);
    void rememberSelectedItem(const QString& tabIdentifier, const QString& name);

    // ---- Bottom panel.
    void hidePostProcessesButtonClick();
    void hidePostProcessesPreviewsAnimated(bool animated, bool fully);
    void showPostProcessesPreviewsAnimated(bool animated);
    // Lays the panel along the bottom of its parent (the parent was resized).
    void layoutBottomContentView();

    // ---- Canvas data source and post-process delegate.
    int64_t appButtomContentViewHeight() override;
    bool needsToShowCrosshairCursor() override;
    void previewClickedAtPoint(QPointF point, QRectF previewFrame) override;
    void previewDoubleClickedWithActionString(const QString& action) override;

    // ---- List-row cell delegate.
    void qdFilterTableVeiwCellDeletePreset(QDFilterTableViewCell* cell, const CustomPresetPtr& preset) override;
    void qdFilterTableVeiwCellSharePresetButtonClickWithPreset(QDFilterTableViewCell* cell,
                                                              const CustomPresetPtr& preset) override;

    // ---- Custom-preset dialogs.
    // The preset list the browser shows and edits: the shared one unless a test gives another.
    CustomPresetsManager& presetsManager() const;
    void setPresetsManager(CustomPresetsManager* manager) { m_presetsManager = manager; }
    LVDialog* createDialogWithStyle(int style);
    void closeCurrentDialog();
    void addPresetButtonClick();
    void addPreset(const CustomPresetPtr& preset);
    void editButtonClickInTableViewCell(QDTableViewCell* cell) override;
    void deleteButtonClickInTableViewCell(QDTableViewCell* cell) override;
    void shareButtonClickInTableViewCell(QDTableViewCell* cell) override;
    void exportPresetMenuItemClick();
    bool isPresetExportValid() const;
    void addPresetWithShareCodeClick();
    void presetsSharedLoaderDidFailLoadPresetWithErrorMessage(PresetsSharedLoader* loader,
                                                              const QString& message) override;
    void presetsSharedLoaderRecievedPreset(PresetsSharedLoader* loader, const CustomPresetPtr& preset) override;
    PresetsSharedLoader* presetsLoader() const { return _presetsLoader; }
    PresetsShareViewController* presetsShareViewController() const { return _presetsShareViewController; }
    SpinnerView* loadIndicator() const { return _loadIndicator; }
    void destructiveButtonClickInDialog(LVDialog* dialog) override;
    void okButtonClickInDialog(LVDialog* dialog) override;
    LVDialog* currentDialog() const { return _currentDialog; }
    LVTextView* presetNameTextField() const { return _presetNameTextField; }
    LVTextView* presetCodeTextField() const { return _presetCodeTextField; }
    QLabel* infoForDialog() const { return _infoForDialog; }
    QPushButton* addPresetButton() const { return _addPresetButton; }
    QPushButton* addPresetWithShareCodeButton() const { return _addPresetWithShareCodeButton; }

    // ---- What the editor and tests read.
    QDTableView* postProcessesTableView() const { return _postProcessesTableView; }
    QDTableViewCell* selectedCell() const { return _selectedCell; }
    int64_t currentEffectIndex() const { return _currentEffectIndex; }
    int64_t selectedCategoryIndex() const { return _selectedCategoryIndex; }
    QPushButton* nextEffectButton() const { return _nextEffectButton; }
    QPushButton* previousEffectButton() const { return _previousEffectButton; }
    QPushButton* randomButton() const { return _randomButton; }
    QPushButton* favoritesCheckBox() const { return _favoritesCheckBox; }
    QPushButton* categoriesPopupButton() const { return _categoriesPopupButton; }
    QPushButton* tabButton(int tab) const;
    QPushButton* hidePostProcessesButton() const { return _hidePostProcessesButton; }
    LVTextView* searchField() const { return _searchField; }
    QLabel* infoTableLabel() const { return _infoTableLabel; }
    bool isFavoritesOn() const;
    // The cached cell of an item, or nothing.
    QDTableViewCell* cachedCellForEffect(PostProcess* effect) const;
    // The cell of column `index` in the current list, made when missing.
    QDTableViewCell* cellAtIndex(int64_t index) { return qobject_cast<QDTableViewCell*>(cellForColumnAtIndex(index)); }
    PostProcessesManager* manager() const { return m_manager; }

private:
    void buildBottomContentView(QWidget* parent);
    QString currentCategoryName() const;
    void dropListCaches();
    void reselectRememberedItem();
    int64_t indexOfSelectedItemInList();
    void parkEffectCenterSpinner();
    void registerUndo(std::function<void()> inverse);
    QString localizedString(const QString& key) const;
    void showStripFrame(int y, bool animated);
    int bottomPanelY() const;
    void setCategoriesTitle(const QString& name);
    void addPresetDialogField(LVDialog* dialog, const QString& label, bool codeField);
    void okForPresetName(const QString& name);
    void okForPresetCode(const QString& code);
    void showShareDialogForPreset(const CustomPresetPtr& preset);
    void showDialogInfo(const QString& text);

    SelectPostProcessViewControllerOwner* _owner = nullptr;
    PostProcessesManager* m_manager;
    UndoManager* _undoManager = nullptr;

    QPointer<QWidget> _bottomContentView;
    QScrollArea* m_stripScrollView = nullptr;
    QPointer<QDTableView> _postProcessesTableView;
    bool m_bottomContentViewHidden = false;
    QPushButton* _hidePostProcessesButton = nullptr;
    QPushButton* _tabButtonEffects = nullptr;
    QPushButton* _tabButtonFrames = nullptr;
    QPushButton* _tabButtonPresets = nullptr;
    QLabel* _leftShadow = nullptr;
    QLabel* _rightShadow = nullptr;
    QPushButton* _scrollLeftButton = nullptr;
    QPushButton* _scrollRightButton = nullptr;
    LVTextView* _searchField = nullptr;
    QPushButton* _categoriesPopupButton = nullptr;
    bool _categoriesPopupActive = false;
    QPointer<QDPopoverView> _popoverView;
    QPushButton* _nextEffectButton = nullptr;
    QPushButton* _previousEffectButton = nullptr;
    QPushButton* _randomButton = nullptr;
    QLabel* _infoTableLabel = nullptr;
    QPushButton* _favoritesCheckBox = nullptr;
    QPushButton* _addPresetButton = nullptr;
    QPushButton* _addPresetWithShareCodeButton = nullptr;

    // The one open preset dialog and what it is about (which pending preset is set says what
    // Ok means: delete, else add, else rename, else load by code).
    LVDialog* _currentDialog = nullptr;
    CustomPresetPtr _presetForDeleting;
    CustomPresetPtr _presetForAdding;
    CustomPresetPtr _presetForEditing;
    QPointer<LVTextView> _presetNameTextField;
    QPointer<LVTextView> _presetCodeTextField;
    QPointer<QLabel> _infoForDialog;
    QPointer<SpinnerView> _loadIndicator;
    QPointer<PresetsSharedLoader> _presetsLoader;
    QPointer<PresetsShareViewController> _presetsShareViewController;
    CustomPresetsManager* m_presetsManager = nullptr;

    std::optional<QStringList> _categories;
    std::optional<QStringList> _framesCategories;
    std::optional<QHash<QString, std::vector<PostProcess*>>> _processesOnCategories;
    std::optional<QHash<QString, std::vector<PostProcess*>>> _processesOnCategoriesFavorite;
    std::optional<std::vector<CustomPresetPtr>> _filteredPresets;
    // The cells, owned here; key "post_process_" + effect name or "preset_" + preset name.
    QHash<QString, QPointer<QDTableViewCell>> _effectsCells;

    QPointer<QDTableViewCell> _selectedCell;
    int64_t _selectedCategoryIndex = 0;
    int _selectedTab = 0;
    int64_t _currentEffectIndex = -1;
    bool isStarting = true;
    QVariantMap selectedItemsNames_;
    QVariantMap _tabScrollPositions;
    QString _filterString;
    // Whether the hide button shows the panel turned down (the user hid the strip).
    bool m_hideButtonRotated = false;
    // How far the panel is lowered below its shown place.
    int m_panelDrop = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
