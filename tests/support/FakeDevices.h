#pragma once
// Real camera and scanner back-ends for tests: libgphoto2's directory camera over a folder of
// pictures, and SANE's test back-end enabled alone through a private SANE_CONFIG_DIR.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

class FakeDevices {
public:
    // `scannerStatus` is the status every read of the test scanner ends with ("Default": none).
    explicit FakeDevices(const QString& scannerStatus = QStringLiteral("Default"))
    {
        m_savedCameras = qgetenv("LUMIVANE_CAMERA_FOLDERS");
        QDir().mkpath(cameraFolder() + "/DCIM");
        picture("IMG_0001.jpg", Qt::red);
        picture("DCIM/IMG_0002.png", Qt::blue);
        write(saneFolder() + "/dll.conf", "test\n");
        write(saneFolder() + "/test.conf",
              "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Color pattern\"\n"
              "read-status-code \"" + scannerStatus + "\"\nbr_x 20.0\nbr_y 30.0\n");
        // No trailing ':' — the system's configuration (and its real back-ends) stays out.
        qputenv("SANE_CONFIG_DIR", saneFolder().toUtf8());
        qputenv("LUMIVANE_CAMERA_FOLDERS", cameraFolder().toUtf8());
    }
    ~FakeDevices() { restore("LUMIVANE_CAMERA_FOLDERS", m_savedCameras); }
    FakeDevices(const FakeDevices&) = delete;
    FakeDevices& operator=(const FakeDevices&) = delete;

    QString cameraFolder() const { return m_dir.filePath("Camera Card"); }
    // SANE reads SANE_CONFIG_DIR once per process, so every instance shares one folder and
    // rewrites its files; each start of SANE reads them again.
    static QString saneFolder()
    {
        static QTemporaryDir* folder = new QTemporaryDir;
        return folder->path();
    }
    QString downloads() const { return m_dir.filePath("Documents"); }
    QString picture(const QString& relative, QColor colour) const
    {
        QImage img(6, 4, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = cameraFolder() + '/' + relative;
        img.save(path);
        return path;
    }

private:
    static void write(const QString& path, const QString& text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
    }
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    QTemporaryDir m_dir;
    QByteArray m_savedCameras;
};
