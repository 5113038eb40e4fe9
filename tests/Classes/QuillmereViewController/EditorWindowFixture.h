#pragma once
// Fixtures of the editor window's tests: the window with its picture, a render service the tests
// answer, and everything closed again after each test.
#include "Classes/QuillmereViewController/EditorSession.h"
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Classes/QuillmereViewController/RecordingRenderLink.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "LVDocumentController/LVDocumentController.h"
#include "PostProcess/PostProcessParameter.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {
class SliderEffect : public PostProcess {
public:
    QString get_name() override { return QStringLiteral("Sepia"); }
    PostProcessParameter* param_1() override { return makeParam(m_param_1, "Size", 0, 1, 0.5); }
};

// What every test of the editor window shares: a temporary folder, a render service the test
// answers, and after each test every window, alert and panel closed and the shared managers let go.
template <class Link = RecordingRenderLink>
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QuillmereRenderLink::setShared(&render);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
            if (auto* panel = qobject_cast<QFileDialog*>(w)) panel->reject();
        }
        dc().closeAllDocuments();
        dc().clearRecentDocuments();
        dc().setNoNeedSaveDocument(false);
        TestSupport::drainEvents();
        QuillmereRenderLink::setShared(nullptr);
        PostProcessesManager* manager = PostProcessesManager::sharedPostProcessesManager();
        manager->setUndoManager(nullptr);
        manager->setMask(nullptr);
        manager->setRecentMask(nullptr);
    }
    static LVDocumentController& dc() { return LVDocumentController::sharedDocumentController(); }
    static QuillmereViewController* editor() { return LVDocumentController::currentDocumentController(); }
    // The window of `path`, opened as the user opens a file, or nothing when it cannot be opened.
    QuillmereViewController* open(const QString& path)
    {
        if (!dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true)) return nullptr;
        QuillmereViewController* c = editor();
        EditorSession::waitForOpen(c);
        return c;
    }
    // Opens a small picture of one colour in `e`, with an empty undo history.
    void openSolid(int w, int h, Qt::GlobalColor colour)
    {
        e = open(PictureFixtures::writePicture(dir, "start.png", w, h, colour));
        ASSERT_NE(e, nullptr);
        e->undoManager()->removeAllActions();
    }

    QTemporaryDir dir;
    Link render;
    QuillmereViewController* e = nullptr;
};

class EditorWindowTest : public EditorFixture<> {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        picture = PictureFixtures::writePicture(dir, "start.png", 40, 30, Qt::blue);
    }
    void openPicture()
    {
        ASSERT_NE(open(picture), nullptr);
        e = editor();
        e->showWindow();
        TestSupport::drainEvents();
    }

    QString picture;
    SliderEffect effect;
};
} // namespace
