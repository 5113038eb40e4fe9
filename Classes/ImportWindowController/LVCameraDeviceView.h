#pragma once
// The Import window's camera view: the files on one camera, and copying all or the chosen ones
// into the downloads folder. The camera is read on a worker thread; each copied file is reported
// with didDownloadFile as soon as it is on disk.
#include "ImageCapture/CameraDevice.h"
#include "ImportWindowController/DeviceWorker.h"
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

class LVCameraDeviceView : public QWidget {
    Q_OBJECT
public:
    explicit LVCameraDeviceView(QWidget* parent = nullptr);
    ~LVCameraDeviceView() override;

    // Shows the files of `camera`; nothing clears the view.
    void setCamera(const std::optional<CameraDeviceInfo>& camera);
    std::optional<CameraDeviceInfo> camera() const { return m_info; }
    QString downloadsDirectory() const { return m_downloadsDirectory; }
    void setDownloadsDirectory(const QString& folder) { m_downloadsDirectory = folder; }
    void setDownloadAllButtonTitle(const QString& title);
    void setDownloadSelectedButtonTitle(const QString& title);

    void downloadAllItems();
    void downloadSelectedItems();
    // Stops what the camera is doing; a copy under way fails and is reported.
    void cancel();
    bool isBusy() const { return m_busy > 0; }

    QListWidget* fileList() const { return m_files; }
    QLabel* statusLabel() const { return m_status; }
    const std::vector<CameraFileItem>& items() const { return m_items; }
    // Looking for cameras runs here too, so that libgphoto2 is only ever called from one thread.
    DeviceWorker& worker() { return m_worker; }

signals:
    // A file has been copied to `location`, or could not be (`error` says why, `location` is empty).
    void didDownloadFile(const QString& name, const QUrl& location, const QString& error);
    // The camera's files are listed (or could not be).
    void filesListed();

private:
    void download(const std::vector<CameraFileItem>& items);
    void setBusy(bool busy);
    void updateButtons();
    void showStatus(const QString& text, bool isError);

    std::optional<CameraDeviceInfo> m_info;
    std::shared_ptr<CameraDevice> m_device;
    std::vector<CameraFileItem> m_items;
    QString m_downloadsDirectory;
    QListWidget* m_files = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_downloadAll = nullptr;
    QPushButton* m_downloadSelected = nullptr;
    int m_busy = 0;
    DeviceWorker m_worker{QStringLiteral("camera")};
};
