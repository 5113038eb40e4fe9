#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "LVDocumentController/LVDocumentController.h"
#include "PostProcess/PostProcess.h"
#include "Additional/CustomDialog/LVDialogButton.h"
#include "FilterToolbarViewController/FilterToolbarViewController.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/ImageConversion.h"
#include "support/TestSupport.h"
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QApplication>
#include <gtest/gtest.h>

namespace {
// The window with a picture open, its browser on the Effects tab showing everything.
class EffectStripTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QuillmereViewController* e = nullptr;
    SelectPostProcessViewController* b = nullptr;

    void SetUp() override
    {
        UserDefaults::standard().removeObjectForKey(kCategoriesPopoverSelectedCellKey);
        const QString path = PictureFixtures::writePicture(dir, "start.png", 64, 48, QColor(220, 60, 30));
        ASSERT_NE(dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true), nullptr);
        e = LVDocumentController::currentDocumentController();
        ASSERT_NE(e, nullptr);
        TestSupport::drainEvents();
        b = e->selectPostProcessViewController();
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        dc().closeAllDocuments();
        dc().clearRecentDocuments();
        TestSupport::drainEvents();
    }
    static LVDocumentController& dc() { return LVDocumentController::sharedDocumentController(); }

    int64_t indexOf(const QString& name)
    {
        for (int64_t i = 0; i < b->numberOfColumns(); ++i)
            if (b->cellAtIndex(i)->postProcess()->get_name() == name) return i;
        return -1;
    }
    // A real click on a column of the strip, scrolled into view first.
    void clickColumn(int64_t index)
    {
        QDTableView* strip = b->postProcessesTableView();
        strip->setClipOriginX(int(index * 194), false);
        const QPoint p(4 + int(index) * 194 + 97, 60);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), strip->mapToGlobal(QPointF(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &press);
        TestSupport::drainEvents();
    }
};

bool isGrey(const ImagePtr& image)
{
    const QImage q = ImageConversion::toQImage(image);
    for (int y = 0; y < q.height(); y += 3)
        for (int x = 0; x < q.width(); x += 3) {
            const QRgb c = q.pixel(x, y);
            if (std::abs(qRed(c) - qGreen(c)) > 2 || std::abs(qGreen(c) - qBlue(c)) > 2) return false;
        }
    return true;
}
}

TEST_F(EffectStripTest, AClickPreviewsThroughTheRenderServiceAndFillsThePanel)
{
    const int64_t grey = indexOf("Grayscale");
    ASSERT_GE(grey, 0);
    clickColumn(grey);
    EXPECT_EQ(e->tool(), 4);
    ASSERT_NE(b->selectedCell(), nullptr);
    EXPECT_EQ(b->selectedCell()->postProcess()->get_name(), "Grayscale");
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->imageView()->previewImage() != nullptr; }));
    EXPECT_TRUE(isGrey(e->imageView()->previewImage()));
    auto* panel = e->filterToolbarController();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "Grayscale");

    // Apply from the panel: the picture turns grey, the selection clears and the strip is back.
    const ImagePtr before = e->image();
    panel->applyButton()->click();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return e->image() != before && !e->progressViewController(); }));
    EXPECT_TRUE(isGrey(e->image()));
    EXPECT_EQ(e->tool(), 0);
    EXPECT_EQ(b->selectedCell(), nullptr);
}

TEST_F(EffectStripTest, ArrowKeysStepInTheEffectPanelAndCancelClearsTheChoice)
{
    ASSERT_GE(b->numberOfColumns(), 2);
    clickColumn(0);
    ASSERT_EQ(e->tool(), 4);
    PostProcess* first = e->selectedPostProcess();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(e->window(), &right);
    TestSupport::drainEvents();
    EXPECT_NE(e->selectedPostProcess(), first);
    EXPECT_EQ(b->currentEffectIndex(), 1);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(e->window(), &left);
    TestSupport::drainEvents();
    EXPECT_EQ(e->selectedPostProcess(), first);

    auto* panel = e->filterToolbarController();
    ASSERT_NE(panel, nullptr);
    panel->cancelButton()->click();
    TestSupport::drainEvents();
    EXPECT_EQ(e->tool(), 0);
    EXPECT_EQ(b->selectedCell(), nullptr);
    EXPECT_TRUE(b->selectedItemsNames().value("Effects").toString().isEmpty());
}

TEST_F(EffectStripTest, ANewPictureClearsTheThumbnailsAndReachesTheCells)
{
    PostProcessesManager* service = PostProcessesManager::sharedPostProcessesManager();
    QDTableViewCell* cell = b->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    PostProcess* effect = cell->postProcess();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return effect->previewImage() != nullptr; }))
        << "the strip asks for the thumbnails of the columns it shows";
    EXPECT_EQ(cell->previewImageView()->image(), effect->previewImage());

    const QString second = PictureFixtures::writePicture(dir, "second.png", 30, 40, QColor(20, 90, 200));
    e->openImageURL(QUrl::fromLocalFile(second));
    TestSupport::spinUntil([&] { return e->image() && e->image()->pixelWidth() == 30; }, 5000);
    ASSERT_EQ(e->image()->pixelWidth(), 30);
    EXPECT_EQ(cell->originalImageView()->image(), e->image());
    // The old thumbnail stays dimmed until the new picture's arrives.
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        return effect->previewImage() && effect->previewImage()->pixelWidth() < effect->previewImage()->pixelHeight();
    })) << "the thumbnail is rendered again from the new picture";
    EXPECT_EQ(service->originalImage(), e->image());
}

TEST_F(EffectStripTest, EachTabKeepsItsOwnCollapsedPanelState)
{
    b->framesTabButtonClick();
    NotificationCenter::defaultCenter().postNotification("effectsSidebarStateWasChanged", nullptr, QVariant(true));
    EXPECT_TRUE(e->effectsSideBarState(1));
    EXPECT_FALSE(e->effectsSideBarState(0));
    b->effectsTabButtonClick();
    NotificationCenter::defaultCenter().postNotification("effectsSidebarStateWasChanged", nullptr, QVariant(false));
    EXPECT_TRUE(e->effectsSideBarState(1));
    EXPECT_FALSE(e->effectsSideBarState(0));
}
