#include "MyDocument/MyDocument.h"
#include "Foundation/UndoManager.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/ImageConversion.h"
#include <QPainter>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>

MyDocument::MyDocument()
    : m_undoManager(std::make_unique<UndoManager>())
{
}

MyDocument::~MyDocument()
{
    m_undoManager->setChangeHandler(nullptr);
    if (_quillmereViewController) _quillmereViewController->setUndoManager(nullptr);
    _quillmereViewController.reset();
    // The shared services must not keep an undo manager that goes with this document.
    QuillmereEngineLink::shared()->setUndoManager(nullptr);
}

QuillmereViewController* MyDocument::quillmereViewController()
{
    if (!_quillmereViewController) {
        _quillmereViewController = std::make_unique<QuillmereViewController>(this);
        _quillmereViewController->setUndoManager(m_undoManager.get());
        QuillmereEngineLink::shared()->setUndoManager(m_undoManager.get());
        QuillmereViewController* c = _quillmereViewController.get();
        m_undoManager->setChangeHandler([c] { c->validateUndoRedoButtonsState(); });
        connect(_quillmereViewController.get(), &QuillmereViewController::windowWillClose, this,
                [this] { removeWindowController(_quillmereViewController.get()); });
    }
    return _quillmereViewController.get();
}

void MyDocument::makeWindowControllers()
{
    quillmereViewController();
}

void MyDocument::removeWindowController(QuillmereViewController* controller)
{
    if (!controller || controller != _quillmereViewController.get()) return;
    // The controller may be the sender of the signal that got us here: free it on a later turn.
    QuillmereViewController* c = _quillmereViewController.release();
    m_undoManager->setChangeHandler(nullptr);
    c->setUndoManager(nullptr);
    c->deleteLater();
    emit windowControllerClosed();
}

void MyDocument::showWindows()
{
    quillmereViewController()->showWindow();
}

QByteArray MyDocument::dataOfType(const QString&, DocumentError* error) const
{
    if (error) *error = DocumentError{"NSOSStatusErrorDomain", -4};
    return {};
}

bool MyDocument::readFromData(const QByteArray&, const QString&, DocumentError*) const
{
    return true;
}

void MyDocument::shouldCloseWindowController(QuillmereViewController* controller)
{
    if (controller != _quillmereViewController.get()) return;
    if (controller->shouldCloseDocument()) controller->close();
    else controller->closeDocumentWithSaving();
}

bool MyDocument::validateUserInterfaceItem() const
{
    return _quillmereViewController && _quillmereViewController->image() != nullptr;
}

void MyDocument::printShowingPrintPanel(bool)
{
    if (!validateUserInterfaceItem()) return;
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setFullPage(false);
    QImage picture = ImageConversion::toQImage(_quillmereViewController->image());
    auto* panel = new QPrintPreviewDialog(printer, _quillmereViewController->window());
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QPrintPreviewDialog::paintRequested, panel, [picture](QPrinter* p) {
        QPainter painter(p);
        const QRect page = painter.viewport();
        QSize s = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), s), picture);
    });
    connect(panel, &QObject::destroyed, [printer] { delete printer; });
    panel->open();
}
