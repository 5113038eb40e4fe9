/*
 * Lists the files of one camera and copies all or the selected ones to disk, doing the device
 * calls as jobs on the view's worker thread. setCamera() replaces the device and queues a listing;
 * its result fills m_items and the list widget row for row, so a row number is also an index into
 * m_items. The download methods queue one job for each file, and each result comes back on the
 * main thread, where it lowers the busy count and is reported by signal. Jobs hold their own
 * shared pointer to the device, and comparing it with m_device tells a current result from one of
 * a camera since replaced.
 */
#include "ImportWindowController/LVCameraDeviceView.h"
#include "Foundation/FreeFileName.h"
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// An unset items means the listing failed and error says why; an empty vector is a camera that
// answered but has no files.
struct Listing {
    std::optional<std::vector<CameraFileItem>> items;
    QString error;
};
// The outcome of one copy: path is filled in only on success, and the receiver takes an empty
// error as success.
struct Copied {
    QString name, path, error;
};
}

LVCameraDeviceView::LVCameraDeviceView(QWidget* parent) : QWidget(parent)
{
    setObjectName("cameraView");
    auto* column = new QVBoxLayout(this);
    m_files = new QListWidget(this);
    m_files->setObjectName("cameraFileList");
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setUniformItemSizes(true);
    column->addWidget(m_files, 1);
    m_status = new QLabel(this);
    m_status->setObjectName("cameraStatus");
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_downloadAll = new QPushButton("Download All", this);
    m_downloadAll->setObjectName("downloadAllButton");
    m_downloadSelected = new QPushButton("Download", this);
    m_downloadSelected->setObjectName("downloadSelectedButton");
    row->addWidget(m_downloadAll);
    row->addWidget(m_downloadSelected);
    column->addLayout(row);
    connect(m_downloadAll, &QPushButton::clicked, this, &LVCameraDeviceView::downloadAllItems);
    connect(m_downloadSelected, &QPushButton::clicked, this, &LVCameraDeviceView::downloadSelectedItems);
    connect(m_files, &QListWidget::itemSelectionChanged, this, &LVCameraDeviceView::updateButtons);
    connect(m_files, &QListWidget::itemDoubleClicked, this, [this] { downloadSelectedItems(); });
    // The count is already 0 and stays there; this call only sets the buttons, which start
    // disabled because there is no camera.
    setBusy(false);
}

LVCameraDeviceView::~LVCameraDeviceView()
{
    // The worker member is destroyed after this body and waits for its running job, so the cancel
    // has to come first to keep that wait short.
    if (m_device) m_device->cancel();
}

void LVCameraDeviceView::setDownloadAllButtonTitle(const QString& title)
{
    m_downloadAll->setText(title);
}

void LVCameraDeviceView::setDownloadSelectedButtonTitle(const QString& title)
{
    m_downloadSelected->setText(title);
}

// Counts jobs rather than keeping a flag: three queued copies raise m_busy to 3, and the buttons
// come back only when the third has reported. The count never goes below 0.
void LVCameraDeviceView::setBusy(bool busy)
{
    if (busy) ++m_busy;
    else if (m_busy > 0) --m_busy;
    updateButtons();
}

void LVCameraDeviceView::updateButtons()
{
    const bool idle = m_busy == 0 && m_device;
    m_downloadAll->setEnabled(idle && !m_items.empty());
    m_downloadSelected->setEnabled(idle && !m_files->selectedItems().isEmpty());
}

// The style sheet doubles as a record of the error state: download() reads it to decide whether a
// success message may replace the text.
void LVCameraDeviceView::showStatus(const QString& text, bool isError)
{
    m_status->setText(text);
    m_status->setStyleSheet(isError ? QStringLiteral("color: #c0392b;") : QString());
}

void LVCameraDeviceView::cancel()
{
    // The busy count is left alone here; it falls as the cancelled jobs report back.
    if (m_device) m_device->cancel();
}

void LVCameraDeviceView::setCamera(const std::optional<CameraDeviceInfo>& camera)
{
    if (m_device) m_device->cancel();
    m_device.reset();
    // Outstanding jobs belong to the old camera, and their results no longer lower the count. With
    // three copies pending it goes from 3 to 0, then to 1 for the new listing, and the three late
    // results leave it at 1.
    m_busy = 0;
    m_info = camera;
    m_items.clear();
    m_files->clear();
    showStatus(QString(), false);
    if (!camera) {
        setBusy(false);
        return;
    }
    // The old camera, if still busy, lets go on the worker after its job; this one opens there.
    auto device = std::make_shared<CameraDevice>(*camera);
    m_device = device;
    showStatus(QStringLiteral("Reading \"%1\"...").arg(camera->name), false);
    setBusy(true);
    m_worker.run<Listing>(
        this,
        [device] {
            Listing l;
            l.items = device->files(&l.error);
            return l;
        },
        [this, device](Listing l) {
            if (device != m_device) return;  // another camera was chosen meanwhile
            setBusy(false);
            if (!l.items) {
                showStatus(l.error, true);
            } else {
                m_items = *l.items;
                for (const CameraFileItem& item : m_items) {
                    // Constructing the item with m_files appends it, which keeps rows and m_items
                    // in the same order; sorting the widget would break downloadSelectedItems(). A
                    // negative size is left out of the text.
                    auto* row = new QListWidgetItem(item.size >= 0 ? QStringLiteral("%1    %2").arg(item.name, QLocale().formattedDataSize(item.size))
                                                                  : item.name, m_files);
                    row->setToolTip(item.folder);
                }
                showStatus(m_items.empty() ? QStringLiteral("There are no pictures on this camera.")
                                           : QStringLiteral("%1 files").arg(m_items.size()), false);
                // setBusy(false) ran while m_items was still empty, so the buttons are worked out
                // again now that there are files to download.
                updateButtons();
            }
            emit filesListed();
        });
}

void LVCameraDeviceView::downloadAllItems()
{
    if (isBusy() || m_items.empty()) return;
    download(m_items);
}

void LVCameraDeviceView::downloadSelectedItems()
{
    if (isBusy()) return;
    std::vector<CameraFileItem> chosen;
    // Going through the rows gives the index into m_items and copies the files in the order they
    // are listed.
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->item(i)->isSelected() && size_t(i) < m_items.size()) chosen.push_back(m_items[size_t(i)]);
    if (!chosen.empty()) download(chosen);
}

// Queues one job per file instead of one for the batch, so each file is reported as it finishes
// and a cancel can take effect between files.
void LVCameraDeviceView::download(const std::vector<CameraFileItem>& items)
{
    if (!m_device) return;
    const QString folder = m_downloadsDirectory;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        const QString why = QStringLiteral("The folder \"%1\" cannot be made for imported pictures.").arg(folder);
        showStatus(why, true);
        return;
    }
    auto device = m_device;
    // Also clears an error left by an earlier import, so that this batch's successes can be shown.
    showStatus(QStringLiteral("Importing %1 files into %2...").arg(items.size()).arg(folder), false);
    for (const CameraFileItem& item : items) {
        setBusy(true);
        m_worker.run<Copied>(
            this,
            [device, item, folder] {
                Copied c{item.name, QString(), QString()};
                // A free name is chosen here, one file at a time, so that nothing is overwritten.
                const QFileInfo name(item.name);
                const QString suffix = name.suffix().isEmpty() ? QString() : '.' + name.suffix();
                // A name such as ".jpg" has the suffix "jpg" and an empty base, and so becomes
                // "Picture.jpg"; "a.b.jpg" keeps "a.b" as its base.
                const QString base = name.completeBaseName().isEmpty() ? QStringLiteral("Picture") : name.completeBaseName();
                const QString path = freeFileName(folder, base, suffix);
                // After a cancel the jobs still queued run through here without touching the
                // camera, so every file gets its report and the busy count returns to 0.
                if (device->isCancelled()) c.error = QStringLiteral("\"%1\" was not imported: the import was cancelled.").arg(item.name);
                else if (device->download(item, path, &c.error)) c.path = path;
                return c;
            },
            [this, device](Copied c) {
                // A result from a replaced camera must not lower the new camera's count, but it is
                // still shown and reported below.
                if (device == m_device) setBusy(false);
                if (!c.error.isEmpty()) {
                    showStatus(c.error, true);
                    // The first failure of a batch is shown; the camera has most likely gone.
                    if (!findChild<QMessageBox*>("importErrorAlert")) {
                        auto* box = new QMessageBox(QMessageBox::Warning, QString(), c.error, QMessageBox::Ok, this);
                        box->setObjectName("importErrorAlert");
                        // Deleting the box when it closes lets a later failure find none and show
                        // its own.
                        box->setAttribute(Qt::WA_DeleteOnClose);
                        box->setWindowModality(Qt::WindowModal);
                        // open() returns at once, so the signal below does not wait for the user
                        // to answer.
                        box->open();
                    }
                    emit didDownloadFile(c.name, QUrl(), c.error);
                    return;
                }
                // A failure stays in view until the next import.
                if (m_status->styleSheet().isEmpty())
                    showStatus(QStringLiteral("Imported \"%1\" into %2").arg(c.name, QFileInfo(c.path).absolutePath()), false);
                emit didDownloadFile(c.name, QUrl::fromLocalFile(c.path), QString());
            });
    }
}
