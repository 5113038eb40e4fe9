/*
 * Ties an undo manager to an editor controller made on demand, and prints the editor's picture on
 * one page. The first call to quillmereViewController builds and connects the controller; its
 * windowWillClose signal leads to removeWindowController, which cuts the links and announces the
 * close. Printing runs from the panel's accepted signal to printImage, which sets the margins and
 * places the picture with the two geometry helpers.
 */
#include "MyDocument/MyDocument.h"
#include "Foundation/UndoManager.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/ImageConversion.h"
#include <QPainter>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

MyDocument::MyDocument()
    : m_undoManager(std::make_unique<UndoManager>())
{
}

MyDocument::~MyDocument()
{
    // The change handler holds a raw controller pointer, so it is cleared before the controller is
    // freed.
    m_undoManager->setChangeHandler(nullptr);
    if (_quillmereViewController) _quillmereViewController->setUndoManager(nullptr);
    _quillmereViewController.reset();
    // The shared services must not keep an undo manager that goes with this document.
    QuillmereEngineLink::shared()->setUndoManager(nullptr);
}

QuillmereViewController* MyDocument::quillmereViewController()
{
    // After removeWindowController this builds a fresh editor, so code that only wants to look
    // must test hasWindowController or the member itself.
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
    // A repeated close, or one from a controller no longer owned, stops here, so each controller
    // is announced once.
    if (!controller || controller != _quillmereViewController.get()) return;
    // The controller may be the sender of the signal that got us here: free it on a later turn.
    QuillmereViewController* c = _quillmereViewController.release();
    // The controller lives on until the event loop deletes it; with both links cut, neither side
    // can reach the other in that time.
    m_undoManager->setChangeHandler(nullptr);
    c->setUndoManager(nullptr);
    c->deleteLater();
    // Ownership was released above, so listeners already see hasWindowController as false.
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

// Both arguments share one unit. Paper of 595 × 842 with an imageable area of 559 × 806 at (18,
// 18) gives 18 on every side, as 595 − 559 − 18 = 18 and 842 − 806 − 18 = 18.
QMarginsF MyDocument::imageableMargins(const QSizeF& paper, const QRectF& imageable)
{
    // Left and right come from the widths, top and bottom from the heights.
    return QMarginsF(imageable.x(), imageable.y(), paper.width() - imageable.width() - imageable.x(),
                     paper.height() - imageable.height() - imageable.y());
}

QRectF MyDocument::fittedPictureRect(const QSizeF& picture, const QRectF& area)
{
    if (picture.isEmpty() || area.isEmpty()) return {};
    // Scaled down to fit, never up, and centred.
    QSizeF s = picture;
    // In a 500 × 700 area a 1000 × 700 picture becomes 500 × 350 and starts 175 down; a 200 × 100
    // one keeps its size and starts at (150, 300).
    if (s.width() > area.width() || s.height() > area.height()) s = s.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(),
                  s.height());
}

bool MyDocument::printImage(const ImagePtr& image, QPrinter* printer)
{
    QImage picture = ImageConversion::toQImage(image);
    if (picture.isNull() || !printer) return false;
    // The page is laid out over the printer's imageable area.
    QPageLayout layout = printer->pageLayout();
    // The minimum margins and setMargins use the layout's current unit, which must match the paper
    // rectangle in points.
    layout.setUnits(QPageLayout::Point);
    const QRectF paper = layout.fullRectPoints();
    const QRectF imageable = paper.marginsRemoved(layout.minimumMargins());
    layout.setMode(QPageLayout::StandardMode);
    layout.setMargins(imageableMargins(paper.size(), imageable));
    printer->setPageLayout(layout);
    printer->setFullPage(false);
    QPainter painter;
    if (!painter.begin(printer)) return false;
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    // The picture's size in points, in printer pixels.
    const double pointsToPixels = printer->resolution() / 72.0;
    // A point is 1/72 inch, so at 300 dpi a width of 720 points becomes 3000 pixels.
    const QSizeF pictureSize = image->size() * pointsToPixels;
    // With full-page mode off the painter's origin is the corner of the printable area, so the
    // rectangle starts at (0, 0) and not at page's own offset.
    const QRectF target = fittedPictureRect(pictureSize, QRectF(QPointF(0, 0), page.size()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    return painter.end();
}

void MyDocument::printShowingPrintPanel(bool)
{
    if (!validateUserInterfaceItem()) return;
    // The dialog gets a raw pointer; the copy held by the accepted handler keeps the printer alive
    // until the panel is deleted.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    ImagePtr image = _quillmereViewController->image();
    auto* panel = new QPrintDialog(printer.get(), _quillmereViewController->window());
    panel->setObjectName("printPanel");
    panel->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The panel opens without blocking, so the editor may be gone when it is accepted. Only the
    // alert needs the editor; the picture was taken beforehand.
    QPointer<QuillmereViewController> editor = _quillmereViewController.get();
    connect(panel, &QDialog::accepted, panel, [printer, image, editor] {
        if (!printImage(image, printer.get()) && editor) editor->displayDropdownAlertViewWithMessage("Cannot print this picture");
    });
    panel->open();
}
