// Saving and closing: when the picture needs a save, the three-button question, Save in place,
// Save As with a type chooser and JPEG quality, the common write step, and closing the window.
#include "Graphics/ImageFile.h"
#include "LVDocumentController/LVDocumentController.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <cstdio>

namespace {
const QStringList kHiddenSaveTypes = {"com.apple.icns", "com.microsoft.ico", "com.adobe.pdf"};

const ImageFileType* writableType(const QString& identifier)
{
    for (const ImageFileType& t : imageFileTypes())
        if (t.identifier == identifier && t.writable) return &t;
    return nullptr;
}

// Writes `image`; a missing picture is logged and counts as written. On failure `why` says why.
bool writePicture(const ImagePtr& image, const QString& path, const QString& type, const QVariantMap& properties,
                  double quality, QString* why)
{
    if (!image) {
        std::fprintf(stderr, "*** saveImageToPath - no image\n");
        return true;
    }
    ImageFileWriteOptions options;
    options.compressionQuality = quality;
    if (writeImageFile(*image, path, type, properties, options, why)) return true;
    std::fprintf(stderr, "Cannot save %s: %s\n", qPrintable(path), qPrintable(*why));
    return false;
}

bool usesQuality(const QString& identifier)
{
    return identifier == "public.jpeg" || identifier == "public.jpeg-2000";
}

// The name always carries the chosen type's extension, in place of another picture type's.
QString pathWithTypesExtension(QString path, const QString& type)
{
    if (imageFileTypeForPath(path) == type) return path;
    const QFileInfo typed(path);
    if (!imageFileTypeForPath(path).isEmpty()) path = typed.dir().filePath(typed.completeBaseName());
    for (const ImageFileType& t : imageFileTypes())
        if (t.identifier == type) return path + "." + t.extension;
    return path;
}

// The save panel asks before replacing the file it will actually write, which is not the typed
// name when the chosen type's extension changes it; the panel's own question would ask about the
// typed name and let the written one be replaced unasked.
class SavePanel : public QFileDialog {
public:
    SavePanel(QWidget* parent, const QString& folder) : QFileDialog(parent, QString(), folder)
    {
        setOption(QFileDialog::DontConfirmOverwrite);
    }
    // The file written for a chosen name.
    void setTarget(std::function<QString(const QString&)> target) { m_target = std::move(target); }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (m_target && !m_replaceConfirmed && files.size() == 1 && !QFileInfo(files.first()).isDir()) {
            const QFileInfo written(m_target(files.first()));
            if (written.exists()) {
                askToReplace(written.fileName());
                return;
            }
        }
        m_replaceConfirmed = false;
        QFileDialog::accept();
    }

private:
    // The question and answers the panel itself uses for a typed name that exists.
    void askToReplace(const QString& fileName)
    {
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(fileName),
                                    QMessageBox::Yes | QMessageBox::No, this);
        box->setObjectName("replaceFileQuestion");
        box->setDefaultButton(QMessageBox::No);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (box->standardButton(box->clickedButton()) != QMessageBox::Yes) return;
            m_replaceConfirmed = true;
            accept();
        });
        box->open();
    }

    std::function<QString(const QString&)> m_target;
    bool m_replaceConfirmed = false;
};
}

// ---- When a save is needed.

QString QuillmereViewController::representedFilePath() const
{
    if (!m_window) return QString();
    const QString path = m_window->windowFilePath();
    return QFileInfo(path).isAbsolute() ? path : QString();
}

bool QuillmereViewController::isCurrentSaveDestinationExist() const
{
    const QString path = representedFilePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool QuillmereViewController::needSaveDocument() const
{
    return _image && (isDocumentEdited() || !isCurrentSaveDestinationExist());
}

void QuillmereViewController::closeDocumentWithSaving()
{
    if (needSaveDocument()) askToSave([this] { close(); }, true);
    else close();
}

void QuillmereViewController::saveDocumentIfUserNeededWithContinueSelector(std::function<void()> continuation)
{
    askToSave(std::move(continuation), false);
}

void QuillmereViewController::askToSave(std::function<void()> continuation, bool isClose)
{
    if (!m_window) return;
    if (m_saveQuestion) m_saveQuestion->close();
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), localizedString("kStringSaveDialogText"),
                                QMessageBox::NoButton, m_window);
    box->setObjectName("saveQuestion");
    box->setInformativeText(localizedString("kStringSaveDialogAdditionalText"));
    QPushButton* save = box->addButton("Save", QMessageBox::AcceptRole);
    QPushButton* dontSave = box->addButton("Don't Save", QMessageBox::DestructiveRole);
    box->addButton("Cancel", QMessageBox::RejectRole);
    box->setDefaultButton(save);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_saveQuestion = box;
    std::weak_ptr<bool> alive = m_alive;
    connect(box, &QMessageBox::finished, this, [this, alive, box, save, dontSave, continuation, isClose] {
        QAbstractButton* answer = box->clickedButton();
        if (answer == save) {
            _additionalSelectorAfterSaving = continuation;
            MainQueue::async([this, alive] {
                if (alive.lock()) saveImage();
            });
        } else if (answer == dontSave) {
            // A window closing drops its edits now. Any other continuation opens a picture, which
            // clears the mark when it is installed: an open that fails leaves the edited picture
            // as it was, still asking to be saved.
            if (isClose) {
                LVDocumentController::sharedDocumentController().setNoNeedSaveDocument(true);
                setDocumentEdited(false);
            }
            MainQueue::async([alive, continuation] {
                if (alive.lock() && continuation) continuation();
            });
        }
    });
    box->open();
}

// ---- Save in place.

void QuillmereViewController::saveMenuItemClick()
{
    // While another picture is being opened, the window's name is already the new file's.
    if (!_image || isOpenPending()) return;
    if (_imageUTType.isEmpty()) {
        saveImage();
        return;
    }
    if (renderPendingBeforeCommand([this] { saveMenuItemClick(); })) return;

    // The type written in place is the one the file's name says, whatever the picture was last
    // exported as, so that the file always holds what its name promises.
    const QString path = representedFilePath();
    QString type = imageFileTypeForPath(path);
    if (!writableType(type)) type = _imageUTType;
    if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists() || !writableType(type)) {
        saveImage();
        return;
    }
    QString why;
    if (!writePicture(_image, path, type, _imageProperties, m_saveQuality, &why)) {
        alertCannotSave(why);
        return;
    }
    setDocumentEdited(false);
}

// ---- Save As.

QStringList QuillmereViewController::saveTypeIdentifiers()
{
    QStringList out;
    for (const ImageFileType& t : writableImageFileTypes())
        if (saveOptionsShouldShowUTType(t.identifier)) out << t.identifier;
    return out;
}

bool QuillmereViewController::saveOptionsShouldShowUTType(const QString& typeIdentifier)
{
    return !kHiddenSaveTypes.contains(typeIdentifier);
}

void QuillmereViewController::saveImage()
{
    if (!_image || !m_window || isOpenPending()) return;
    if (renderPendingBeforeCommand([this] { saveImage(); })) return;
    showSavePanel();
}

void QuillmereViewController::showSavePanel()
{
    if (m_savePanel) {
        // Replaced, not cancelled by the user: what waits for the save still waits.
        m_savePanel->disconnect(this);
        m_savePanel->reject();
    }
    const QString file = representedFilePath();
    QString folder = file.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                    : QFileInfo(file).absolutePath();
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString name = file.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(file).completeBaseName();

    auto* panel = new SavePanel(m_window, folder);
    panel->setObjectName("savePanel");
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);

    // Type and type-specific options under the file list.
    auto* options = new QWidget(panel);
    options->setObjectName("saveOptions");
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    auto* types = new QComboBox(options);
    types->setObjectName("saveTypeChooser");
    panel->setTarget([types](const QString& path) { return pathWithTypesExtension(path, types->currentData().toString()); });
    const QString current = _imageUTType;
    for (const QString& id : saveTypeIdentifiers()) {
        for (const ImageFileType& t : imageFileTypes())
            if (t.identifier == id) types->addItem(t.name, id);
    }
    const int currentIndex = types->findData(writableType(current) ? current : QStringLiteral("public.jpeg"));
    types->setCurrentIndex(std::max(0, currentIndex));
    auto* qualityLabel = new QLabel("Quality:", options);
    auto* quality = new QSlider(Qt::Horizontal, options);
    quality->setObjectName("jpegQuality");
    quality->setRange(0, 100);
    quality->setValue(int(m_saveQuality * 100 + 0.5));
    row->addWidget(new QLabel("Format:", options));
    row->addWidget(types);
    row->addSpacing(12);
    row->addWidget(qualityLabel);
    row->addWidget(quality, 1);
    auto syncQuality = [types, quality, qualityLabel] {
        const bool on = usesQuality(types->currentData().toString());
        quality->setEnabled(on);
        qualityLabel->setEnabled(on);
    };
    syncQuality();
    connect(types, &QComboBox::currentIndexChanged, options, syncQuality);
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) grid->addWidget(options, grid->rowCount(), 0, 1, -1);

    panel->selectFile(name);
    m_savePanel = panel;
    std::weak_ptr<bool> alive = m_alive;
    connect(panel, &QFileDialog::accepted, this, [this, alive, panel, types, quality] {
        if (!alive.lock()) return;
        const QStringList chosen = panel->selectedFiles();
        if (chosen.isEmpty()) return;
        const QString type = types->currentData().toString();
        const QString path = pathWithTypesExtension(chosen.first(), type);
        const double previousQuality = m_saveQuality;
        if (usesQuality(type)) m_saveQuality = quality->value() / 100.0;
        if (!saveImageAtPath(path, type, _imageProperties, false)) m_saveQuality = previousQuality;
    });
    // A save the user called off leaves nothing waiting to run after a later, unrelated save.
    connect(panel, &QFileDialog::rejected, this, [this, alive] {
        if (alive.lock()) _additionalSelectorAfterSaving = nullptr;
    });
    panel->open();
}

// ---- Writing.

bool QuillmereViewController::saveImageAtPath(const QString& path, const QString& typeIdentifier,
                                              const QVariantMap& properties, bool silent)
{
    QString why;
    if (!writePicture(_image, path, typeIdentifier, properties, m_saveQuality, &why)) {
        // The step waiting for this save is given up with it, as when the panel is cancelled.
        _additionalSelectorAfterSaving = nullptr;
        alertCannotSave(why);
        return false;
    }
    if (!silent) {
        // Only a write that now names the picture's file changes the type it is saved with in
        // place; export copies and failed writes leave it alone.
        _imageUTType = typeIdentifier;
        addRecentWithURL(QUrl::fromLocalFile(path));
        if (m_window) {
            m_window->setWindowTitle(QFileInfo(path).fileName() + "[*]");
            m_window->setWindowFilePath(path);
        }
        setDocumentEdited(false);
    }
    if (_additionalSelectorAfterSaving) {
        std::function<void()> next = std::move(_additionalSelectorAfterSaving);
        _additionalSelectorAfterSaving = nullptr;
        std::weak_ptr<bool> alive = m_alive;
        MainQueue::async([alive, next] {
            if (alive.lock()) next();
        });
    }
    return true;
}

void QuillmereViewController::alertCannotSave(const QString& reason)
{
    if (!m_window) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("Image cannot be saved"),
                                QMessageBox::Ok, m_window);
    box->setObjectName("saveFailedAlert");
    // Why, so that a full disk or a locked folder can be told apart and put right.
    box->setInformativeText(reason);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ---- Export's part of saving.

bool QuillmereViewController::canExport() const
{
    return _image && !_isDisabledInteraction && !isOpenPending() && !_progressViewController;
}

void QuillmereViewController::saveCopyAtPath(const QString& path, const QString& typeIdentifier,
                                             std::function<void()> then)
{
    _additionalSelectorAfterSaving = std::move(then);
    saveImageAtPath(path, typeIdentifier, _imageProperties, true);
}
