#pragma once
// The Import window's scanner view: the chosen scanner's mode and resolution, and Scan, which
// scans one page on a worker thread into a PNG file in the downloads folder and reports it with
// didScanToURL.
#include "ImageCapture/ScannerDevice.h"
#include "ImportWindowController/DeviceWorker.h"
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

class LVScannerDeviceView : public QWidget {
    Q_OBJECT
public:
    explicit LVScannerDeviceView(QWidget* parent = nullptr);
    ~LVScannerDeviceView() override;

    void setScanner(const std::optional<ScannerDeviceInfo>& scanner);
    std::optional<ScannerDeviceInfo> scanner() const { return m_info; }
    QString downloadsDirectory() const { return m_downloadsDirectory; }
    void setDownloadsDirectory(const QString& folder) { m_downloadsDirectory = folder; }

    void scan();
    void cancel();
    bool isBusy() const { return m_busy; }

    QComboBox* modeChooser() const { return m_mode; }
    QComboBox* resolutionChooser() const { return m_resolution; }
    QPushButton* scanButton() const { return m_scan; }
    QLabel* statusLabel() const { return m_status; }

    // Looking for scanners runs here too, so that SANE is only ever called from one thread.
    DeviceWorker& worker() { return m_worker; }

signals:
    void didScanToURL(const QUrl& url, const QString& error);
    // The scanner is open and its settings shown (or it could not be opened).
    void scannerReady();

private:
    void setBusy(bool busy);
    void showStatus(const QString& text, bool isError);

    std::optional<ScannerDeviceInfo> m_info;
    std::shared_ptr<ScannerDevice> m_device;
    bool m_ready = false;
    bool m_busy = false;
    QString m_downloadsDirectory;
    QComboBox* m_mode = nullptr;
    QComboBox* m_resolution = nullptr;
    QPushButton* m_scan = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    DeviceWorker m_worker{QStringLiteral("scanner")};
};
