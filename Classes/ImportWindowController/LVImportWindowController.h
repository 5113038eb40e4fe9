#pragma once
// The Import window: a device browser listing the cameras (libgphoto2) and scanners (SANE)
// attached now, and two tabs, "Camera" and "Scanner", showing the chosen device. Every file a
// camera copies or a scanner scans goes to the downloads folder (the user's Documents folder) and
// is handed to the delegate to open.
#include "Additional/QDWindowControllerDelegate.h"
#include "ImageCapture/CameraDevice.h"
#include "ImageCapture/ScannerDevice.h"
#include <QDialog>
#include <vector>

class LVCameraDeviceView;
class LVScannerDeviceView;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTabWidget;

class LVImportWindowController : public QDialog {
    Q_OBJECT
public:
    explicit LVImportWindowController(QWidget* parent = nullptr);
    ~LVImportWindowController() override;

    QDWindowControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(QDWindowControllerDelegate* delegate) { _delegate = delegate; }

    QTabWidget* tabView() const { return m_tabView; }
    LVCameraDeviceView* cameraView() const { return m_cameraView; }
    LVScannerDeviceView* scannerView() const { return m_scannerView; }
    QListWidget* deviceBrowser() const { return m_deviceBrowser; }

    // Looks for cameras and scanners again; the list fills as each kind answers.
    void refreshDevices();
    bool isLookingForDevices() const { return m_lookups > 0; }
    const std::vector<CameraDeviceInfo>& cameras() const { return m_cameras; }
    const std::vector<ScannerDeviceInfo>& scanners() const { return m_scanners; }
    // Sets the folder both views copy and scan into.
    void setDownloadsDirectory(const QString& folder);

    // The browser's selection: a camera shows the "Camera" tab, a scanner the "Scanner" tab.
    void deviceBrowserViewSelectionDidChange(QListWidgetItem* device);
    void cameraDeviceViewDidDownloadFile(const QUrl& location, const QString& error);
    void scannerDeviceViewDidScanToURL(const QUrl& url, const QString& error);

signals:
    // Both kinds of devices have answered.
    void devicesListed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window as its close button does.
    void reject() override { close(); }

private:
    void awakeFromNib();
    void windowWillClose();
    void fillDeviceBrowser();

    QDWindowControllerDelegate* _delegate = nullptr;
    QTabWidget* m_tabView = nullptr;
    LVCameraDeviceView* m_cameraView = nullptr;
    LVScannerDeviceView* m_scannerView = nullptr;
    QListWidget* m_deviceBrowser = nullptr;
    QLabel* m_browserStatus = nullptr;
    std::vector<CameraDeviceInfo> m_cameras;
    std::vector<ScannerDeviceInfo> m_scanners;
    QStringList m_lookupErrors;
    int m_lookups = 0;
    bool m_closing = false;
};
