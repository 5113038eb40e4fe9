// Cameras and scanners against real back-ends: libgphoto2's directory camera over a folder of
// fixtures and SANE's test scanner.
#include "ImageCapture/CameraDevice.h"
#include "ImageCapture/ScannerDevice.h"
#include "support/FakeDevices.h"
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(CameraDevice, ListsAndCopiesTheFilesOfAFolderCamera)
{
    // Created before detect() so that the fake camera is there to be found, and kept alive while
    // the test uses its folder.
    FakeDevices devices;
    const std::vector<CameraDeviceInfo> found = CameraDevice::detect();
    // Searches by port instead of taking the first entry, since the list may hold other cameras
    // too.
    const auto it = std::find_if(found.begin(), found.end(),
                                 [&](const CameraDeviceInfo& c) { return c.port == "disk:" + devices.cameraFolder(); });
    ASSERT_NE(it, found.end());
    EXPECT_EQ(it->name, "Camera Card");

    CameraDevice camera(*it);
    QString error;
    const auto files = camera.files(&error);
    ASSERT_TRUE(files.has_value()) << qPrintable(error);
    // Stops the test on a wrong count, because the lines below index both entries. The order
    // matters as well: the root folder's file comes before the one in /DCIM.
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[0].folder, "/");
    EXPECT_EQ((*files)[0].name, "IMG_0001.jpg");
    EXPECT_EQ((*files)[1].folder, "/DCIM");
    EXPECT_EQ((*files)[1].name, "IMG_0002.png");
    EXPECT_EQ((*files)[1].size, QFileInfo(devices.cameraFolder() + "/DCIM/IMG_0002.png").size());

    QTemporaryDir out;
    const QString copy = out.filePath("copy.png");
    ASSERT_TRUE(camera.download((*files)[1], copy, &error)) << qPrintable(error);
    QFile a(copy), b(devices.cameraFolder() + "/DCIM/IMG_0002.png");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // The card goes away between listing and copying: a failure with a reason, nothing written.
    ASSERT_TRUE(QDir(devices.cameraFolder()).removeRecursively());
    const QString lost = out.filePath("lost.jpg");
    // Cleared so that the file name found below can only come from the failed download.
    error.clear();
    EXPECT_FALSE(camera.download((*files)[0], lost, &error));
    EXPECT_TRUE(error.contains("IMG_0001.jpg")) << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(lost));
    error.clear();
    CameraDevice reopened(*it);
    const auto again = reopened.files(&error);
    // Once the folder is gone, either a failed listing or an empty one is accepted.
    EXPECT_TRUE(!again || again->empty());
}

TEST(ScannerDevice, ScansAPageInTheChosenModeAndResolution)
{
    FakeDevices devices;
    QString error;
    const std::vector<ScannerDeviceInfo> found = ScannerDevice::detect(&error);
    ASSERT_EQ(found.size(), 2u) << qPrintable(error);
    EXPECT_EQ(found[0].name, "test:0");

    ScannerDevice scanner(found[0]);
    ASSERT_TRUE(scanner.open(&error)) << qPrintable(error);
    EXPECT_TRUE(scanner.modes().contains("Color"));
    // Mode and resolution are read before anything is set, so Gray and 50 are the scanner's
    // starting values.
    EXPECT_EQ(scanner.mode(), "Gray");
    const std::vector<int> dpis = scanner.resolutions();
    ASSERT_FALSE(dpis.empty());
    EXPECT_EQ(scanner.resolution(), 50);
    EXPECT_FALSE(scanner.setMode("Infrared", &error));

    // 20 × 30 mm at 100 dpi.
    ASSERT_TRUE(scanner.setMode("Color", &error)) << qPrintable(error);
    ASSERT_TRUE(scanner.setResolution(100, &error)) << qPrintable(error);
    double last = 0;
    // The callback overwrites last on each call, so the later check sees only the final progress
    // value, which must be exactly 1.
    const QImage colour = scanner.scan(&error, [&last](double p) { last = p; });
    ASSERT_FALSE(colour.isNull()) << qPrintable(error);
    EXPECT_EQ(colour.format(), QImage::Format_RGB888);
    // 20 mm / 25.4 × 100 is 78.7 pixels and 30 mm gives 118.1; one pixel of slack allows for the
    // device's rounding.
    EXPECT_NEAR(colour.width(), 79, 1);
    EXPECT_NEAR(colour.height(), 118, 1);
    EXPECT_DOUBLE_EQ(last, 1.0);
    // 100 dots per inch divided by 0.0254 m is 3937 dots per metre.
    EXPECT_NEAR(colour.dotsPerMeterX(), 3937, 1);
    // The colour pattern is not one grey.
    bool coloured = false;
    // Walks the middle row and stops at the first pixel whose channels differ; a grey picture
    // stored as RGB would have none.
    for (int x = 0; x < colour.width() && !coloured; ++x) {
        const QColor c = colour.pixelColor(x, colour.height() / 2);
        coloured = c.red() != c.green() || c.green() != c.blue();
    }
    EXPECT_TRUE(coloured);

    // The second scan reuses the open scanner, so a finished scan must leave it ready for a new
    // mode and another page.
    ASSERT_TRUE(scanner.setMode("Gray", &error));
    const QImage grey = scanner.scan(&error);
    ASSERT_FALSE(grey.isNull()) << qPrintable(error);
    EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
}

TEST(ScannerDevice, AScannerErrorGivesNoPictureAndSaysWhy)
{
    // With this status the scanner is still detected and opens normally; the error shows up only
    // in scan().
    FakeDevices devices("SANE_STATUS_IO_ERROR");
    QString error;
    const std::vector<ScannerDeviceInfo> found = ScannerDevice::detect(&error);
    ASSERT_FALSE(found.empty()) << qPrintable(error);
    ScannerDevice scanner(found[0]);
    ASSERT_TRUE(scanner.open(&error)) << qPrintable(error);
    const QImage page = scanner.scan(&error);
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(error.contains("Error during device I/O")) << qPrintable(error);

    // Built by hand with a name that detection did not supply. Constructing the object reports
    // nothing; the failure and its reason come from open().
    ScannerDevice missing({"test:9", "", "", ""});
    error.clear();
    EXPECT_FALSE(missing.open(&error));
    EXPECT_FALSE(error.isEmpty());
}
