#pragma once
// Cameras through libgphoto2: the cameras attached now, the files on one, and copying a file off
// it. Calls block, so the import window makes them on a worker thread; cancel() may come from
// any thread.
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

struct CameraDeviceInfo {
    QString model;  // libgphoto2's model name ("Directory Browse", "Canon EOS 600D", ...)
    QString port;   // its port ("usb:001,004", "disk:/media/card")
    QString name;   // what the user sees
};

struct CameraFileItem {
    QString folder;  // on the camera, "/" first
    QString name;
    qint64 size = -1;  // bytes, −1 when the camera does not say
};

class CameraDevice {
public:
    // Cameras found on the ports (USB, memory cards with a DCIM folder) and the folders named in
    // $LUMIVANE_CAMERA_FOLDERS (':'-separated), each browsed as a camera by libgphoto2's directory
    // driver. Empty, with the reason in `error`, when libgphoto2 cannot look.
    static std::vector<CameraDeviceInfo> detect(QString* error = nullptr);
    // A folder seen through libgphoto2's directory driver.
    static CameraDeviceInfo folderCamera(const QString& folder);

    explicit CameraDevice(const CameraDeviceInfo& info);
    ~CameraDevice();
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    const CameraDeviceInfo& info() const { return m_info; }
    bool open(QString* error = nullptr);
    bool isOpen() const;
    // Every file on the camera, folder by folder, pictures and all (the camera's driver decides
    // which files it shows). Nothing, with the reason, when the camera cannot be read.
    std::optional<std::vector<CameraFileItem>> files(QString* error = nullptr);
    // Copies `item` into the file `destination`, which is written whole or not at all.
    bool download(const CameraFileItem& item, const QString& destination, QString* error = nullptr);
    void close();
    // Asks a running call to stop as soon as the driver allows; the call then fails.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    struct Private;
    CameraDeviceInfo m_info;
    std::unique_ptr<Private> d;
    std::atomic<bool> m_cancelled{false};
};
