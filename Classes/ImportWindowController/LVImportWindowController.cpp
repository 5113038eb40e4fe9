/*
 * Finds cameras and scanners, lists them in one browser and shows the chosen one in its tab.
 * refreshDevices() runs one lookup on each view's worker, and when both have answered on the main
 * thread fillDeviceBrowser() rebuilds the list. A selection change then loads the device into its
 * own view and clears the other, so the two views do not hold a device at the same time. Finished
 * files travel from the views' signals to the delegate until the window closes; m_closing stops
 * them after that.
 */
#include "ImportWindowController/LVImportWindowController.h"
#include "ImportWindowController/LVCameraDeviceView.h"
#include "ImportWindowController/LVScannerDeviceView.h"
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The values start at 1 because toInt() gives 0 for an item without data, such as a header, and 0
// must not mean a device.
enum DeviceKind { Camera = 1, Scanner = 2 };
constexpr int kKindRole = Qt::UserRole;
// Holds the position in m_cameras or m_scanners, depending on the kind; it is meaningful only for
// the lists the browser was last filled from.
constexpr int kIndexRole = Qt::UserRole + 1;

struct CameraLookup {
    std::vector<CameraDeviceInfo> devices;
    QString error;
};
struct ScannerLookup {
    std::vector<ScannerDeviceInfo> devices;
    QString error;
};

// Adds a row that cannot be selected or clicked, used for section titles and for the "not found"
// lines.
QListWidgetItem* addHeader(QListWidget* list, const QString& title)
{
    auto* item = new QListWidgetItem(title, list);
    item->setFlags(Qt::NoItemFlags);
    QFont f = item->font();
    f.setBold(true);
    // A 10 point list font gives an 8.5 point header.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    item->setFont(f);
    return item;
}
}

LVImportWindowController::LVImportWindowController(QWidget* parent) : QDialog(parent)
{
    setObjectName("importWindow");
    setWindowTitle("Import");
    // Titled and closable, like the other small windows.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(760, 480);

    auto* split = new QSplitter(this);
    auto* browserPane = new QWidget(split);
    auto* browserColumn = new QVBoxLayout(browserPane);
    browserColumn->setContentsMargins(0, 0, 0, 0);
    m_deviceBrowser = new QListWidget(browserPane);
    m_deviceBrowser->setObjectName("deviceBrowser");
    browserColumn->addWidget(m_deviceBrowser, 1);
    m_browserStatus = new QLabel(browserPane);
    m_browserStatus->setObjectName("deviceBrowserStatus");
    m_browserStatus->setWordWrap(true);
    browserColumn->addWidget(m_browserStatus);
    auto* refresh = new QPushButton("Refresh", browserPane);
    refresh->setObjectName("refreshDevicesButton");
    browserColumn->addWidget(refresh);

    m_tabView = new QTabWidget(split);
    m_tabView->setObjectName("tabView");
    m_cameraView = new LVCameraDeviceView(m_tabView);
    m_scannerView = new LVScannerDeviceView(m_tabView);
    m_tabView->addTab(m_cameraView, "Camera");
    m_tabView->addTab(m_scannerView, "Scanner");
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    // The two widths add up to the window's initial 760; the stretch factors share out later
    // changes in width 1 to 3.
    split->setSizes({220, 540});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    connect(refresh, &QPushButton::clicked, this, &LVImportWindowController::refreshDevices);
    connect(m_deviceBrowser, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { deviceBrowserViewSelectionDidChange(current); });
    connect(m_cameraView, &LVCameraDeviceView::didDownloadFile, this,
            [this](const QString&, const QUrl& location, const QString& error) { cameraDeviceViewDidDownloadFile(location, error); });
    connect(m_scannerView, &LVScannerDeviceView::didScanToURL, this, &LVImportWindowController::scannerDeviceViewDidScanToURL);
    // Comes last because it starts the first lookup, which needs both views' workers and reports
    // into the browser and its label.
    awakeFromNib();
}

LVImportWindowController::~LVImportWindowController()
{
    // Both are cancelled before either view is destroyed. Each view waits for its own worker when
    // it goes, so the second job can wind down during the wait for the first.
    m_cameraView->cancel();
    m_scannerView->cancel();
}

void LVImportWindowController::awakeFromNib()
{
    // The camera view opens nothing itself after a copy: the editor opens each file.
    m_cameraView->setDownloadAllButtonTitle("Import All");
    m_cameraView->setDownloadSelectedButtonTitle("Import");
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    setDownloadsDirectory(documents);
    refreshDevices();
}

void LVImportWindowController::setDownloadsDirectory(const QString& folder)
{
    m_cameraView->setDownloadsDirectory(folder);
    m_scannerView->setDownloadsDirectory(folder);
}

void LVImportWindowController::refreshDevices()
{
    // A call during a lookup is ignored; a second round would upset the count of answers still
    // due.
    if (m_lookups > 0) return;
    m_lookups = 2;
    m_lookupErrors.clear();
    m_browserStatus->setText("Looking for cameras and scanners...");
    // Both answers call this on the main thread, so the shared count needs no lock: it goes from 2
    // to 1 with the first and to 0 with the second, whichever kind that is.
    auto finished = [this] {
        if (--m_lookups > 0) return;
        fillDeviceBrowser();
        emit devicesListed();
    };
    // The lookup queues behind the view's other jobs, so a camera busy copying delays the list
    // until it is done.
    m_cameraView->worker().run<CameraLookup>(
        this,
        [] {
            CameraLookup l;
            l.devices = CameraDevice::detect(&l.error);
            return l;
        },
        [this, finished](CameraLookup l) {
            m_cameras = l.devices;
            // A failed lookup still counts as an answer, so an error with cameras does not keep
            // the scanners from being listed.
            if (!l.error.isEmpty()) m_lookupErrors << l.error;
            finished();
        });
    m_scannerView->worker().run<ScannerLookup>(
        this,
        [] {
            ScannerLookup l;
            l.devices = ScannerDevice::detect(&l.error);
            return l;
        },
        [this, finished](ScannerLookup l) {
            m_scanners = l.devices;
            if (!l.error.isEmpty()) m_lookupErrors << l.error;
            finished();
        });
}

void LVImportWindowController::fillDeviceBrowser()
{
    // The device shown stays chosen when it is still there.
    const auto camera = m_cameraView->camera();
    const auto scanner = m_scannerView->scanner();
    const QListWidgetItem* current = m_deviceBrowser->currentItem();
    // Read before clear() below, which deletes the item.
    const int currentKind = current ? current->data(kKindRole).toInt() : 0;

    // Clearing the list changes the current item, and that signal would unload the device in use.
    QSignalBlocker quiet(m_deviceBrowser);
    m_deviceBrowser->clear();
    QListWidgetItem* keep = nullptr;
    QListWidgetItem* first = nullptr;
    addHeader(m_deviceBrowser, "CAMERAS");
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        auto* item = new QListWidgetItem(m_cameras[i].name, m_deviceBrowser);
        item->setToolTip(m_cameras[i].model + " — " + m_cameras[i].port);
        item->setData(kKindRole, Camera);
        item->setData(kIndexRole, int(i));
        // Cameras are added first, so a scanner becomes the default only when there is no camera.
        if (!first) first = item;
        // Matched by port and model because the index may have shifted. The same camera on another
        // port counts as a new device.
        if (currentKind == Camera && camera && camera->port == m_cameras[i].port && camera->model == m_cameras[i].model)
            keep = item;
    }
    // The list's own font undoes the small bold one that addHeader() sets.
    if (m_cameras.empty()) addHeader(m_deviceBrowser, "   No camera found")->setFont(m_deviceBrowser->font());
    addHeader(m_deviceBrowser, "SCANNERS");
    for (size_t i = 0; i < m_scanners.size(); ++i) {
        // Two scanners of one model are told apart by their device names.
        QString title = m_scanners[i].displayName();
        for (size_t k = 0; k < m_scanners.size(); ++k)
            if (k != i && m_scanners[k].displayName() == title) {
                // Two scanners both titled "X", with device names a and b, become "X (a)" and "X
                // (b)".
                title += " (" + m_scanners[i].name + ')';
                break;
            }
        auto* item = new QListWidgetItem(title, m_deviceBrowser);
        item->setToolTip(m_scanners[i].name);
        item->setData(kKindRole, Scanner);
        item->setData(kIndexRole, int(i));
        if (!first) first = item;
        if (currentKind == Scanner && scanner && scanner->name == m_scanners[i].name) keep = item;
    }
    if (m_scanners.empty()) addHeader(m_deviceBrowser, "   No scanner found")->setFont(m_deviceBrowser->font());
    // With no errors this is empty and clears the "Looking for" text.
    m_browserStatus->setText(m_lookupErrors.join('\n'));
    quiet.unblock();
    if (keep) {
        // The kept device is already loaded; a signal here would set it again, cancelling its work
        // and reopening it.
        QSignalBlocker again(m_deviceBrowser);
        m_deviceBrowser->setCurrentItem(keep);
    } else {
        // Signals are on again, so choosing the first device loads it.
        m_deviceBrowser->setCurrentItem(first);
        // The current item is already null after clear(), so no signal comes and the views have to
        // be emptied directly.
        if (!first) deviceBrowserViewSelectionDidChange(nullptr);
    }
}

void LVImportWindowController::deviceBrowserViewSelectionDidChange(QListWidgetItem* device)
{
    const int kind = device ? device->data(kKindRole).toInt() : 0;
    const int index = device ? device->data(kIndexRole).toInt() : -1;
    // The bounds check guards against an index left from a longer list. A header matches no branch
    // and changes nothing.
    if (kind == Camera && index >= 0 && size_t(index) < m_cameras.size()) {
        m_tabView->setCurrentWidget(m_cameraView);
        m_cameraView->setCamera(m_cameras[size_t(index)]);
        // Clearing the other view also cancels whatever its device was doing.
        m_scannerView->setScanner(std::nullopt);
    } else if (kind == Scanner && index >= 0 && size_t(index) < m_scanners.size()) {
        m_tabView->setCurrentWidget(m_scannerView);
        m_scannerView->setScanner(m_scanners[size_t(index)]);
        m_cameraView->setCamera(std::nullopt);
    } else if (!device) {
        m_cameraView->setCamera(std::nullopt);
        m_scannerView->setScanner(std::nullopt);
    }
}

void LVImportWindowController::cameraDeviceViewDidDownloadFile(const QUrl& location, const QString& error)
{
    // A copy that ends after the window has closed stays on disk but is not opened.
    if (error.isEmpty() && location.isValid() && !m_closing && _delegate) _delegate->openImageWithUrl(location, this);
}

void LVImportWindowController::scannerDeviceViewDidScanToURL(const QUrl& url, const QString& error)
{
    if (error.isEmpty() && url.isValid() && !m_closing && _delegate) _delegate->openImageWithUrl(url, this);
}

void LVImportWindowController::closeEvent(QCloseEvent* event)
{
    windowWillClose();
    QDialog::closeEvent(event);
}

void LVImportWindowController::windowWillClose()
{
    // Closing can be asked for more than once; the delegate is told only the first time.
    if (m_closing) return;
    // Set before the cancels, so results arriving from here on are not handed to the delegate.
    m_closing = true;
    m_cameraView->cancel();
    m_scannerView->cancel();
    hide();
    if (_delegate) _delegate->qdWindowControllerWantsRelease(this, true);
}
