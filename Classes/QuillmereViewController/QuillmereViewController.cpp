/*
 * Builds and runs the editor window of one document: its top bar, canvas, effects strip and start
 * screen, and the picture state behind them. The window is made on the first call of window(), so
 * much of the code has to work before any widget exists. A new picture goes through _setImage(),
 * which records the undo step, and then setImage(), which brings the engine, tools and strip into
 * line. Undo runs the same setters again, so work that needs the finished state is put off until
 * the undo is over. Deferred callbacks hold a weak pointer to m_alive and do nothing once the
 * controller is gone.
 */
#include "QuillmereViewController/QuillmereViewController.h"
#include "Additional/NotificationNames.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "LVDocumentController/LVDocumentController.h"
#include "MyDocument/MyDocument.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcessParameter.h"
#include "Presets/CustomPresetsManager.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "UI/FocusReturn.h"
#include "UI/SpinnerView.h"
#include "UI/ThumbnailReader.h"
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QFileInfo>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kTopBarHeight = 44;
constexpr int kEffectCenterSpinnerSide = 32;

// Without a focus policy a click leaves the keyboard where it was, for example in a text field.
QPushButton* makeBarButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("QPushButton { color: white; background: rgb(79,79,79); border: 1px solid rgb(30,30,30);"
                     " border-radius: 4px; padding: 4px 7px; font-size: 13px; }"
                     "QPushButton:hover { color: rgb(255,186,31); }"
                     "QPushButton:disabled { color: rgb(120,120,120); background: rgb(60,60,60); }");
    return b;
}
}

// No widgets are made here; that waits for window(). The engine link is fetched once and kept for
// the controller's whole life.
QuillmereViewController::QuillmereViewController(MyDocument* document)
    : m_document(document)
    , m_engine(QuillmereEngineLink::shared())
{
    m_export = new QuillmereExport(this, this);
    // QuillmereSharing is given no QObject parent, so the destructor has to delete it by hand.
    m_sharing = new QuillmereSharing(this);
    // The rotation field and the effect panel's collapse state are handled by their tools; the
    // window listens from the start so that no change is missed.
    NotificationCenter::defaultCenter().addObserver(this, kAngleDegreesChanged, nullptr, [](const Notification&) {});
    NotificationCenter::defaultCenter().addObserver(
        this, kEffectsSidebarStateWasChanged, nullptr,
        [this](const Notification& n) { effectsSidebarStateWasChanged(n.object); });
    setToolPanelFactory(
        QuillmereTool::EffectPanel,
        [this]() -> QWidget* {
            auto* panel = new FilterToolbarViewController;
            panel->setDelegate(this);
            return panel;
        },
        350, true);
    setToolPanelFactory(
        QuillmereTool::Adjust,
        [this]() -> QWidget* {
            auto* panel = new SuperFilterToolbarViewController;
            panel->setDelegate(this);
            return panel;
        },
        60, true);
    m_maskPainter = new QuillmereMaskPainter(this, this);
    m_maskPainter->installTool();
}

QuillmereViewController::~QuillmereViewController()
{
    *m_alive = false;
    // Raises the flag shared with an open still under way, so that it can see it has been called
    // off.
    if (m_pendingOpen.cancelled) m_pendingOpen.cancelled->store(true);
    NotificationCenter::defaultCenter().removeObserver(this);
    // The dialog gives the lock back as it goes, which must reach this editor while it is whole.
    delete m_progressDialog;
    m_progressDialog = nullptr;
    delete m_sharing;
    m_sharing = nullptr;
    m_splashCall.cancel();
    if (theTimer) theTimer->stop();
    m_engine->cancelGeneratingImage();
    m_engine->freeWorkingBitmaps();
    // The image view belongs to the window and outlives the strip controller reset just below. Its
    // data source and delegates are cleared first, or it would be left pointing at a destroyed
    // object while the window is torn down.
    if (_imageView) {
        _imageView->setDelegate(nullptr);
        _imageView->setDataSource(nullptr);
        _imageView->setPostProcessDelegate(nullptr);
    }
    _selectPostProcessViewController.reset();
    if (_splashViewContent) _splashViewContent->setDelegate(nullptr);
    // The window goes last because it owns the image view and the start screen, whose delegates
    // were cleared above and which must still exist for that.
    if (m_window) {
        m_window->setInterceptsClose(false);
        delete m_window.data();
    }
}

// ---- Window and start-up.

LVWindow* QuillmereViewController::window()
{
    // The order matters: awakeFromNib() uses widgets that buildWindow() creates. buildWindow()
    // sets m_window in its first step, so a nested call of window() during the build returns the
    // unfinished window instead of building a second one.
    if (!m_window) {
        buildWindow();
        awakeFromNib();
        windowDidLoad();
    }
    return m_window;
}

void QuillmereViewController::showWindow()
{
    window()->show();
    window()->raise();
    window()->activateWindow();
}

// Hides the window but does not destroy it, so showWindow() can bring the same one back. Before
// the window has been built this does nothing, and windowWillClose is not emitted either.
void QuillmereViewController::close()
{
    if (!m_window) return;
    cancelPendingOpen();
    saveWindowFrame();
    m_window->hide();
    emit windowWillClose();
}

void QuillmereViewController::buildWindow()
{
    m_window = new LVWindow;
    m_window->setObjectName("editorWindow");
    // Qt must not delete the window on closing: close() only hides it and the destructor deletes
    // it.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setInterceptsClose(true);
    m_window->setMinimumSize(720, 480);
    m_window->resize(1100, 760);
    m_window->installEventFilter(this);
    new FocusReturn(m_window);
    // The arrows step through the strip from wherever the focus is, except while text is edited
    // (a text field takes the arrows for itself).
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right}) {
        auto* arrow = new QShortcut(QKeySequence(k), m_window);
        arrow->setContext(Qt::WindowShortcut);
        connect(arrow, &QShortcut::activated, this, [this, k] {
            if (_tool != QuillmereTool::EffectPanel || !_selectPostProcessViewController) return;
            if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return;
            if (k == Qt::Key_Left) _selectPostProcessViewController->buttonShowPreviousEffectPreviewClick();
            else _selectPostProcessViewController->buttonShowNextEffectPreviewClick();
        });
    }
    // With a document, the decision to close is left to shouldCloseWindowController(); without one
    // the window closes at once.
    connect(m_window, &LVWindow::closeRequested, this, [this] {
        if (m_document) m_document->shouldCloseWindowController(this);
        else close();
    });

    _contentView = new QWidget;
    m_window->setCentralWidget(_contentView);
    _contentView->installEventFilter(this);

    // Qt stacks later siblings above earlier ones, so creating the background before the image
    // view keeps it underneath.
    _backgroundView = new LVView(_contentView);
    _backgroundView->setBackgroundColor(QColor::fromRgbF(0.15, 0.15, 0.15));
    _imageView = new QDImageView(_contentView);
    _imageView->setObjectName("imageView");
    _selectPostProcessViewController = std::make_unique<SelectPostProcessViewController>(_contentView);
    _selectPostProcessViewController->setOwner(this);
    _imageView->setDataSource(_selectPostProcessViewController.get());
    _imageView->setPostProcessDelegate(_selectPostProcessViewController.get());
    // Keeps the height of the strip's bottom view free below the picture. The strip controller has
    // to exist by now, since the height is read from it.
    _imageView->setBottomMargin(_selectPostProcessViewController->bottomContentView()->height());

    _topBarView = new LVView(_contentView);
    _topBarView->setBackgroundColor(QColor::fromRgbF(0.19, 0.19, 0.19));
    auto* bar = new QHBoxLayout(_topBarView);
    bar->setContentsMargins(10, 6, 10, 6);
    _openButton = makeBarButton("Open", _topBarView);
    _undoButton = makeBarButton("Undo", _topBarView);
    _redoButton = makeBarButton("Redo", _topBarView);
    bar->addWidget(_openButton);
    bar->addSpacing(16);
    bar->addWidget(_undoButton);
    bar->addWidget(_redoButton);
    bar->addStretch();
    _openButton->setObjectName("openButton");
    connect(_openButton, &QPushButton::clicked, this, [this] { openImage(nullptr); });
    _undoButton->setObjectName("undoButton");
    _redoButton->setObjectName("redoButton");
    connect(_undoButton, &QPushButton::clicked, this, [this] { buttonUndoClick(); });
    connect(_redoButton, &QPushButton::clicked, this, [this] { buttonRedoClick(); });

    // The start screen: a dimmed cover with a drop area holding Open and Open Recent.
    _splashView = new LVView(_contentView);
    _splashView->setBackgroundColor(QColor(0, 0, 0, 128));
    _splashViewContent = new LVDropView(_splashView);
    _splashViewContent->setType(2);
    _splashViewContent->resize(440, 300);
    auto* title = new QLabel("Drop a picture here", _splashViewContent);
    title->setStyleSheet("color: rgb(174,174,174); font-size: 16px;");
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(20, 24, 400, 30);
    _recentsButtonImageView = new QLabel(_splashViewContent);
    _recentsButtonImageView->setGeometry(245, 80, 150, 110);
    _recentsButtonImageView->setAlignment(Qt::AlignCenter);
    _splashOpenImageButton = makeBarButton("Open...", _splashViewContent);
    _splashOpenImageButton->setGeometry(60, 215, 130, 34);
    _splashOpenRecentButton = makeBarButton("Open Recent", _splashViewContent);
    _splashOpenRecentButton->setGeometry(255, 215, 130, 34);
    _versionLabel = new QLabel(_splashViewContent);
    _versionLabel->setStyleSheet("color: rgb(120,120,120); font-size: 11px;");
    _versionLabel->setGeometry(20, 266, 400, 20);
    _versionLabel->setAlignment(Qt::AlignCenter);
    connect(_splashOpenImageButton, &QPushButton::clicked, this, [this] { openImageFromSplashClick(); });
    connect(_splashOpenRecentButton, &QPushButton::clicked, this, [this] { openRecentFromSplashClick(); });
    _splashView->setObjectName("splashView");
    _splashOpenImageButton->setObjectName("splashOpenImageButton");
    _splashOpenRecentButton->setObjectName("splashOpenRecentButton");
    _splashView->hide();

    restoreWindowFrame();
    buildMenus();
    layoutContent();
}

// The main menu comes first because the export menu is filled into one of its menus.
void QuillmereViewController::buildMenus()
{
    m_mainMenu = new QuillmereMainMenu(this, m_window, m_window->menuBar());
    m_export->buildExportMenu(m_mainMenu->menu("Export to"));
    m_mainMenu->setHandler("importItemClick", [this] { importItemClick(); });
}

// _contentView has no Qt layout, so children are placed by hand, again on each resize. With a
// 1100x760 content area the canvas starts at y 44 and is 716 high, and the 440x300 drop area lands
// at (330, 230). A height under 44 gives a canvas of 0, not a negative one. The start screen
// covers the top bar too and is raised above everything else.
void QuillmereViewController::layoutContent()
{
    if (!_contentView) return;
    const QRect r = _contentView->rect();
    _topBarView->setGeometry(0, 0, r.width(), kTopBarHeight);
    const QRect canvas(0, kTopBarHeight, r.width(), std::max(0, r.height() - kTopBarHeight));
    _backgroundView->setGeometry(canvas);
    _imageView->setGeometry(canvas);
    if (_selectPostProcessViewController) _selectPostProcessViewController->layoutBottomContentView();
    if (m_maskPainter) m_maskPainter->layout();
    _splashView->setGeometry(r);
    _splashView->raise();
    _splashViewContent->move((r.width() - _splashViewContent->width()) / 2, (r.height() - _splashViewContent->height()) / 2);
}

bool QuillmereViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _contentView && event->type() == QEvent::Resize) {
        layoutContent();
        // The first resize of a window being shown has no size before it: nothing was placed
        // against another width.
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Passes on the change in width: going from 1100 to 1000 gives -100, and a first resize
        // gives 0.
        keepPanelsAtRightEdge(resize->oldSize().isValid() ? resize->size().width() - resize->oldSize().width() : 0);
        // An open drop-down list does not follow the window; it closes.
        NotificationCenter::defaultCenter().postNotification(kWindowDidResize);
    }
    // Compared through the meta-object: while the window is being destroyed it is no longer one.
    if (qobject_cast<LVWindow*>(watched) && watched == m_window.data()) windowEvent(event);
    // Handles arrow presses that reach the window as plain key events. Ctrl, Alt and Meta rule a
    // press out but Shift does not, so Shift+Left still steps back. Returning true stops the event
    // here; other keys go on to the default handling.
    if (event->type() == QEvent::KeyPress && watched == m_window.data()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool typing = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
        if (_tool == QuillmereTool::EffectPanel && plain && !typing && _selectPostProcessViewController &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            if (key->key() == Qt::Key_Left) _selectPostProcessViewController->buttonShowPreviousEffectPreviewClick();
            else _selectPostProcessViewController->buttonShowNextEffectPreviewClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void QuillmereViewController::awakeFromNib()
{
    _hideShowFrameButtonClicked = false;
    NotificationCenter::defaultCenter().addObserver(this, kUndoManagerStackChanged, nullptr,
                                                    [this](const Notification&) { validateUndoRedoButtonsState(); });
    NotificationCenter::defaultCenter().addObserver(this, kPostProcessesManagerHideMaskDidChange, nullptr,
                                                    [this](const Notification&) { hideMaskButtonStateWasChanged(); });
    NotificationCenter::defaultCenter().addObserver(
        this, CustomPresetsManagerSaveDidFailNotification, nullptr, [this](const Notification& n) {
            showAlertSheet("Your presets could not be saved",
                           n.userInfo.value("reason").toString() +
                               ".\nThey are kept while Lumivane runs and saved as soon as that works again.",
                           "OK");
        });

    _resizeSpinner = new SpinnerView;
    // Made before the spinner so that it lies beneath it. It is 32 + 48 = 80 pixels square, which
    // leaves 24 around a centred spinner. Both let mouse events through, so the canvas stays
    // usable while they show.
    _spinnerBackground = new QWidget(_imageView);
    _spinnerBackground->setObjectName("spinnerBackground");
    _spinnerBackground->setAttribute(Qt::WA_TransparentForMouseEvents);
    _spinnerBackground->setStyleSheet("QWidget#spinnerBackground { background: rgba(0,0,0,150); border-radius: 14px; }");
    _spinnerBackground->setAttribute(Qt::WA_StyledBackground);
    _spinnerBackground->resize(kEffectCenterSpinnerSide + 48, kEffectCenterSpinnerSide + 48);
    _spinnerBackground->hide();
    _effectCenterProgress = new SpinnerView(_imageView);
    _effectCenterProgress->setObjectName("effectCenterProgress");
    _effectCenterProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    _effectCenterProgress->resize(kEffectCenterSpinnerSide, kEffectCenterSpinnerSide);
    theTimer = new QTimer(this);
    // Integer division gives 83 ms, about 12 steps a second. The timer keeps running while nothing
    // spins; spinnerAnimation() then has nothing to step.
    theTimer->setInterval(1000 / 12);
    connect(theTimer, &QTimer::timeout, this, [this] { spinnerAnimation(); });
    theTimer->start();

    loadStringsTable();
    const QString version = QCoreApplication::applicationVersion();
    _versionLabel->setText(version.isEmpty() ? QString() : "version " + version);
    validatePreviewQualityParametr();

    _imageView->setDelegate(this);
    // setUndoManager() does not reach the engine or the strip before the window is built, so a
    // manager set earlier is handed to both here, ahead of the strip's own set-up.
    if (_undoManager) m_engine->setUndoManager(_undoManager);
    _selectPostProcessViewController->setUndoManager(_undoManager);
    _selectPostProcessViewController->awakeFromNib();

    buildEditingControls();
    buildCanvasTools();
    connectMenuCommands();
    // The first entry into the effects strip runs the Adjust tool's leaving steps once; it is
    // not a change the user can undo.
    _tool = QuillmereTool::Adjust;
    afterApplyingEffect = true;
    // Must be paired with the enabling call below: a registration left disabled would make later
    // edits impossible to undo.
    if (_undoManager) _undoManager->disableUndoRegistration();
    setTool(QuillmereTool::EffectsStrip);
    if (_undoManager) _undoManager->enableUndoRegistration();
    validateUndoRedoButtonsState();

    UserDefaults::standard().removeObjectForKey("k_Crop_Proportions_Popover_Selected_Cell_Key");
    std::weak_ptr<bool> alive = m_alive;
    // Even a delay of 0 waits for the event loop, so a picture installed during start-up is there
    // first and _showSplashView() returns without showing anything. The call is kept in a member
    // so that the destructor can cancel it.
    m_splashCall = DelayedCall::after(0, [this, alive] {
        if (alive.lock()) _showSplashView();
    });
}

void QuillmereViewController::windowDidLoad()
{
    // Deferred by one turn of the event loop so that a picture or file path set right after the
    // build counts. The plain title is used when neither is there.
    std::weak_ptr<bool> alive = m_alive;
    MainQueue::async([this, alive] {
        if (alive.lock() && m_window && !_image && m_window->windowFilePath().isEmpty()) m_window->setWindowTitle("Lumivane");
    });
}

void QuillmereViewController::spinnerAnimation()
{
    if (_resizeSpinner && _resizeSpinner->isSpinning()) _resizeSpinner->step();
    if (_effectCenterProgress && _effectCenterProgress->isSpinning()) _effectCenterProgress->step();
}

void QuillmereViewController::stopPreviewSpinner()
{
    if (_effectCenterProgress) _effectCenterProgress->stopAnimation();
    if (_spinnerBackground) _spinnerBackground->hide();
}

void QuillmereViewController::loadStringsTable()
{
    m_lvStrings = ServiceUtils::loadStringsTable();
}

// A key that is not in the table gives an empty string, not the key itself.
QString QuillmereViewController::localizedString(const QString& key) const
{
    return m_lvStrings.value(key).toString();
}

// Turns the stored name into the number renders use: "Low" is 0, "Normal" 1 and "High" 2. With
// nothing stored, "High" is written and 2 is used. Any other text is left as stored and the number
// keeps its current value. The comparison is case-sensitive, unlike the one for the double-click
// action.
void QuillmereViewController::validatePreviewQualityParametr()
{
    UserDefaults& d = UserDefaults::standard();
    if (!d.hasKey("k_Preview_Quality")) {
        d.setObject("High", "k_Preview_Quality");
        // The quality in force is the one stored, which Preferences shows.
        PostProcess::g_preview_quality = 2;
    } else {
        const QString q = d.stringForKey("k_Preview_Quality");
        if (q == "Low") PostProcess::g_preview_quality = 0;
        else if (q == "Normal") PostProcess::g_preview_quality = 1;
        else if (q == "High") PostProcess::g_preview_quality = 2;
    }
    _validateDoubleClickActionParameter();
}

// Compares in lower case, so "HIDE BOTTOM MENU" is accepted and stays stored as written. A missing
// or unknown value is replaced by the default.
void QuillmereViewController::_validateDoubleClickActionParameter()
{
    UserDefaults& d = UserDefaults::standard();
    const QString v = d.stringForKey("k_Double_Click_Action").toLower();
    if (!d.hasKey("k_Double_Click_Action") || (v != "hide bottom menu" && v != "image fit to screen"))
        d.setObject("Hide Bottom Menu", "k_Double_Click_Action");
    d.synchronize();
}

// May be called before the window exists; awakeFromNib() then passes the manager on.
void QuillmereViewController::setUndoManager(UndoManager* undoManager)
{
    _undoManager = undoManager;
    if (m_window) m_engine->setUndoManager(undoManager);
    if (_selectPostProcessViewController) _selectPostProcessViewController->setUndoManager(undoManager);
}

bool QuillmereViewController::isDocumentEdited() const
{
    return m_edited;
}

// The state is kept in m_edited as well as in the window, so it can be set and asked for before
// there is a window.
void QuillmereViewController::setDocumentEdited(bool edited)
{
    m_edited = edited;
    if (m_window) m_window->setWindowModified(edited);
}

// ---- Picture state.

void QuillmereViewController::setImage(const ImagePtr& image)
{
    // Installs the picture without recording an undo step; _setImage() does that before calling
    // here. Pictures are compared by pointer, so setting the same one again skips all the work
    // below.
    if (image == _image) return;
    _image = image;
    if (image) {
        NotificationCenter::defaultCenter().postNotification(
            kQuillmereOriginalImageDidChange, nullptr, {},
            QVariantMap{{"image", QVariant::fromValue(savedImageWithoutFrame())}});
    }
    // The engine works on the picture without its frame. While that one stays the same, as when
    // just the framed result differs, the original and its previews are kept; otherwise the
    // previews show the old picture and are thrown away.
    if (m_engine->originalImage() != savedImageWithoutFrame()) {
        m_engine->setOriginalImage(savedImageWithoutFrame());
        m_engine->clearAllPreviews();
    }
    const bool undoing = _undoManager && (_undoManager->isUndoing() || _undoManager->isRedoing());
    const bool frameSelected = _selectedPostProcess && _selectedPostProcess->isFrame();
    // A new picture normally drops the mask. Undo, redo and a selected frame keep it, and so does
    // the frame button, whose flag covers a single change and is reset here.
    if (!undoing && !frameSelected) {
        if (_hideShowFrameButtonClicked) _hideShowFrameButtonClicked = false;
        else m_engine->dropMask();
    }
    // Comes before the working bitmaps are rebuilt, so that a render of the old picture is told to
    // stop before its bitmaps are replaced.
    m_engine->cancelGeneratingImage();
    // A frame being tuned keeps the effects' values as they were.
    if (!frameSelected) m_engine->resetNonFrameParametrs();
    m_engine->rebuildWorkingBitmaps();
    if (_currentDialog) closeCurrentDialog();
    // After the whole undo or redo has run, tool changes undone with the picture included.
    if (undoing) {
        std::weak_ptr<bool> alive = m_alive;
        _undoManager->performAfterUndoOrRedo([this, alive] {
            if (alive.lock()) validateTools();
        });
    }
    validateUndoRedoButtonsState();
    validateResizebleButtons();
    if (_selectPostProcessViewController) {
        // During undo or redo other setters of the same step may still have to run, so the strip
        // reloads one turn of the event loop later.
        if (undoing) {
            std::weak_ptr<bool> alive = m_alive;
            MainQueue::async([this, alive] {
                if (alive.lock() && _selectPostProcessViewController) _selectPostProcessViewController->reloadEffectsTableView();
            });
        } else {
            _selectPostProcessViewController->reloadEffectsTableView();
        }
    }
}

// Brings the tool in line with the frame state after an undo or redo. An open effect panel without
// a frame to show falls back to the strip. A frame shown while the strip or panel is in use gets
// its panel opened again. In other tools, such as Crop, nothing changes.
void QuillmereViewController::validateTools()
{
    const bool framesShown = _currentFrameEffect && browserShowsFrames();
    if (_tool == QuillmereTool::EffectPanel && !framesShown) {
        if (_selectPostProcessViewController) _selectPostProcessViewController->forgetSelectedItem(QStringLiteral("Frames"));
        setTool(QuillmereTool::EffectsStrip);
        return;
    }
    if ((_tool != QuillmereTool::EffectsStrip && _tool != QuillmereTool::EffectPanel) || !framesShown) return;
    // The tool changes below follow from the undo itself; recorded, they would become steps of
    // their own on the undo stack.
    if (_undoManager) _undoManager->disableUndoRegistration();
    setTool(QuillmereTool::EffectsStrip);
    _selectedPostProcess = _currentFrameEffect;
    _selectedPreset.reset();
    // The value has to be in the parameter before the panel is opened below, so that the panel
    // finds the restored one. A frame without a first parameter is skipped.
    if (PostProcessParameter* p = _currentFrameEffect->param_1()) p->setValue(_frameParametr);
    if (_selectPostProcessViewController)
        _selectPostProcessViewController->rememberSelectedItem(QStringLiteral("Frames"), _currentFrameEffect->get_name());
    setTool(QuillmereTool::EffectPanel);
    if (_undoManager) _undoManager->enableUndoRegistration();
}

// The previews are cleared before the reload, since otherwise one rendered with the old mask
// setting could be used again.
void QuillmereViewController::hideMaskButtonStateWasChanged()
{
    // Every thumbnail and the preview were rendered with the mask shown or hidden as it was.
    m_engine->clearAllPreviews();
    if (_selectedPostProcess) reloadPreviewWithPP(_selectedPostProcess);
}

// Remembers the state per tab. The index is held to 0..2, so -1 counts as tab 0 and 5 as tab 2;
// without a strip tab 0 is used.
void QuillmereViewController::effectsSidebarStateWasChanged(const QVariant& collapsed)
{
    const int tab = _selectPostProcessViewController ? _selectPostProcessViewController->selectedTab() : 0;
    _effectsSideBarStates[size_t(std::clamp(tab, 0, 2))] = collapsed.toBool();
}

bool QuillmereViewController::browserShowsFrames() const
{
    return _selectPostProcessViewController && _selectPostProcessViewController->selectedTab() == 1;
}

// Changes the picture as an undoable edit. Going from A to B records A; undo calls this again with
// A, which records B for redo. The first picture has nothing to go back to: it records no step,
// does not mark the document edited and appears without animation.
void QuillmereViewController::_setImage(const ImagePtr& image, bool animated)
{
    if (image == _image) return;
    if (_image) {
        if (_undoManager) {
            ImagePtr old = _image;
            _undoManager->registerUndo(this, [this, old, animated] { _setImage(old, animated); });
        }
        setDocumentEdited(true);
    } else {
        animated = false;
    }
    setImage(image);
    // The Adjust filter starts over on every new picture: its masks belong to the old one.
    if (m_superFilter) {
        restoreSuperFilterDefaults();
        m_superFilter->clearCashes();
        if (_tool == QuillmereTool::Adjust)
            if (SuperFilterToolbarViewController* panel = superFilterToolbarController()) panel->restoreDefaults();
    }
    if (!_imageView) return;
    // The crop tool works on the picture without its frame, so that is what the canvas shows while
    // it is active.
    if (_tool == QuillmereTool::Crop) _imageView->setImage(savedImageWithoutFrame(), animated);
    else _imageView->setImage(image, animated);
    updateHistogram();
}

// When undo or redo runs this after setImage(), the comparison made there used the old frameless
// picture. The engine is therefore updated here as well; in a normal edit that is left to
// setImage().
void QuillmereViewController::setSavedImageWithoutFrame(const ImagePtr& image)
{
    if (image == _savedImageWithoutFrame) return;
    if (_undoManager) {
        ImagePtr old = _savedImageWithoutFrame;
        _undoManager->registerUndo(this, [this, old] { setSavedImageWithoutFrame(old); });
    }
    _savedImageWithoutFrame = image;
    if (_undoManager && (_undoManager->isUndoing() || _undoManager->isRedoing())) {
        m_engine->setOriginalImage(savedImageWithoutFrame());
        m_engine->clearAllPreviews();
    }
}

// The undo step holds a plain pointer to the old effect, so effects have to live at least as long
// as the undo stack. Unlike the picture setters this has no check for an equal value, so setting
// the same effect again records a step too.
void QuillmereViewController::setCurrentFrameEffect(PostProcess* effect)
{
    if (_undoManager) {
        PostProcess* old = _currentFrameEffect;
        _undoManager->registerUndo(this, [this, old] { setCurrentFrameEffect(old); });
    }
    _currentFrameEffect = effect;
    validateFrameButton();
}

// Changes just the stored number. After an undo validateTools() copies it into the frame's
// parameter.
void QuillmereViewController::setFrameParametr(double v)
{
    if (_undoManager) {
        double old = _frameParametr;
        _undoManager->registerUndo(this, [this, old] { setFrameParametr(old); });
    }
    _frameParametr = v;
}

// Records a plain pointer in its undo step, with the same demand on the effect's lifetime as
// setCurrentFrameEffect().
void QuillmereViewController::setSavedFrameEffect(PostProcess* effect)
{
    if (_undoManager) {
        PostProcess* old = _savedFrameEffect;
        _undoManager->registerUndo(this, [this, old] { setSavedFrameEffect(old); });
    }
    _savedFrameEffect = effect;
    validateFrameButton();
}

void QuillmereViewController::setSavedFrameParametr(double v)
{
    if (_undoManager) {
        double old = _savedFrameParametr;
        _undoManager->registerUndo(this, [this, old] { setSavedFrameParametr(old); });
    }
    _savedFrameParametr = v;
}

// ---- Start screen.

bool QuillmereViewController::isSplashShown() const
{
    // The "shown" property turns false when the fade-out begins, so a start screen still fading
    // counts as gone. isVisibleTo() gives the right answer even while the window itself is hidden.
    return _splashView && _splashView->isVisibleTo(_contentView) && _splashView->property("shown").toBool();
}

// Does nothing once there is a picture, which makes the delayed call from start-up harmless after
// a document has opened.
void QuillmereViewController::_showSplashView()
{
    if (_image || !_splashView) return;
    const QList<QUrl> recents = LVDocumentController::sharedDocumentController().recentDocumentURLs();
    setDisabledInteractions(true);
    _splashOpenRecentButton->setVisible(!recents.isEmpty());
    _recentsButtonImageView->setVisible(!recents.isEmpty());
    // Without recent files the Open button stands alone in the middle: (440 - 130) / 2 = 155. With
    // them it moves left to 60 to make room for Open Recent at 255.
    _splashOpenImageButton->move(recents.isEmpty() ? QPoint(155, 215) : QPoint(60, 215));
    _recentsButtonImageView->clear();
    if (!recents.isEmpty()) {
        QPointer<QLabel> view = _recentsButtonImageView;
        // The file is read in the background, so the start screen appears without waiting for it.
        // If no thumbnail comes back, the label stays empty.
        readThumbnailInBackground(recents.first().toLocalFile(), _recentsButtonImageView->size(), view,
                                  [view](const QImage& thumb) {
                                      if (!thumb.isNull()) view->setPixmap(QPixmap::fromImage(thumb));
                                  });
    }
    _splashView->setGeometry(_contentView->rect());
    _splashView->setProperty("shown", true);
    auto* effect = new QGraphicsOpacityEffect(_splashView);
    effect->setOpacity(0);
    // The view takes ownership of the effect and deletes one left from an earlier showing.
    _splashView->setGraphicsEffect(effect);
    _splashView->show();
    _splashView->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", _splashView);
    fade->setDuration(250);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    _splashViewContent->setDelegate(this);
    _splashViewContent->registerForDraggedTypes(readablePasteboardTypes());
    // While the start screen is up its drop area takes the files; _hideSplashView() gives dropping
    // back to the canvas.
    _imageView->registerForDraggedTypes({});
    setDocumentEdited(false);
}

// Also correct when the start screen is not up: dropping and interaction are restored either way,
// and the fade is skipped.
void QuillmereViewController::_hideSplashView()
{
    if (!_splashView) return;
    _imageView->registerForDraggedTypes(readablePasteboardTypes());
    if (_splashView->property("shown").toBool()) {
        _splashView->setProperty("shown", false);
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_splashView->graphicsEffect());
        if (effect) {
            auto* fade = new QPropertyAnimation(effect, "opacity", _splashView);
            fade->setDuration(300);
            fade->setEndValue(0.0);
            QPointer<LVView> splash = _splashView;
            // The start screen may be shown again during the 300 ms fade. If that happens after
            // 100 ms, "shown" is true when this runs and the view is left alone.
            connect(fade, &QPropertyAnimation::finished, _splashView, [splash] {
                if (splash && !splash->property("shown").toBool()) splash->hide();
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            _splashView->hide();
        }
    }
    setDisabledInteractions(false);
}

void QuillmereViewController::openImageFromSplashClick()
{
    _hideSplashView();
    setDocumentEdited(false);
    std::weak_ptr<bool> alive = m_alive;
    // Lets 200 ms of the 300 ms fade pass before opening begins.
    DelayedCall::after(200, [this, alive] {
        if (alive.lock()) openImage(nullptr);
    });
}

// Takes the first entry of the list, read anew, which is also the one the start screen draws its
// thumbnail from.
void QuillmereViewController::openRecentFromSplashClick()
{
    _hideSplashView();
    const QList<QUrl> recents = LVDocumentController::sharedDocumentController().recentDocumentURLs();
    if (recents.isEmpty()) return;
    LVDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(recents.first(), true);
}

// The flag is stored in any case, but with the mask painter active the canvas keeps its present
// state.
void QuillmereViewController::setDisabledInteractions(bool disabled)
{
    _isDisabledInteraction = disabled;
    if (_tool != QuillmereTool::MaskPainter && _imageView) _imageView->setDisabled(disabled);
}

void QuillmereViewController::validateUndoRedoButtonsState()
{
    if (!_undoButton) return;
    // What can be undone is not settled in the middle of an undo or redo, so the check is queued
    // and repeats until that is over.
    if (_undoManager && (_undoManager->isUndoing() || _undoManager->isRedoing())) {
        std::weak_ptr<bool> alive = m_alive;
        MainQueue::async([this, alive] {
            if (alive.lock()) validateUndoRedoButtonsState();
        });
        return;
    }
    _undoButton->setEnabled(_undoManager && _undoManager->canUndo());
    _redoButton->setEnabled(_undoManager && _undoManager->canRedo());
}

void QuillmereViewController::displayDropdownAlertViewWithMessage(const QString& message)
{
    showAlertSheet(message, QString(), "OK");
}

void QuillmereViewController::showAlertSheet(const QString& message, const QString& informativeText,
                                             const QString& buttonTitle)
{
    // Without a window the message is dropped.
    if (!m_window) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, m_window);
    // Messages may carry what a web service answered: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->addButton(buttonTitle, QMessageBox::AcceptRole);
    box->setInformativeText(informativeText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("dropdownAlert");
    // Returns at once, so callers run on while the alert is up. The box blocks just this window
    // and deletes itself when closed.
    box->open();
}

