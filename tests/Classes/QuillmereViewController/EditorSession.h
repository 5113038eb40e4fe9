#pragma once
// What window tests of the editor share: opening a picture as the document controller does,
// finding and answering an alert of the window, and closing everything afterwards.
#include "LVDocumentController/LVDocumentController.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QMessageBox>

namespace EditorSession {
inline LVDocumentController& dc()
{
    return LVDocumentController::sharedDocumentController();
}

// Pictures are read on a worker: waits until the read of `e` has ended (installed or refused).
inline bool waitForOpen(QuillmereViewController* e, int ms = 60000)
{
    const bool ended = TestSupport::spinUntil([e] { return !e || !e->isOpenPending(); }, ms);
    TestSupport::drainEvents();
    return ended;
}

inline QuillmereViewController* open(const QString& path)
{
    if (!dc().openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true)) return nullptr;
    QuillmereViewController* e = LVDocumentController::currentDocumentController();
    waitForOpen(e);
    return e;
}

inline QMessageBox* visibleBox(QuillmereViewController* e, const char* name)
{
    for (auto* box : e->window()->findChildren<QMessageBox*>(name))
        if (box->isVisible()) return box;
    return nullptr;
}

inline void answer(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == title) b->click();
    TestSupport::drainEvents();
}

// Closes every alert and document and forgets the recent ones and the render stand-in.
inline void closeAll()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    dc().closeAllDocuments();
    dc().clearRecentDocuments();
    dc().setNoNeedSaveDocument(false);
    TestSupport::drainEvents();
    QuillmereRenderLink::setShared(nullptr);
}
}
