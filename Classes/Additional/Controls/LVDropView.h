#pragma once
// A skinned panel that accepts picture drops and hands them to its delegate.
#include "Additional/Controls/LVView.h"
#include <QStringList>

class QMimeData;

// What a drop target asks of its owner: whether the dragged data can be read, and reading it.
class LVDropDelegate {
public:
    virtual ~LVDropDelegate() = default;
    virtual bool canReadDataFromPasteboard(const QMimeData* pasteboard) = 0;
    virtual bool readDataFromPasteboard(const QMimeData* pasteboard) = 0;
};

class LVDropView : public LVView {
    Q_OBJECT
public:
    explicit LVDropView(QWidget* parent = nullptr);

    LVDropDelegate* delegate() const { return m_delegate; }
    void setDelegate(LVDropDelegate* d) { m_delegate = d; }
    // The owner names the MIME types it reads; an empty list stops accepting drags.
    void registerForDraggedTypes(const QStringList& types);
    QStringList registeredDraggedTypes() const { return m_types; }

    // The drag operation offered for data whose source allows `allowed` (copy or nothing).
    Qt::DropAction draggingEntered(const QMimeData* data, Qt::DropActions allowed) const;
    bool performDragOperation(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool canRead(const QMimeData* data) const;
    LVDropDelegate* m_delegate = nullptr;
    QStringList m_types;
};
