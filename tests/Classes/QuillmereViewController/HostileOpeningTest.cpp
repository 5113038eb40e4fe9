// Pictures that take long or would take too much memory to read: the window keeps answering and
// says what went wrong.
#include "Classes/QuillmereViewController/EditorSession.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Foundation/WorkerThread.h"
#include "LVDocumentController/LVDocumentController.h"
#include "QuillmereViewController/PictureBrowser.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/HostileFiles.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <ctime>
#include <future>

namespace {
class HostileOpeningTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
        dc().closeAllDocuments();
        dc().clearRecentDocuments();
        TestSupport::drainEvents();
    }
    static LVDocumentController& dc() { return LVDocumentController::sharedDocumentController(); }
    QuillmereViewController* open(const QString& path)
    {
        return EditorSession::open(path);
    }
    static QMessageBox* alert(QuillmereViewController* e)
    {
        for (auto* box : e->window()->findChildren<QMessageBox*>("dropdownAlert"))
            if (box->isVisible()) return box;
        return nullptr;
    }
    QTemporaryDir dir;
};

// The longest time the main thread spent working without turning its event loop, as a window
// manager's ping would find it: a timer that should fire every few milliseconds notes how much
// work the thread did between two ticks. The thread's own processor time is counted, so that a
// busy shared machine that merely delays the thread does not count as a stall; the wall-clock
// gaps are what the end-to-end check slow-pictures measures on a release build.
class StallMeter {
public:
    StallMeter()
    {
        m_last = cpuMs();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    // Counts the work since the last tick too, so that a stall still going on is seen.
    double longest()
    {
        tick();
        return m_longest;
    }

private:
    static double cpuMs()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    void tick()
    {
        const double now = cpuMs();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    double m_last = 0, m_longest = 0;
};

QString slowJpeg2000()
{
    return QStringLiteral(LUMIVANE_SOURCE_DIR "/tests/Classes/QuillmereViewController/fixtures/flat-2000x2000.jp2");
}
}

TEST_F(HostileOpeningTest, TheWindowKeepsAnsweringWhileSlowPicturesAreRead)
{
    struct Case {
        const char* name;
        QString path;
        int width; // of the picture, when it opens
    };
    // Each takes seconds to read, though small: thousands of scans over a 256 × 256 picture, a
    // 2000 × 2000 code stream of a few hundred bytes, and an 8 × 8 picture with a 4 MB EXIF block.
    const std::vector<Case> cases = {
        {"progressive JPEG", PictureFixtures::writeBytes(dir, "scans.jpg", PictureFixtures::jpegWithRepeatedScans(256, 256, 3000)), 256},
        {"JPEG 2000", slowJpeg2000(), 2000},
        {"large EXIF", PictureFixtures::writeBytes(dir, "exif.png", PictureFixtures::pngWithLargeExif(4 << 20)), 8},
    };
    QuillmereViewController* e = open(PictureFixtures::writePicture(dir, "small.png", 8, 6, Qt::red));
    ASSERT_NE(e, nullptr);
    e->showWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallMeter meter;
        dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(c.path), true);
        ASSERT_TRUE(TestSupport::spinUntil([e] { return !e->isOpenPending(); }, 120000));
        EXPECT_LT(meter.longest(), 250);
        // The picture, or a clear word why not.
        if (QMessageBox* box = alert(e)) {
            EXPECT_EQ(box->text(), "Cannot open this image");
            box->close();
        } else {
            ASSERT_NE(e->image(), nullptr);
            EXPECT_EQ(e->image()->pixelWidth(), c.width);
            EXPECT_EQ(e->window()->windowFilePath(), c.path);
        }
        TestSupport::drainEvents();
    }
}

TEST_F(HostileOpeningTest, ThumbnailsOfSlowPicturesAreReadWithoutStalling)
{
    const QString scans = PictureFixtures::writeBytes(dir, "scans.jpg", PictureFixtures::jpegWithRepeatedScans(256, 256, 3000));
    // The start screen shows the most recent picture.
    dc().noteNewRecentDocumentURL(QUrl::fromLocalFile(scans));
    {
        // Measured from when the window is up (building it is not the read): the thumbnail is read
        // for seconds after that.
        dc().openUntitledDocumentAndDisplay(true);
        StallMeter meter;
        QuillmereViewController* e = LVDocumentController::currentDocumentController();
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(TestSupport::spinUntil([e] { return e->isSplashShown(); }, 5000));
        ASSERT_TRUE(TestSupport::spinUntil([] { return WorkerThread::waitForAll(std::chrono::milliseconds(0)); }, 60000));
        TestSupport::drainEvents();
        EXPECT_LT(meter.longest(), 250);
    }
    // The picture browser shows every picture of its folder.
    StallMeter meter;
    PictureBrowser browser(LVDocumentController::currentDocumentController(), dir.path());
    browser.show();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return browser.thumbnailsLoaded(); }, 60000));
    EXPECT_LT(meter.longest(), 250);
}

TEST_F(HostileOpeningTest, AReadThatTakesLongerThanAMomentShowsTheWaitDialog)
{
    const QString small = PictureFixtures::writePicture(dir, "small.png", 8, 6, Qt::red);
    const QString slow = PictureFixtures::writePicture(dir, "slow.png", 40, 30, Qt::blue);
    QuillmereViewController* e = open(small);
    ASSERT_NE(e, nullptr);
    const ImagePtr before = e->image();
    // The read is held until the test lets it go, however fast the machine reads.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    e->setImageFileReader([released](const QString& path, const ImageFileReadOptions& options) {
        released.wait_for(std::chrono::minutes(2));
        return readImageFileContents(path, options);
    });
    dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(slow), true);
    // Nothing shows for a blink; then the window is locked under the wait dialog and names the file.
    ASSERT_TRUE(e->isOpenPending());
    EXPECT_EQ(e->currentDialog(), nullptr);
    const bool shown = TestSupport::spinUntil([e] { return e->currentDialog() != nullptr; }, 10000);
    release->set_value();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(e->isDisabledInteraction());
    EXPECT_EQ(e->window()->windowFilePath(), slow);
    EXPECT_EQ(e->image(), before);
    for (QLabel* text : e->currentDialog()->view()->findChildren<QLabel*>("waitText")) EXPECT_TRUE(text->text().isEmpty());
    ASSERT_TRUE(EditorSession::waitForOpen(e, 120000));
    ASSERT_NE(e->image(), nullptr);
    EXPECT_EQ(e->image()->pixelWidth(), 40);
    EXPECT_EQ(e->currentDialog(), nullptr);
    EXPECT_FALSE(e->isDisabledInteraction());
}

TEST_F(HostileOpeningTest, AFileClaimingGigabytesIsRefusedWithAClearMessage)
{
    const QString red = PictureFixtures::writePicture(dir, "red.png", 8, 6, Qt::red);
    QuillmereViewController* e = open(red);
    ASSERT_NE(e, nullptr);
    const ImagePtr kept = e->image();
    for (const QString& bomb : {PictureFixtures::writeBytes(dir, "tiles.tif", HostileFiles::tiffWithTallTiles()),
                                PictureFixtures::writeBytes(dir, "huge.png", HostileFiles::pngHeaderOnly(20000, 20000))}) {
        SCOPED_TRACE(bomb.toStdString());
        dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(bomb), true);
        TestSupport::spinUntil([e] { return !e->isOpenPending(); }, 60000);
        QMessageBox* box = alert(e);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Cannot open this image");
        EXPECT_TRUE(box->informativeText().contains("memory")) << box->informativeText().toStdString();
        EXPECT_EQ(e->image(), kept);
        EXPECT_EQ(e->window()->windowFilePath(), red);
        box->close();
        TestSupport::drainEvents();
    }
}
