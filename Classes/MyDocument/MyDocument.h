#pragma once
// The document: it holds no picture data of its own and exists to own the one editor window
// controller and the undo manager every editing part shares.
#include "Graphics/Image.h"
#include <QByteArray>
#include <QMarginsF>
#include <QRectF>
#include <QObject>
#include <QString>
#include <memory>

class QuillmereViewController;
class UndoManager;
class QPrinter;

struct DocumentError {
    QString domain;
    int code = 0;
};

class MyDocument : public QObject {
    Q_OBJECT
public:
    MyDocument();
    ~MyDocument() override;

    // Created on first use, with the document's undo manager handed to it.
    QuillmereViewController* quillmereViewController();
    bool hasWindowController() const { return bool(_quillmereViewController); }
    void makeWindowControllers();
    void removeWindowController(QuillmereViewController* controller);
    void showWindows();
    UndoManager* undoManager() const { return m_undoManager.get(); }

    // The document never writes data itself: saving goes through the editor.
    QByteArray dataOfType(const QString& type, DocumentError* error) const;
    bool readFromData(const QByteArray& data, const QString& type, DocumentError* error) const;
    // Closes the window when the editor agrees.
    void shouldCloseWindowController(QuillmereViewController* controller);
    // Menu items of the document (printing among them) need a picture.
    bool validateUserInterfaceItem() const;
    // Shows the print panel (the panel is always shown) and prints the current picture.
    void printShowingPrintPanel(bool showPanel);
    // Prints `image` on one page, scaled down to the imageable area when larger and centred.
    static bool printImage(const ImagePtr& image, QPrinter* printer);
    // The page margins that leave exactly the imageable area of the paper.
    static QMarginsF imageableMargins(const QSizeF& paper, const QRectF& imageable);
    static QRectF fittedPictureRect(const QSizeF& picture, const QRectF& area);

signals:
    void windowControllerClosed();

private:
    std::unique_ptr<UndoManager> m_undoManager;
    std::unique_ptr<QuillmereViewController> _quillmereViewController;
};
