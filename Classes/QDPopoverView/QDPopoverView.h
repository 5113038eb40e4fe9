#pragma once
// The program's drop-down list: a rounded, shadowed list of text rows with a check mark on the
// current choice and an orange hover row, laid over the whole window so that a click anywhere
// reaches it. Everything it shows comes from a data source; the chosen row and the wish to close
// go to a delegate, which removes and deletes the list.
#include "Additional/Controls/LVView.h"
#include <QFont>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class QLabel;
class QScrollArea;
class QDPopoverView;


class QDPopoverViewDataSource {
public:
    virtual ~QDPopoverViewDataSource() = default;
    virtual int64_t qdPopoverViewTableCellHeight() = 0;
    virtual int64_t qdPopoverViewTableViewWidth() = 0;
    virtual QStringList qdPopoverViewTableViewCellsArray() = 0;
    virtual int64_t qdPopoverViewSelectedCellIndex() = 0;
    virtual int64_t qdPopoverViewMaxPopoverHeight() = 0;
    virtual QFont qdPopoverViewFont() = 0;
};

class QDPopoverViewDelegate {
public:
    virtual ~QDPopoverViewDelegate() = default;
    virtual void qdPopoverViewDidSelectCellAtIndex(QDPopoverView* view, int64_t index) = 0;
    virtual void qdPopoverViewWantsRelease(QDPopoverView* view, bool release) = 0;
    virtual bool qdPopoverViewHasBottomSeparatorAtIndex(QDPopoverView* view, int64_t index) = 0;
};

// One row: background, title, check mark and bottom separator strip.
class QDPopoverViewCell : public QWidget {
    Q_OBJECT
public:
    QDPopoverViewCell(const QString& title, const QFont& font, const QSize& size, QWidget* parent = nullptr);

    LVView* backgroundView() const { return m_backgroundView; }
    LVView* bottomSeparator() const { return m_bottomSeparator; }
    QLabel* checkMarkView() const { return m_imageView; }
    QLabel* titleField() const { return m_categoryNameTextField; }
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    bool selected() const { return m_selected; }
    void select();
    void deselect();
    // The image name of the check mark, empty when unchecked.
    QString checkImageName() const { return m_checkImage; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void setCheckImage(const QString& name);
    void layoutRow();
    LVView* m_backgroundView;
    QLabel* m_categoryNameTextField;
    QLabel* m_imageView;
    LVView* m_bottomSeparator;
    QString m_title;
    QFont m_font;
    QString m_checkImage;
    bool m_checked = false;
    bool m_selected = false;
};

class QDPopoverView : public QWidget {
    Q_OBJECT
public:
    // `frame`: the content view's frame; `origin`: the list's lower-left corner, y growing upward.
    QDPopoverView(const QRect& frame, QPointF tableViewOrigin, QWidget* parent = nullptr);
    ~QDPopoverView() override;

    QDPopoverViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(QDPopoverViewDataSource* d) { m_dataSource = d; }
    QDPopoverViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QDPopoverViewDelegate* d) { m_delegate = d; }
    QPointF tableViewOrigin() const { return _tableViewOrigin; }
    void setTableViewOrigin(QPointF p) { _tableViewOrigin = p; }

    void show();
    void clickedAction();
    void deselectAllCells();

    // ---- What tests and owners read.
    QScrollArea* scrollView() const { return _scrollView; }
    // The list's frame in the view (y down) and the height of the rows inside it.
    QRect listFrame() const;
    int tableHeight() const;
    int64_t rowCount() const { return m_rows.size(); }
    QDPopoverViewCell* cellAtRow(int64_t row) const;
    int64_t trackingCellIndex() const { return _trackingCellIndex; }
    // The row under a point of the view, −1 for none.
    int64_t rowAtPoint(const QPoint& p) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDPopoverViewCell* tableViewDataCell(int64_t row);
    void mouseMovedTo(const QPoint& viewPoint);
    void mouseExited();
    void rowClicked(int64_t row);
    void _delayedRelease();

    QScrollArea* _scrollView = nullptr;
    QWidget* _tableView = nullptr;
    QPointF _tableViewOrigin;
    int64_t _maxPopoverHeight = 0;
    QDPopoverViewDataSource* m_dataSource = nullptr;
    QDPopoverViewDelegate* m_delegate = nullptr;
    QHash<int64_t, QDPopoverViewCell*> cells;
    QStringList m_rows;
    int m_rowPitch = 0;
    int64_t _trackingCellIndex = -1;
    bool m_closing = false;
};
