#pragma once
// The editor window with one small picture open and a render service the tests answer, for the
// tests of its menus, clipboard and auxiliary windows.
#include "Classes/QuillmereViewController/PictureFixtures.h"
#include "Classes/QuillmereViewController/RecordingRenderLink.h"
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

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QuillmereRenderLink::setShared(&render);
        picture = PictureFixtures::writePicture(dir, "start.png", 40, 30, Qt::blue);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
            if (auto* panel = qobject_cast<QFileDialog*>(w)) panel->reject();
        }
        dc().closeAllDocuments();
        dc().clearRecentDocuments();
        TestSupport::drainEvents();
        QuillmereRenderLink::setShared(nullptr);
        PostProcessesManager::sharedPostProcessesManager()->setUndoManager(nullptr);
        PostProcessesManager::sharedPostProcessesManager()->setMask(nullptr);
    }
    static LVDocumentController& dc() { return LVDocumentController::sharedDocumentController(); }
    static QuillmereViewController* editor() { return LVDocumentController::currentDocumentController(); }
    void openPicture()
    {
        ASSERT_NE(dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(picture), true), nullptr);
        e = editor();
        e->showWindow();
        TestSupport::drainEvents();
    }

    QTemporaryDir dir;
    QString picture;
    RecordingRenderLink render;
    QuillmereViewController* e = nullptr;
    SliderEffect effect;
};
} // namespace
