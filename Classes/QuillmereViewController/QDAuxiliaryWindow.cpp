/*
 * Leads the ways of closing into windowWillClose, where the first call hides the window and
 * notifies the delegate and later calls return at once.
 */
#include "QuillmereViewController/QDAuxiliaryWindow.h"
#include "Additional/QDWindowControllerDelegate.h"
#include <QCloseEvent>

QDAuxiliaryWindow::QDAuxiliaryWindow(QWidget* parent, bool runsModally)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_runsModally(runsModally)
{
    setWindowModality(runsModally ? Qt::ApplicationModal : Qt::NonModal);
}

void QDAuxiliaryWindow::windowWillClose()
{
    if (m_closing) return;
    // Set before hide and the delegate call, so that a close they trigger ends at the test above.
    m_closing = true;
    hide();
    if (m_delegate) m_delegate->qdWindowControllerWantsRelease(this, m_runsModally);
}

void QDAuxiliaryWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    windowWillClose();
}

void QDAuxiliaryWindow::done(int result)
{
    QDialog::done(result);
    windowWillClose();
}
