// The Import window: made on demand, run modally over the editor, and released when it closes.
// Each picture it delivers opens in the editor behind it.
#include "ImportWindowController/LVImportWindowController.h"
#include "QuillmereViewController/QuillmereViewController.h"

void QuillmereViewController::importItemClick()
{
    window();
    if (!_importWindowController) {
        _importWindowController = new LVImportWindowController(m_window);
        _importWindowController->setDelegate(this);
    }
    _importWindowController->setWindowModality(Qt::ApplicationModal);
    _importWindowController->show();
    _importWindowController->raise();
    _importWindowController->activateWindow();
}

LVImportWindowController* QuillmereViewController::importWindowController() const
{
    return _importWindowController;
}

bool QuillmereViewController::releaseImportWindow(QObject* windowController)
{
    // Hiding a modal window has ended its modal run already.
    if (!windowController || windowController != _importWindowController) return false;
    _importWindowController->setDelegate(nullptr);
    _importWindowController->deleteLater();
    _importWindowController = nullptr;
    return true;
}

void QuillmereViewController::openImageWithUrl(const QUrl& url, QObject* windowController)
{
    // Edits not yet saved are asked about first, as for any other picture that replaces them.
    if (windowController && windowController == _importWindowController) openWithSavingCurrentImageURL(url);
}
