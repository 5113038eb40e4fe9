#pragma once
// The window controller of the one document window: it owns the picture and the editing views,
// installs pictures, and opens files from every way they arrive.
#include "Additional/Controls/LVDropView.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Additional/Controls/LVView.h"
#include "Additional/Controls/LVWindow.h"
#include "Additional/QDWindowControllerDelegate.h"
#include "Additional/ServiceUtils.h"
#include "Additional/QDWindowControllerDelegate.h"
#include "FilterToolbarViewController/FilterToolbarViewController.h"
#include "SuperFilterToolbarViewController/SuperFilterToolbarViewController.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "Foundation/MainQueue.h"
#include "Graphics/Image.h"
#include "Graphics/ImageFile.h"
#include "QDImageView/QDImageView.h"
#include "SelectPostProcessViewController/SelectPostProcessViewController.h"
#include "QuillmereViewController/PictureBrowser.h"
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "QuillmereViewController/QuillmereExport.h"
#include "QuillmereViewController/QuillmereMaskPainter.h"
#include "QuillmereViewController/QuillmereSharing.h"
#include "Presets/CustomPreset.h"
#include "ProgressWindow/ProgressViewController.h"
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class MyDocument;
class PostProcess;
class PP_SuperFilter;
class CustomPreset;
class QuillmereRenderLink;
class QComboBox;
class QSlider;
class QLabel;
class QKeyEvent;
class QAction;
class QClipboard;
class QuillmereMainMenu;
class PreferencesWindowController;
class AboutWindowController;
class AcknowledgementsWindowController;

class QPushButton;
class QTimer;
class SpinnerView;
class UndoManager;
class QuillmereEngineLink;
struct ImageFileContents;
struct DesktopApp;
class LVImportWindowController;
class QMenu;


class QuillmereViewController : public QObject, public QDImageViewDelegate, public ServiceUtilsDocument,
                                public PostProcessesManagerDelegate, public LVDialogEditor,
                                public ProgressViewControllerControllerDelegate,
                                public FilterToolbarViewControllerDelegate,
                                public SelectPostProcessViewControllerOwner,
                                public SuperFilterToolbarViewControllerDelegate,
                                public QDWindowControllerDelegate, public QuillmereCanvasToolsOwner,
                                public QuillmereMaskPainterOwner, public QuillmereExportOwner,
                                public QuillmereSharingOwner {
    Q_OBJECT
public:
    static constexpr double QuillmereViewControllerMaxPixels = 32000000.0;
    // Every picture is read on a worker; one that takes longer than this puts up the wait dialog.
    static constexpr int kWaitDialogDelayMs = 500;

    explicit QuillmereViewController(MyDocument* document = nullptr);
    ~QuillmereViewController() override;

    // ---- Window.
    // Builds the window on first use (start-up runs then).
    LVWindow* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    void showWindow();
    void close();
    MyDocument* document() const { return m_document; }
    QWidget* contentView() const override { return _contentView; }
    QDImageView* imageView() const override { return _imageView; }
    // The spinner over the preview while a preview with a new effect centre renders, and its backdrop.
    SpinnerView* effectCenterProgress() const override { return _effectCenterProgress; }
    QWidget* spinnerBackground() const override { return _spinnerBackground; }
    // Stops the spinner over the preview and hides its backdrop.
    void stopPreviewSpinner();
    // The effect browser under the canvas.
    SelectPostProcessViewController* selectPostProcessViewController() const { return _selectPostProcessViewController.get(); }
    LVView* splashView() const { return _splashView; }
    LVView* backgroundView() const override { return _backgroundView; }
    QPushButton* undoButton() const override { return _undoButton; }
    QPushButton* redoButton() const override { return _redoButton; }
    bool isSplashShown() const;

    // ---- Picture state.
    ImagePtr image() const override { return _image; }
    void setImage(const ImagePtr& image);
    void _setImage(const ImagePtr& image, bool animated) override;
    ImagePtr originalImage() const { return _originalImage; }
    void setOriginalImage(const ImagePtr& image) { _originalImage = image; }
    ImagePtr savedImageWithoutFrame() const override { return _savedImageWithoutFrame ? _savedImageWithoutFrame : _image; }
    bool keepsImageWithoutFrame() const override { return _savedImageWithoutFrame != nullptr; }
    void setSavedImageWithoutFrame(const ImagePtr& image) override;
    PostProcess* currentFrameEffect() override { return _currentFrameEffect; }
    void setCurrentFrameEffect(PostProcess* effect);
    double frameParametr() override { return _frameParametr; }
    void setFrameParametr(double v);
    PostProcess* savedFrameEffect() const { return _savedFrameEffect; }
    void setSavedFrameEffect(PostProcess* effect);
    double savedFrameParametr() const { return _savedFrameParametr; }
    void setSavedFrameParametr(double v);
    const QVariantMap& imageProperties() const override { return _imageProperties; }
    void setImageProperties(const QVariantMap& p) { _imageProperties = p; }
    QString imageUTType() const override { return _imageUTType; }
    UndoManager* undoManager() override { return _undoManager; }
    void setUndoManager(UndoManager* undoManager);
    QVariantMap lvStrings() const override { return m_lvStrings; }
    QuillmereTool tool() const override { return _tool; }
    void setTool(QuillmereTool tool) override;
    // Brings the tool in line with the frame state after an undo or redo.
    void validateTools();
    bool isDocumentEdited() const;
    void setDocumentEdited(bool edited);

    // ---- Settings read at start-up.
    void validatePreviewQualityParametr();
    void _validateDoubleClickActionParameter();

    // ---- Opening.
    static QStringList readableFileTypes();
    void openImage(QObject* sender);
    void openImage();
    void openImageURL(const QUrl& url);
    void openWithSavingCurrentImageURL(const QUrl& url);
    void openWithSavingCurrentImageNewImage(const ImagePtr& image);
    void openNewImage(const ImagePtr& image, const QString& title);
    void openImageWhithSavedUrl();
    void openImageWhithSavedImage();
    void continueOpenImage(const ImagePtr& image);
    // The picture scaled down to a little under the pixel limit.
    ImagePtr resizeImage(const ImagePtr& image);
    void resizeInBackgroundImage(const ImagePtr& image, std::function<void(ImagePtr)> endHandler);
    void addRecentWithURL(const QUrl& url);
    QFileDialog* currentOpenPanel() const { return _currentOpenPanel; }
    // The wait dialog shown while a large picture is read and scaled down.
    LVDialog* currentDialog() const { return _currentDialog; }
    // A picture is being read on a worker; its result is installed only if no other picture was
    // opened meanwhile. Saving waits for it to end.
    bool isOpenPending() const { return m_pendingOpen.tag != 0; }
    // What reads a picture's file on the worker: readImageFileContents unless a test stands in,
    // for example to hold a read open for as long as it needs.
    using ImageFileReader = std::function<ImageFileContents(const QString&, const ImageFileReadOptions&)>;
    void setImageFileReader(ImageFileReader reader) { m_readImageFile = std::move(reader); }

    // ---- Saving hooks the opening side relies on.
    bool needSaveDocument() const override;
    void saveDocumentIfUserNeededWithContinueSelector(std::function<void()> continuation);
    bool shouldCloseDocument() const { return !needSaveDocument(); }
    void closeDocumentWithSaving();

    // ---- Start screen.
    void _showSplashView();
    void _hideSplashView();
    void openImageFromSplashClick();
    void openRecentFromSplashClick();
    void setDisabledInteractions(bool disabled) override;
    bool isDisabledInteraction() const override { return _isDisabledInteraction; }
    void validateUndoRedoButtonsState() override;

    // ---- Canvas delegate.
    bool canReadDataFromPasteboard(const QMimeData* pasteboard) override;
    bool readDataFromPasteboard(const QMimeData* pasteboard) override;
    void compareModeIsReady(bool ready) override;
    // MIME types accepted by drops.
    static QStringList readablePasteboardTypes();

    // ---- Picture browser (the Pictures folder).
    void importFromMediaBrowserMenuItemClick();
    // Which sources the browser loads, and what a double click on its pictures does.
    bool shouldLoadSource(const QString& sourceName) const;
    bool didLoadSource(const QString& sourceKind) const;
    bool doubleClickedMediaObjects(const QList<QVariantMap>& objects);
    PictureBrowser* pictureBrowser() const { return m_pictureBrowser; }

    // ---- Tools and side panels.
    QuillmereTool currentMainTool() override { return _tool; }
    void fxToolButtonClick() override;
    // A tool's side panel. `make` gives the panel each time the tool is entered (a kept panel
    // answers the same widget); it slides in from the right edge `topOffset` points below the
    // top, and out when the tool is left. Tools without a panel leave the right edge empty.
    using ToolPanelFactory = std::function<QWidget*()>;
    void setToolPanelFactory(QuillmereTool tool, ToolPanelFactory make, int topOffset, bool releasedOnExit) override;
    QWidget* toolPanel(QuillmereTool tool) const override;
    bool isEffectsSidebarShowed() const;
    void showEffectsSidebar() override;
    void hideEffectSidebarAnimated(bool animated);
    void removeFromSuperviewSubview(QWidget* view);
    // The browser shows another tab; each tab keeps its own panel size.
    void newTabSelected(int tab) override;
    bool effectsSideBarState(int tab) const { return tab >= 0 && tab < 3 && _effectsSideBarStates[size_t(tab)]; }
    // The effects strip: shown or hidden through the browser once it exists.
    bool isEffectsToolbarShown() const { return m_effectsToolbarShown; }
    void showEffectsToolbar();
    void hideEffectsToolbarAnimated(bool animated);

    // ---- Effects, presets and frames.
    PostProcess* selectedPostProcess() const override { return _selectedPostProcess; }
    CustomPresetPtr selectedPreset() const { return _selectedPreset; }
    void selectPostProcess(PostProcess* effect) override;
    void selectPreset(const CustomPresetPtr& preset) override;
    void reloadPreviewWithPP(PostProcess* effect, bool animated = true) override;
    void reloadPreviewWithPreset(const CustomPresetPtr& preset);
    void slidersDidChange() override;
    void applyButtonDidClick();
    void cancelButtonDidClick();
    void generateImageForSelectedPostProcessOrPreset() override;
    // The effect panel, while it is on screen.
    FilterToolbarViewController* filterToolbarController() const;
    void applyButtonDidClick(FilterToolbarViewController* panel) override;
    void slidersDidChange(FilterToolbarViewController* panel) override;
    void smallSizeClick(FilterToolbarViewController* panel) override;
    void cancelButtonDidClick(FilterToolbarViewController* panel) override;
    void drawButtonDidClick(FilterToolbarViewController* panel) override;
    void hideMaskButtonDidClick(FilterToolbarViewController* panel) override;
    void frameButtonClick(FilterToolbarViewController* panel) override;
    void frameButtonClick() override;
    QPushButton* frameButton() const { return _frameButton; }

    // ---- The Adjust tool and the before/after comparison.
    void buttonAdjustClick();
    PP_SuperFilter* superFilter() const { return m_superFilter.get(); }
    SuperFilterToolbarViewController* superFilterToolbarController() const;
    void restoreSuperFilterDefaults();
    void updateHistogram();
    ImagePtr imageForHistogram() override;
    void applyButtonDidClick(SuperFilterToolbarViewController* panel) override;
    void slidersDidChange(SuperFilterToolbarViewController* panel) override;
    void smallSizeClick(SuperFilterToolbarViewController* panel) override;
    // Slides a side panel to its collapsed or expanded place at the right edge.
    void slideCollapsiblePanel(QWidget* panel, bool collapsed, int milliseconds);
    void cancelButtonDidClick(SuperFilterToolbarViewController* panel) override;
    void drawButtonDidClick(SuperFilterToolbarViewController* panel) override;
    void hideMaskButtonDidClick(SuperFilterToolbarViewController* panel) override;
    void changeEnabledStateForCompareButton(bool enabled) override;
    // The compare toggle: on shows the picture before the previewed change, off the change.
    void buttonCompareClick();
    // The press-and-hold button: the before picture shows only while it is held.
    void quickCompareButtonStateChanged(bool pressed);
    void handleCompareModeExitFromSuperFilter();
    // The before picture shows: side by side, or raised by the press-and-hold button.
    bool isShowingBefore() const;
    QPushButton* adjustButton() const override { return _adjustButton; }
    QPushButton* compareButton() const { return _compareButton; }
    QPushButton* quickCompareButton() const { return _quickCompareButton; }
    // Results and progress of the render service, on the main thread.
    void postProcessesManagerFinishPostProcess(PostProcess* effect, const ImagePtr& resultImage,
                                               const ImagePtr& beforeFrameResult, bool isPreview);
    void postProcessesManagerFinishPreset(const CustomPresetPtr& preset, const ImagePtr& resultImage,
                                          const ImagePtr& beforeFrameResult, bool isPreview);
    void postProcessesManagerDidChangedProgress(int64_t percent);
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess* effect, const ImagePtr& resultImage,
                                               const ImagePtr& beforeFrameResult, bool isPreview) override
    {
        postProcessesManagerFinishPostProcess(effect, resultImage, beforeFrameResult, isPreview);
    }
    void postProcessesManagerFinishPreset(PostProcessesManager*, CustomPreset* preset, const ImagePtr& resultImage,
                                          const ImagePtr& beforeFrameResult, bool isPreview) override
    {
        postProcessesManagerFinishPreset(CustomPresetPtr(CustomPresetPtr(), preset), resultImage, beforeFrameResult,
                                         isPreview);
    }
    void postProcessesManagerDidChangedProgress(PostProcessesManager*, int64_t percent) override
    {
        postProcessesManagerDidChangedProgress(percent);
    }
    // A frame's preview around the picture reduced to the preview's size: the canvas shows it in
    // place of the picture until the frame drawn at full size arrives and becomes the picture.
    void postProcessesManagerShowFramePreview(PostProcessesManager*, PostProcess* frame, const ImagePtr& image) override;
    // The canvas shows the picture again in place of a reduced frame preview no longer wanted.
    void dropReducedFramePreview();
    ProgressViewController* progressViewController() const { return _progressViewController; }
    // The dialog holding the progress panel while a full-size render runs.
    LVDialog* progressDialog() const { return m_progressDialog; }
    void modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled) override;
    // Something on the canvas is not yet part of the picture.
    bool needApplyCurrentPostProcessOrPreset() const override;
    // For commands that need the final picture: when something is pending, renders it and
    // answers true; `resume` runs once the result is installed.
    bool renderPendingBeforeCommand(std::function<void()> resume) override;
    bool hasPendingCommand() const { return bool(_continueAfterApplyingSelector); }

    // ---- The mask painter.
    QuillmereMaskPainter* maskPainter() const { return m_maskPainter; }
    CIMicroPaintView* painterView() const override { return m_maskPainter ? m_maskPainter->painterView() : nullptr; }
    bool isShowingMask() const { return _showingMask; }
    void setShowingMask(bool showing) override { _showingMask = showing; }
    void setSelectedPostProcess(PostProcess* effect) override { _selectedPostProcess = effect; }
    PostProcess* adjustFilter() const override;
    bool isRenderingFullSize() const override { return _progressViewController != nullptr; }
    void rebuildWorkingBitmaps() override;
    void reloadEffectsTableView() override;
    void cleanSelectedEffects() override;

    // ---- Saving and closing.
    void saveMenuItemClick();
    void saveImage();
    bool saveImageAtPath(const QString& path, const QString& typeIdentifier, const QVariantMap& properties, bool silent);
    bool isCurrentSaveDestinationExist() const;
    // The picture's file, or the empty string for a picture without one.
    QString representedFilePath() const override;
    QFileDialog* currentSavePanel() const { return m_savePanel; }
    QMessageBox* currentSaveQuestion() const { return m_saveQuestion; }
    // Types offered by Save As: every writable type but icns, ico and PDF.
    static QStringList saveTypeIdentifiers();
    static bool saveOptionsShouldShowUTType(const QString& typeIdentifier);

    // ---- Menus, keyboard and clipboard (QuillmereViewControllerMenus.cpp).
    // The window's menu bar; other parts add their items through it.
    QuillmereMainMenu* mainMenu() const override { return m_mainMenu; }
    // Whether the command named `action` can act now (the menus' and shortcuts' enabling).
    bool validateUserInterfaceItem(const QString& action, QAction* item = nullptr);
    void buttonUndoClick();
    void buttonRedoClick();
    void copy();
    void paste();
    // Says why a paste from the keyboard did nothing.
    void refusePaste();
    // Puts the picture on the clipboard as TIFF data (and as an image for other programs).
    void writeDataToPasteboard(QClipboard* pasteboard);
    void supportMenuItemClick();
    void storePageClick();
    void moreAppsStorePageClick();
    void exportPresetMenuItemClick();
    void addPresetWithShareCodeClick();
    void backupPresetsClick();
    void restorePresetsClick();
    void restorePresetsWithURL(const QUrl& url);
    void showReplacingPresetsAlert();
    QMessageBox* replacingPresetsAlert() const { return m_replacingPresetsAlert; }
    QFileDialog* presetsPanel() const { return m_presetsPanel; }
    void printDocument();
    void closeApplication();
    // Gives the View, Tools and File items their commands and fills the Background and Share menus.
    void connectMenuCommands();

    // ---- Auxiliary windows, window events and full screen (QuillmereViewControllerWindows.cpp).
    void preferencesMenuItemClick();
    void aboutMenuItemClick();
    void acknowledgementsMenuItemClick();
    void qdWindowControllerWantsRelease(QObject* windowController, bool fromModalRepresentation) override;
    PreferencesWindowController* preferencesWindowController() const;
    AboutWindowController* aboutWindowController() const;
    AcknowledgementsWindowController* acknowledgementsWindowController() const;
    // The window's own full screen, on and off.
    void enterFullScreenMode();
    void toggleFullScreen() { enterFullScreenMode(); }
    void escapeDetectorClick();
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreenMode(bool on) override
    {
        if (on != fullScreen) enterFullScreenMode();
    }
    // The user-defaults key the window's frame is kept under: "QuillmereSavedFrame", or
    // "Fullscreen" while the window fills the screen.
    QString frameAutosaveName() const { return m_frameAutosaveName; }

    // ---- Sharing: the Share button opens the sharing dialog over the window.
    QuillmereSharing* sharing() const { return m_sharing; }
    void buttonShareClick() { m_sharing->buttonShareClick(); }
    void sharingItemClicked(const QString& identifier) { m_sharing->sharingItemClicked(identifier); }
    void closeSharingWindow() override
    {
        if (m_sharing) m_sharing->closeSharingWindow();
    }
    QPushButton* shareButton() const { return m_sharing ? m_sharing->shareButton() : nullptr; }
    SharingWindowController* sharingController() const { return m_sharing ? m_sharing->sharingController() : nullptr; }
    LVDialog* lvDialogSharing() const { return m_sharing ? m_sharing->lvDialogSharing() : nullptr; }

    // ---- Export to other applications.
    QuillmereExport* exporter() const { return m_export; }
    bool canExport() const override;
    void saveCopyAtPath(const QString& path, const QString& typeIdentifier, std::function<void()> then) override;
    QWidget* sheetParent() override { return m_window.data(); }

    // ---- The Import window (QuillmereViewControllerImport.cpp).
    void importItemClick();
    LVImportWindowController* importWindowController() const;
    // Lets the Import window go when it is the one closing; false for any other window.
    bool releaseImportWindow(QObject* windowController);
    void openImageWithUrl(const QUrl& url, QObject* windowController) override;

    // Shows a message as an alert on the window; nothing while the window is not built.
    void displayDropdownAlertViewWithMessage(const QString& message) override;
    void showAlertSheet(const QString& message, const QString& informativeText, const QString& buttonTitle) override;
    // Text of the message table, or the empty string.
    QString localizedString(const QString& key) const override;

    // ---- Canvas tools: rotate and flip, crop, zoom buttons, background, revert
    // (QuillmereViewControllerCanvasTools.cpp). Menu commands connect to these.
    QuillmereCanvasTools* canvasTools() const { return m_canvasTools; }
    void enterRotationMode();
    void buttonCropClick();
    void rotateLeftButtonClick();
    void rotateRightButtonClick();
    void flipHorizontalClick();
    void flipVerticalClick();
    void applyCropClick();
    void zoomInClick();
    void zoomOutClick();
    void zoomToActualSizeClick();
    void zoomToFitClick();
    void validateResizebleButtons();
    void onBackgroundMenuItemClick(int64_t index);
    // Asks first, then installs the picture as first opened.
    void revertImageToOriginalWithQuestion();
    void revertImageToOriginal();
    void setStateForCropButton(bool enabled) override;
    void cropResolutionWidth(uint64_t width, uint64_t height, QDImageView* view) override;
    void imageScaleDidChange(double scale, QDImageView* view) override;
    void showBackgroundPopUpFromPoint(QPointF point, QDImageView* view) override;
    void finalizeRotationGesture() override;

signals:
    void windowWillClose();
    // A background open has ended: its picture installed, or dropped (replaced, failed).
    void pendingOpenEnded(bool installed);

private:
    void awakeFromNib();
    void windowDidLoad();
    void buildCanvasTools();
    // Leaving the crop tool with changes asks whether to apply them; answers whether it asked.
    bool askApplyTransformChangesBeforeTool(QuillmereTool next);
    void buildWindow();
    void buildMenus();
    void layoutContent();
    void loadStringsTable();
    void closeCurrentDialog();
    void installOpenedPicture(const ImagePtr& image);
    bool browserShowsFrames() const;
    void forgetFrames();
    void hideMaskButtonStateWasChanged();
    void effectsSidebarStateWasChanged(const QVariant& collapsed);
    void keepFileProperties(const ImageFileContents& contents);
    void cannotOpen(const QString& path, const ImageFileContents& contents);
    void endApplyBeforeOpening();
    void startBackgroundOpen(const QUrl& url);
    // Reads `path` on a worker; a picture without a file (`fileless` set) ends there, a file is
    // installed as opened from `url`.
    void startBackgroundRead(const QString& path, const QUrl& url,
                             std::function<void(const ImageFileContents&)> fileless, std::shared_ptr<void> keepAlive);
    void showPendingOpen(bool scalesDown);
    void finishBackgroundOpen(uint64_t tag, const ImageFileContents& contents);
    void cancelPendingOpen();
    void showWaitDialog(bool scalesDown);
    void spinnerAnimation();
    void showOpenPanel(const QString& directory, std::function<void(const QUrl&)> onOK);
    void updateTitleForURL(const QUrl& url);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void buildEditingControls();
    void slidePanelIn(QuillmereTool tool);
    void slidePanelOut(QuillmereTool tool, bool animated);
    // Moves the panels on screen by the content's change of width.
    void keepPanelsAtRightEdge(int widthChange);
    void leaveTool(QuillmereTool current, QuillmereTool next);
    void enterTool(QuillmereTool next, QuillmereTool previous);
    void setCanvasRightMargin(double margin);
    void showProgressDialog(const QString& title);
    void resumeAfterApplying();
    void validateFrameButton();
    void askToSave(std::function<void()> continuation, bool isClose);
    void showSavePanel();
    void alertCannotSave(const QString& reason);

    MyDocument* m_document = nullptr;
    QPointer<LVWindow> m_window;
    QuillmereEngineLink* m_engine = nullptr;
    QWidget* _contentView = nullptr;
    QDImageView* _imageView = nullptr;
    LVView* _topBarView = nullptr;
    LVView* _backgroundView = nullptr;
    QPushButton* _openButton = nullptr;
    QPushButton* _undoButton = nullptr;
    QPushButton* _redoButton = nullptr;
    LVView* _splashView = nullptr;
    LVDropView* _splashViewContent = nullptr;
    QPushButton* _splashOpenImageButton = nullptr;
    QPushButton* _splashOpenRecentButton = nullptr;
    QLabel* _recentsButtonImageView = nullptr;
    QLabel* _versionLabel = nullptr;
    LVDialog* _currentDialog = nullptr;
    SpinnerView* _resizeSpinner = nullptr;
    SpinnerView* _effectCenterProgress = nullptr;
    QWidget* _spinnerBackground = nullptr;
    QTimer* theTimer = nullptr;
    QPointer<QFileDialog> _currentOpenPanel;
    QPointer<PictureBrowser> m_pictureBrowser;

    ImagePtr _image;
    // A frame's reduced preview the canvas shows in place of the picture, awaiting its full size.
    ImagePtr m_reducedFramePreview;
    ImagePtr _originalImage;
    ImagePtr _savedImageWithoutFrame;
    PostProcess* _currentFrameEffect = nullptr;
    double _frameParametr = 0;
    PostProcess* _savedFrameEffect = nullptr;
    double _savedFrameParametr = 0;
    UndoManager* _undoManager = nullptr;
    QVariantMap _imageProperties;
    QString _imageUTType;
    QUrl _savedURL;
    ImagePtr _savedImage;
    QuillmereTool _tool = QuillmereTool::EffectsStrip;
    bool afterApplyingEffect = false;
    bool _hideShowFrameButtonClicked = false;
    bool _isDisabledInteraction = false;
    bool m_edited = false;
    QVariantMap m_lvStrings;
    DelayedCall m_splashCall;

    // Tools, effects and saving.
    struct ToolPanel {
        ToolPanelFactory make;
        int topOffset = 0;
        bool releasedOnExit = false;
        QPointer<QWidget> view;
        DelayedCall pendingRemoval;
    };
    std::array<ToolPanel, kQuillmereToolSlots> m_toolPanels;
    void fillEffectPanel();
    void fillSuperFilterPanel();
    std::unique_ptr<PP_SuperFilter> m_superFilter;
    QPushButton* _adjustButton = nullptr;
    QPushButton* _compareButton = nullptr;
    QPushButton* _quickCompareButton = nullptr;
    // The selected effect's parameter values when its panel opened; Cancel puts them back.
    std::vector<double> m_effectPanelOpenValues;
    bool _showingMask = true;

    std::unique_ptr<SelectPostProcessViewController> _selectPostProcessViewController;
    bool _savedToolbarEffectIsSmallSize = false;
    bool m_effectsToolbarShown = true;
    PostProcess* _selectedPostProcess = nullptr;
    CustomPresetPtr _selectedPreset;
    ProgressViewController* _progressViewController = nullptr;
    LVDialog* m_progressDialog = nullptr;
    QPushButton* _frameButton = nullptr;
    QPushButton* _saveButton = nullptr;
    std::function<void()> _continueAfterApplyingSelector;
    std::function<void()> _additionalSelectorAfterSaving;
    std::function<void()> _continueAfterHiddenSelector;
    QuillmereMaskPainter* m_maskPainter = nullptr;

    QuillmereMainMenu* m_mainMenu = nullptr;
    QPointer<PreferencesWindowController> m_preferencesWindowController;
    QPointer<AboutWindowController> m_aboutWindowController;
    QPointer<AcknowledgementsWindowController> m_acknowledgementsWindowController;
    bool fullScreen = false;
    QRect previouseWindowFrame;
    bool m_wasMaximized = false;
    QString m_frameAutosaveName = QStringLiteral("QuillmereSavedFrame");
    QAction* _escapeDetector = nullptr;
    void windowEvent(QEvent* event);
    void saveWindowFrame();
    void restoreWindowFrame();
    void windowDidDeminiaturize();
    void windowDidBecomeMain();

    QPointer<QMessageBox> m_replacingPresetsAlert;
    QPointer<QFileDialog> m_presetsPanel;
    bool readPictureFromPasteboard(const QMimeData* pasteboard);
    QPointer<QFileDialog> m_savePanel;
    QPointer<QMessageBox> m_saveQuestion;
    QuillmereExport* m_export = nullptr;
    QPointer<LVImportWindowController> _importWindowController;
    // Quality of the next JPEG or JPEG 2000 write, 0 to 1.
    double m_saveQuality = 0.9;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QuillmereSharing* m_sharing = nullptr;

    // The read running on a worker (tag 0: none), and what the window showed before it.
    struct PendingOpen {
        uint64_t tag = 0;
        QUrl url;
        std::function<void(const ImageFileContents&)> fileless;
        QString previousTitle, previousPath;
        std::shared_ptr<std::atomic<bool>> cancelled;
        DelayedCall waitDialogCall;
        // The wait dialog is up (and the window names the file being read).
        bool dialogShown = false;
        bool scalesDown = false;
    };
    void restoreTitle(const PendingOpen& p);
    PendingOpen m_pendingOpen;
    ImageFileReader m_readImageFile = [](const QString& path, const ImageFileReadOptions& options) {
        return readImageFileContents(path, options);
    };
    // Per browser tab (Effects, Frames, Presets): whether the effect panel is collapsed.
    std::array<bool, 3> _effectsSideBarStates{};
    uint64_t m_lastOpenTag = 0;
    QuillmereCanvasTools* m_canvasTools = nullptr;
    bool m_transformQuestionAnswered = false;
};
