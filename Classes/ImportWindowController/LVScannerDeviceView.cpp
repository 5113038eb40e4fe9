/*
 * Opens one scanner, offers its modes and resolutions, and scans a page into a PNG file. Apart
 * from being constructed and cancelled, the device is used only in jobs on the view's worker, and
 * these run in order: an old scanner is closed before the next is opened. Job results return to
 * the main thread, where they are dropped if m_device has changed since. m_ready says the scanner
 * is open and m_busy that it is opening or scanning; setBusy() derives the state of the controls
 * from both.
 */
#include "ImportWindowController/LVScannerDeviceView.h"
#include "Foundation/FreeFileName.h"
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {
// Everything the choosers need is read in one go on the worker, so the main thread does not have
// to ask the device.
struct Settings {
    bool opened = false;
    QString error;
    QStringList modes;
    QString mode;
    std::vector<int> resolutions;
    int resolution = 0;
};
// path is set only once the file is completely written.
struct Scanned {
    QString path, error;
};

// Writes the scan whole or not at all.
bool writePng(const QImage& image, const QString& path, QString* error)
{
    // The data goes to a temporary file that takes the final name in commit(), so a failed write
    // leaves no partial picture under path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    // A successful write is not enough: the last data may fail to reach the disk, or the rename
    // may fail, and both show up only here.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
}

LVScannerDeviceView::LVScannerDeviceView(QWidget* parent) : QWidget(parent)
{
    setObjectName("scannerView");
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_mode = new QComboBox(this);
    m_mode->setObjectName("scanModeChooser");
    m_resolution = new QComboBox(this);
    m_resolution->setObjectName("scanResolutionChooser");
    form->addRow("Mode:", m_mode);
    form->addRow("Resolution:", m_resolution);
    column->addLayout(form);
    column->addStretch(1);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setVisible(false);
    column->addWidget(m_progress);
    m_status = new QLabel(this);
    m_status->setObjectName("scannerStatus");
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_scan = new QPushButton("Scan", this);
    m_scan->setObjectName("scanButton");
    row->addWidget(m_scan);
    column->addLayout(row);
    connect(m_scan, &QPushButton::clicked, this, &LVScannerDeviceView::scan);
    // With m_ready still false, this disables the button and both choosers until a scanner has
    // opened.
    setBusy(false);
}

LVScannerDeviceView::~LVScannerDeviceView()
{
    // The worker waits for its running job when it is destroyed, so a scan has to be told to stop
    // first.
    cancel();
}

void LVScannerDeviceView::cancel()
{
    if (m_device) m_device->cancel();
}

void LVScannerDeviceView::setBusy(bool busy)
{
    m_busy = busy;
    m_scan->setEnabled(!busy && m_ready);
    m_mode->setEnabled(!busy && m_ready && m_mode->count() > 0);
    m_resolution->setEnabled(!busy && m_ready && m_resolution->count() > 0);
    // While a scanner is being opened m_ready is false, so the bar appears only for a scan.
    m_progress->setVisible(busy && m_ready);
}

void LVScannerDeviceView::showStatus(const QString& text, bool isError)
{
    m_status->setText(text);
    m_status->setStyleSheet(isError ? QStringLiteral("color: #c0392b;") : QString());
}

void LVScannerDeviceView::setScanner(const std::optional<ScannerDeviceInfo>& scanner)
{
    // Has to come before m_device is exchanged below, or the running job would not be stopped and
    // the close would wait behind it.
    cancel();
    m_info = scanner;
    // Reset before any setBusy() call, so the controls stay off until the new scanner has opened.
    m_ready = false;
    m_mode->clear();
    m_resolution->clear();
    showStatus(QString(), false);
    // The old scanner is closed on the worker, after whatever it was doing.
    if (auto old = std::exchange(m_device, nullptr))
        m_worker.run<bool>(this, [old] { old->close(); return true; }, [](bool) {});
    if (!scanner) {
        setBusy(false);
        return;
    }
    auto device = std::make_shared<ScannerDevice>(*scanner);
    m_device = device;
    showStatus(QStringLiteral("Opening \"%1\"...").arg(scanner->displayName()), false);
    setBusy(true);
    // Queued after the old scanner's close on the same thread, so choosing the same scanner again
    // finds it closed.
    m_worker.run<Settings>(
        this,
        [device] {
            Settings s;
            s.opened = device->open(&s.error);
            if (s.opened) {
                s.modes = device->modes();
                s.mode = device->mode();
                s.resolutions = device->resolutions();
                s.resolution = device->resolution();
            }
            return s;
        },
        [this, device](Settings s) {
            // Another scanner was chosen while this one opened; its close is already queued, and
            // the controls belong to the new one.
            if (device != m_device) return;
            // Must be set before setBusy(false) below, which enables the controls according to it.
            m_ready = s.opened;
            if (!s.opened) {
                showStatus(s.error, true);
            } else {
                m_mode->addItems(s.modes);
                m_mode->setCurrentText(s.mode);
                // The number is stored as item data, so scan() reads 300 and does not have to
                // parse "300 dpi".
                for (int dpi : s.resolutions) m_resolution->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
                const int at = m_resolution->findData(s.resolution);
                // If the current resolution is not among those offered, findData() gives -1 and
                // the first entry stays chosen.
                if (at >= 0) m_resolution->setCurrentIndex(at);
                showStatus(QString(), false);
            }
            setBusy(false);
            // Sent after a failed opening too, so a listener has to look at the state and not take
            // it as success.
            emit scannerReady();
        });
}

void LVScannerDeviceView::scan()
{
    if (m_busy || !m_ready || !m_device) return;
    const QString folder = m_downloadsDirectory;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        showStatus(QStringLiteral("The folder \"%1\" cannot be made for scanned pictures.").arg(folder), true);
        return;
    }
    // The widgets are read here because the job runs off the main thread, where they must not be
    // touched.
    const QString mode = m_mode->currentText();
    // An empty chooser gives 0, which the job takes as leaving the resolution alone.
    const int dpi = m_resolution->currentData().toInt();
    auto device = m_device;
    m_progress->setValue(0);
    setBusy(true);
    showStatus(QStringLiteral("Scanning..."), false);
    m_worker.run<Scanned>(
        this,
        [this, device, mode, dpi, folder] {
            Scanned out;
            // Settings are sent only when they differ from the device's own. If the mode is
            // refused, the resolution is not tried and nothing is scanned.
            if (!mode.isEmpty() && mode != device->mode()) device->setMode(mode, &out.error);
            if (out.error.isEmpty() && dpi > 0 && dpi != device->resolution()) device->setResolution(dpi, &out.error);
            if (!out.error.isEmpty()) return out;
            // Starts below 0 so that the first report, even of 0 percent, gets through.
            int shown = -1;
            const QImage page = device->scan(&out.error, [this, &shown](double done) {
                // Fractions of 0.452 and 0.457 both give 45, so the second posts nothing; this
                // keeps a scan from flooding the main thread with events.
                const int percent = int(done * 100);
                if (percent == shown) return;
                shown = percent;
                // The view outlives its worker's jobs; a value posted as it goes is dropped.
                QMetaObject::invokeMethod(this, [this, percent] { m_progress->setValue(percent); }, Qt::QueuedConnection);
            });
            // Without a page nothing is written, and the result carries whatever error scan()
            // gave.
            if (page.isNull()) return out;
            // The name is chosen after the scan, just before writing, so that a file created
            // during a long scan is taken into account.
            const QString path = freeFileName(folder, QStringLiteral("Scan"), QStringLiteral(".png"));
            QString why;
            if (writePng(page, path, &why)) out.path = path;
            else out.error = QStringLiteral("The scan cannot be written to \"%1\": %2").arg(path, why);
            return out;
        },
        [this, device](Scanned s) {
            // The result of a replaced scanner is neither shown nor reported, and the busy state
            // is left to the new one.
            if (device != m_device) return;
            setBusy(false);
            if (!s.error.isEmpty()) {
                showStatus(s.error, true);
                auto* box = new QMessageBox(QMessageBox::Warning, QString(), s.error, QMessageBox::Ok, this);
                box->setObjectName("importErrorAlert");
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(Qt::WindowModal);
                // open() does not block, so the failure is reported while the box is still on
                // screen.
                box->open();
                emit didScanToURL(QUrl(), s.error);
                return;
            }
            showStatus(QStringLiteral("Scanned into %1").arg(s.path), false);
            emit didScanToURL(QUrl::fromLocalFile(s.path), QString());
        });
}
