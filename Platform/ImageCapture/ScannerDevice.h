#pragma once
// Scanners through SANE: the scanners attached now, a scanner's mode and resolution, and
// scanning one page into a picture. Calls block, so the import window makes them on a worker
// thread; cancel() may come from any thread.
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct ScannerDeviceInfo {
    QString name;    // SANE's device name ("test:0", "epson2:libusb:001:005")
    QString vendor;
    QString model;
    QString type;    // "flatbed scanner", ...
    QString displayName() const { return (vendor.isEmpty() || vendor == "Noname" ? model : vendor + ' ' + model).trimmed(); }
};

class ScannerDevice {
public:
    // The scanners SANE finds (its configuration decides which back-ends look). Empty, with the
    // reason in `error`, when SANE cannot start.
    static std::vector<ScannerDeviceInfo> detect(QString* error = nullptr);

    explicit ScannerDevice(const ScannerDeviceInfo& info);
    ~ScannerDevice();
    ScannerDevice(const ScannerDevice&) = delete;
    ScannerDevice& operator=(const ScannerDevice&) = delete;

    const ScannerDeviceInfo& info() const { return m_info; }
    bool open(QString* error = nullptr);
    bool isOpen() const;
    void close();

    // The scanner's colour modes ("Color", "Gray", "Lineart", ...) and the one set now; empty when
    // it has no mode setting.
    QStringList modes() const;
    QString mode() const;
    bool setMode(const QString& mode, QString* error = nullptr);
    // Resolutions in dots per inch the user can choose, and the one set now (0 when unknown).
    std::vector<int> resolutions() const;
    int resolution() const;
    bool setResolution(int dpi, QString* error = nullptr);

    // Scans one page. `progress` (0 to 1) is called from the scanning thread when the scanner
    // says how much is coming. A null picture, with the reason, when the scanner reports an
    // error, the page is too large or the scan was cancelled.
    QImage scan(QString* error = nullptr, const std::function<void(double)>& progress = {});
    void cancel() { m_cancelled = true; }

private:
    struct Private;
    int optionIndex(const char* name) const;
    ScannerDeviceInfo m_info;
    std::unique_ptr<Private> d;
    std::atomic<bool> m_cancelled{false};
};
