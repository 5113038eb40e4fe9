// Every way a picture enters the editor: the open panel, files from outside, drops, pictures
// without a file, and the scaling down of very large pictures.
#include "Foundation/UndoManager.h"
#include "Foundation/WorkerThread.h"
#include "Graphics/ImageFile.h"
#include "Graphics/ImageScaleDown.h"
#include "LVDocumentController/LVDocumentController.h"
#include "QuillmereViewController/PictureBrowser.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/DisplayColor.h"
#include "UI/ImageConversion.h"
#include "UI/SpinnerView.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <cstdio>

QStringList QuillmereViewController::readableFileTypes()
{
    static const QStringList types = [] {
        QStringList all = QStringLiteral("tiff/tif/jpg/jpeg/png/bmp/nef/crw/cr2/nrw/orf/raw/rw2/ptx/ptx/3fr/erf/raf/raw/"
                                         "rwl/dng/mrw/mos/arw/srf/sr2/pef/jp2/exr")
                              .split('/');
        all.removeDuplicates();
        return all;
    }();
    return types;
}

QStringList QuillmereViewController::readablePasteboardTypes()
{
    return {"text/uri-list", "image/png", "image/tiff", "image/jpeg", "application/x-qt-image"};
}

namespace {
bool isReadableFile(const QString& path)
{
    return QuillmereViewController::readableFileTypes().contains(QFileInfo(path).suffix().toLower());
}

// Fills the table's one number into its text. The text comes from a resource file, so it is never
// used as a printf format.
QString formatWithNumber(const QString& text, unsigned long n)
{
    static const QRegularExpression placeholder(QStringLiteral("%(l{0,2}[dui]|@|1)"));
    QString out = text;
    QRegularExpressionMatch m = placeholder.match(out);
    if (m.hasMatch()) out.replace(m.capturedStart(), m.capturedLength(), QString::number(n));
    return out;
}
}

void QuillmereViewController::addRecentWithURL(const QUrl& url)
{
    LVDocumentController::sharedDocumentController().noteNewRecentDocumentURL(url);
}

// ---- Entry points.

void QuillmereViewController::openWithSavingCurrentImageURL(const QUrl& url)
{
    m_splashCall.cancel();
    if (needSaveDocument()) {
        _savedURL = url;
        saveDocumentIfUserNeededWithContinueSelector([this] { openImageWhithSavedUrl(); });
    } else {
        openImageURL(url);
    }
}

void QuillmereViewController::openWithSavingCurrentImageNewImage(const ImagePtr& image)
{
    if (needSaveDocument()) {
        _savedImage = image;
        saveDocumentIfUserNeededWithContinueSelector([this] { openImageWhithSavedImage(); });
    } else {
        openNewImage(image, "Untitled");
    }
}

void QuillmereViewController::openImageWhithSavedUrl()
{
    QUrl url = _savedURL;
    openImageURL(url);
    _savedURL = QUrl();
}

void QuillmereViewController::openImageWhithSavedImage()
{
    ImagePtr image = _savedImage;
    openNewImage(image, "Untitled");
    _savedImage.reset();
}

void QuillmereViewController::openImage(QObject* sender)
{
    if (sender == this && _image) return;
    if (needSaveDocument()) saveDocumentIfUserNeededWithContinueSelector([this] { openImage(); });
    else openImage();
}

void QuillmereViewController::showOpenPanel(const QString& directory, std::function<void(const QUrl&)> onOK)
{
    if (_currentOpenPanel) _currentOpenPanel->reject();
    auto* panel = new QFileDialog(window(), QString(), directory);
    panel->setObjectName("openPanel");
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const QString& t : readableFileTypes()) patterns << "*." + t << "*." + t.toUpper();
    panel->setNameFilter("Pictures (" + patterns.join(' ') + ")");
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    _currentOpenPanel = panel;
    std::weak_ptr<bool> alive = m_alive;
    connect(panel, &QFileDialog::finished, this, [this, panel, alive, onOK = std::move(onOK)](int result) {
        if (!alive.lock()) return;
        if (result == QDialog::Accepted && !panel->selectedUrls().isEmpty()) {
            if (_currentOpenPanel == panel) _currentOpenPanel = nullptr;
            onOK(panel->selectedUrls().first());
        } else if (!_image) {
            m_splashCall = DelayedCall::after(0, [this, alive] {
                if (alive.lock()) _showSplashView();
            });
        }
    });
    panel->open();
}

void QuillmereViewController::openImage()
{
    showOpenPanel(QString(), [this](const QUrl& url) { openImageURL(url); });
}

// ---- Opening a file.

void QuillmereViewController::openImageURL(const QUrl& url)
{
    window();
    if (_currentOpenPanel) {
        QFileDialog* panel = _currentOpenPanel;
        _currentOpenPanel = nullptr;
        panel->disconnect(this);
        panel->reject();
    }
    endApplyBeforeOpening();
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (QFileInfo(path).isDir()) {
        // A folder: let the user pick a picture inside it.
        showOpenPanel(path, [this](const QUrl& chosen) { openImageURL(chosen); });
        return;
    }
    // Even a header can take seconds to read (a JPEG's scans, a JPEG 2000's code stream, metadata
    // blocks of any size), so nothing of the file is read here: a worker reads it while the window
    // keeps answering, and the picture it gives replaces whatever was still being read.
    startBackgroundOpen(url);
}

void QuillmereViewController::updateTitleForURL(const QUrl& url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    window()->setWindowTitle(QFileInfo(path).fileName() + "[*]");
    window()->setWindowFilePath(path);
}

void QuillmereViewController::endApplyBeforeOpening()
{
    // A full-size render of the old picture has nothing left to apply to.
    if (_progressViewController) modalViewControllerDidFinish(_progressViewController, true);
}

void QuillmereViewController::cannotOpen(const QString& path, const ImageFileContents& contents)
{
    std::fprintf(stderr, "Cannot open %s: %s\n", qPrintable(path), qPrintable(contents.error));
    // A picture refused for the memory it would take says so: the file is not broken in the usual way.
    if (contents.problem == ImageFileProblem::TooLarge) showAlertSheet("Cannot open this image", contents.error, "OK");
    else displayDropdownAlertViewWithMessage("Cannot open this image");
    if (!_image) {
        std::weak_ptr<bool> alive = m_alive;
        m_splashCall = DelayedCall::after(0, [this, alive] {
            if (alive.lock()) _showSplashView();
        });
    }
}

void QuillmereViewController::keepFileProperties(const ImageFileContents& contents)
{
    // The pixels are upright already; the saved file must not turn them again.
    QVariantMap props = contents.image->properties();
    props.remove("Orientation");
    QVariantMap tiff = props.value("{TIFF}").toMap();
    tiff.remove("Orientation");
    const QString version = QCoreApplication::applicationVersion();
    tiff.insert("Software", version.isEmpty() ? QStringLiteral("Lumivane") : "Lumivane " + version);
    props.insert("{TIFF}", tiff);
    _imageProperties = props;
    _imageUTType = contents.typeIdentifier;
    std::printf("Image orientation: %d, bpc: %u\n", contents.orientation, unsigned(contents.bitsPerComponent));
    std::fflush(stdout);
}

// ---- Reading pictures in the background.

void QuillmereViewController::startBackgroundOpen(const QUrl& url)
{
    startBackgroundRead(url.isLocalFile() ? url.toLocalFile() : url.toString(), url, nullptr, nullptr);
}

void QuillmereViewController::startBackgroundRead(const QString& path, const QUrl& url,
                                                  std::function<void(const ImageFileContents&)> fileless,
                                                  std::shared_ptr<void> keepAlive)
{
    cancelPendingOpen();
    PendingOpen& p = m_pendingOpen;
    p.tag = ++m_lastOpenTag;
    p.url = url;
    p.fileless = std::move(fileless);
    p.previousTitle = window()->windowTitle();
    p.previousPath = window()->windowFilePath();
    p.cancelled = std::make_shared<std::atomic<bool>>(false);

    const uint64_t tag = p.tag;
    std::weak_ptr<bool> alive = m_alive;
    // A read that is over in a blink shows nothing; a longer one puts up the wait dialog.
    p.waitDialogCall = DelayedCall::after(kWaitDialogDelayMs, [this, alive, tag] {
        if (alive.lock() && tag == m_pendingOpen.tag) showPendingOpen(false);
    });
    std::shared_ptr<std::atomic<bool>> cancelled = p.cancelled;
    WorkerThread::start([this, alive, tag, path, cancelled, keepAlive, read = m_readImageFile] {
        ImageFileReadOptions options;
        options.maxPixels = QuillmereViewControllerMaxPixels;
        options.cancelled = cancelled.get();
        const ImageFileContents header = probeImageFile(path, options);
        if (header.problem == ImageFileProblem::None
            && imageNeedsScaleDown(header.storedWidth, header.storedHeight, QuillmereViewControllerMaxPixels)) {
            // Scaling down takes a while and changes the picture: say so at once.
            MainQueue::async([this, alive, tag] {
                if (alive.lock() && tag == m_pendingOpen.tag) showPendingOpen(true);
            });
        }
        // A file refused by its header is not read at all.
        auto contents = std::make_shared<ImageFileContents>(
            header.problem == ImageFileProblem::None ? read(path, options) : header);
        MainQueue::async([this, alive, tag, contents] {
            if (alive.lock()) finishBackgroundOpen(tag, *contents);
        });
    });
}

void QuillmereViewController::showPendingOpen(bool scalesDown)
{
    PendingOpen& p = m_pendingOpen;
    p.waitDialogCall.cancel();
    if (p.dialogShown && (p.scalesDown || !scalesDown)) return;
    p.dialogShown = true;
    p.scalesDown = p.scalesDown || scalesDown;
    _hideSplashView();
    showWaitDialog(p.scalesDown);
    // The window names the file while it is being read (and scaled down).
    if (!p.fileless) updateTitleForURL(p.url);
}

void QuillmereViewController::finishBackgroundOpen(uint64_t tag, const ImageFileContents& contents)
{
    // A later open or close replaced this one: its picture belongs to nobody now.
    if (tag != m_pendingOpen.tag) {
        emit pendingOpenEnded(false);
        return;
    }
    PendingOpen p = m_pendingOpen;
    m_pendingOpen = PendingOpen();
    p.waitDialogCall.cancel();
    if (p.dialogShown) closeCurrentDialog();
    if (p.fileless) {
        p.fileless(contents);
        emit pendingOpenEnded(false);
        return;
    }
    ImagePtr picture = contents.image;
    if (!picture || picture->pixelWidth() <= 0 || picture->pixelHeight() <= 0) {
        // Nothing of the document changes: the window goes back to naming the picture it still shows.
        restoreTitle(p);
        cannotOpen(p.url.isLocalFile() ? p.url.toLocalFile() : p.url.toString(), contents);
        emit pendingOpenEnded(false);
        return;
    }
    _hideSplashView();
    m_engine->clearRecentMask();
    keepFileProperties(contents);
    continueOpenImage(picture);
    updateTitleForURL(p.url);
    addRecentWithURL(p.url);
    emit pendingOpenEnded(true);
}

void QuillmereViewController::restoreTitle(const PendingOpen& p)
{
    if (!m_window || !p.dialogShown || p.fileless) return;
    m_window->setWindowTitle(p.previousTitle);
    m_window->setWindowFilePath(p.previousPath);
}

void QuillmereViewController::cancelPendingOpen()
{
    if (!m_pendingOpen.tag) return;
    if (m_pendingOpen.cancelled) m_pendingOpen.cancelled->store(true);
    PendingOpen p = m_pendingOpen;
    m_pendingOpen = PendingOpen();
    p.waitDialogCall.cancel();
    restoreTitle(p);
    if (p.dialogShown) closeCurrentDialog();
}

// ---- Scaling down.

ImagePtr QuillmereViewController::resizeImage(const ImagePtr& image)
{
    return scaleDownImage(image, QuillmereViewControllerMaxPixels);
}

void QuillmereViewController::resizeInBackgroundImage(const ImagePtr& image, std::function<void(ImagePtr)> endHandler)
{
    std::weak_ptr<bool> alive = m_alive;
    WorkerThread::start([alive, image, endHandler = std::move(endHandler)] {
        ImagePtr result = scaleDownImage(image, QuillmereViewControllerMaxPixels);
        MainQueue::async([alive, endHandler, result] {
            if (alive.lock()) endHandler(result);
        });
    });
}

void QuillmereViewController::showWaitDialog(bool scalesDown)
{
    closeCurrentDialog();
    _currentDialog = new LVDialog(1, this);
    _currentDialog->setDialogSize(QSizeF(360, 210));
    _currentDialog->view()->setObjectName("waitDialog");
    // Positions in the panel are from its lower-left corner.
    _resizeSpinner->setGeometry(int(360 * 0.5 - 12), int(210 * 0.5 - 12), 24, 24);
    _currentDialog->addSubview(_resizeSpinner);
    _resizeSpinner->startAnimation();
    auto* text = new QLabel;
    text->setObjectName("waitText");
    text->setGeometry(50, 75, 260, 90);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setWordWrap(true);
    text->setStyleSheet("color: white; background: transparent; font-family: Helvetica; font-size: 13px;");
    // Only a picture being scaled down has something to explain; others just take a moment.
    if (scalesDown)
        text->setText(formatWithNumber(localizedString("kStringWaitingResizeAutomaticallyImageVek"),
                                       (unsigned long)(QuillmereViewControllerMaxPixels / 1000000)));
    _currentDialog->addSubview(text);
    _currentDialog->showInView(_contentView);
    // Painted before the caller goes on, so that the window answers at once.
    if (QWidget* v = _currentDialog->view()) v->repaint();
}

void QuillmereViewController::closeCurrentDialog()
{
    if (!_currentDialog) return;
    if (_resizeSpinner) {
        _resizeSpinner->stopAnimation();
        _resizeSpinner->hide();
        _resizeSpinner->setParent(nullptr);
    }
    _currentDialog->setDelegate(nullptr);
    _currentDialog->hideDialog();
    _currentDialog->deleteLater();
    _currentDialog = nullptr;
}

// ---- Installing.

void QuillmereViewController::continueOpenImage(const ImagePtr& image)
{
    closeCurrentDialog();
    if (!image) return;
    if (_image) {
        setTool(QuillmereTool::EffectsStrip);
        setImage(nullptr);
        setDocumentEdited(false);
    }
    forgetFrames();
    m_engine->clearAppliedHistory();
    installOpenedPicture(image);
}

void QuillmereViewController::forgetFrames()
{
    setSavedImageWithoutFrame(nullptr);
    setCurrentFrameEffect(nullptr);
    // A frame set aside belongs to the picture it was on: Show Frame must not offer it on another.
    setSavedFrameEffect(nullptr);
    setSavedFrameParametr(0);
}

void QuillmereViewController::installOpenedPicture(const ImagePtr& image)
{
    // What the sharing dialog would share is gone.
    closeSharingWindow();
    // Everything drawn from now on is drawn in the new picture's colours.
    DisplayColor::setPictureProfile(_imageProperties.value(QStringLiteral("ICCProfile")).toByteArray());
    _setImage(image, false);
    m_engine->resetAllParametrs();
    setOriginalImage(image);
    if (_imageView) _imageView->zoomToFitAnimated(false);
    if (_undoManager) _undoManager->removeAllActions();
    validateUndoRedoButtonsState();
}

void QuillmereViewController::openNewImage(const ImagePtr& picture, const QString& title)
{
    window();
    endApplyBeforeOpening();
    cancelPendingOpen();
    _imageProperties.clear();
    _imageUTType.clear();
    _hideSplashView();
    closeCurrentDialog();
    if (!picture) return;
    ImagePtr image = picture->withPointSize(QSizeF(picture->pixelWidth(), picture->pixelHeight()));
    if (_image) {
        setTool(QuillmereTool::EffectsStrip);
        setImage(nullptr);
        setDocumentEdited(false);
    }
    m_engine->clearAppliedHistory();
    forgetFrames();
    installOpenedPicture(image);
    window()->setWindowTitle(QFileInfo(title).fileName() + "[*]");
    window()->setWindowFilePath(title);
}

// ---- Drops and pasted data.

bool QuillmereViewController::canReadDataFromPasteboard(const QMimeData* pasteboard)
{
    if (!pasteboard) return false;
    for (const QUrl& u : pasteboard->urls()) {
        if (!u.isLocalFile()) continue;
        const QString p = u.toLocalFile();
        if (QFileInfo(p).isDir() || isReadableFile(p)) return true;
    }
    for (const char* type : {"image/tiff", "image/png", "image/jpeg", "image/bmp"})
        if (pasteboard->hasFormat(type)) return true;
    return pasteboard->hasImage();
}

bool QuillmereViewController::readDataFromPasteboard(const QMimeData* pasteboard)
{
    if (!pasteboard) return false;
    for (const QUrl& u : pasteboard->urls()) {
        if (!u.isLocalFile()) continue;
        const QString p = u.toLocalFile();
        if (QFileInfo(p).isDir() || isReadableFile(p)) {
            openWithSavingCurrentImageURL(u);
            return true;
        }
    }
    return readPictureFromPasteboard(pasteboard);
}

// ---- Picture browser.

void QuillmereViewController::importFromMediaBrowserMenuItemClick()
{
    if (m_pictureBrowser) {
        m_pictureBrowser->setVisible(!m_pictureBrowser->isVisible());
        return;
    }
    m_pictureBrowser = new PictureBrowser(this, PictureBrowser::defaultFolder(), window());
    m_pictureBrowser->show();
}

bool QuillmereViewController::shouldLoadSource(const QString& sourceName) const
{
    // Cameras are imported through their own window.
    return sourceName != "Camera Devices";
}

bool QuillmereViewController::didLoadSource(const QString& sourceKind) const
{
    return sourceKind != "Flickr";
}

bool QuillmereViewController::doubleClickedMediaObjects(const QList<QVariantMap>& objects)
{
    if (objects.isEmpty()) return false;
    const QVariant location = objects.first().value("location");
    QUrl url;
    if (location.typeId() == QMetaType::QString) url = QUrl::fromLocalFile(location.toString());
    else if (location.typeId() == QMetaType::QUrl) url = location.toUrl();
    if (url.isEmpty()) {
        displayDropdownAlertViewWithMessage("Cannot open this image");
        return false;
    }
    // Read on a worker within the same memory budget as an opened file, so that no picture can claim
    // more and the window keeps answering.
    startBackgroundRead(url.toLocalFile(), QUrl(), [this](const ImageFileContents& contents) {
        const ImagePtr& picture = contents.image;
        if (picture && picture->pixelWidth() > 0 && picture->pixelHeight() > 0)
            openWithSavingCurrentImageNewImage(picture);
    }, nullptr);
    if (m_pictureBrowser) m_pictureBrowser->setVisible(!m_pictureBrowser->isVisible());
    return true;
}
