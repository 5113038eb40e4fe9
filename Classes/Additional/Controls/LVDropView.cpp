/*
 * Turns Qt's drag events into questions to the delegate. Enter, move and drop all pass through
 * draggingEntered, so the answer during the drag and at the drop follows the same test. The
 * registered types only switch dropping on or off; whether given data is readable is up to the
 * delegate, and without one everything is refused.
 */
#include "Additional/Controls/LVDropView.h"
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

LVDropView::LVDropView(QWidget* parent)
    : LVView(parent)
{
}

void LVDropView::registerForDraggedTypes(const QStringList& types)
{
    m_types = types;
    setAcceptDrops(!types.isEmpty());
}

bool LVDropView::canRead(const QMimeData* data) const
{
    return m_delegate && data && m_delegate->canReadDataFromPasteboard(data);
}

Qt::DropAction LVDropView::draggingEntered(const QMimeData* data, Qt::DropActions allowed) const
{
    if (!canRead(data)) return Qt::IgnoreAction;
    // A source that allows only a move is refused, as accepting it could make the source delete
    // its data.
    return (allowed & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
}

bool LVDropView::performDragOperation(const QMimeData* data)
{
    if (!canRead(data)) return false;
    m_delegate->readDataFromPasteboard(data);
    return true;
}

void LVDropView::dragEnterEvent(QDragEnterEvent* e)
{
    dragMoveEvent(e);
}

void LVDropView::dragMoveEvent(QDragMoveEvent* e)
{
    Qt::DropAction a = draggingEntered(e->mimeData(), e->possibleActions());
    if (a == Qt::IgnoreAction) {
        e->ignore();
        return;
    }
    e->setDropAction(a);
    e->accept();
}

void LVDropView::dropEvent(QDropEvent* e)
{
    if (draggingEntered(e->mimeData(), e->possibleActions()) == Qt::IgnoreAction || !performDragOperation(e->mimeData())) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}
