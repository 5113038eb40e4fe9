#pragma once
// The horizontal strip of fixed-width thumbnail columns under the canvas. It is the document of a
// scroll area and keeps no model and reuses no cells: a data source says how many columns there
// are, how wide each is and which view to show, and only the columns at least partly in view are
// placed, again whenever the strip scrolls. A placed view of column i carries the tag 200 + i.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <unordered_map>

class QScrollArea;
class QDTableView;
class QVariantAnimation;

class QDTableViewDataSource {
public:
    virtual ~QDTableViewDataSource() = default;
    virtual int64_t numberOfColumns() = 0;
    // Positive.
    virtual int64_t widthForColumnAtIndex(int64_t index) = 0;
    // The data source owns and keeps the views it hands out.
    virtual QWidget* cellForColumnAtIndex(int64_t index) = 0;
};

class QDTableViewDelegate {
public:
    virtual ~QDTableViewDelegate() = default;
    virtual void qdTableViewDidSelectColumnAtIndex(QDTableView* view, int64_t index) { (void)view, (void)index; }
    virtual void qdTableViewDidScroll() {}
};

class QDTableView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstTag = 200;
    // The strip becomes the scroll area's document.
    explicit QDTableView(QScrollArea* scrollView);
    ~QDTableView() override;

    QDTableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QDTableViewDelegate* d) { m_delegate = d; }
    QDTableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(QDTableViewDataSource* d) { m_dataSource = d; }
    int64_t cellsCount() const { return m_cellsCount; }
    void setCellsCount(int64_t n) { m_cellsCount = n; }

    void reloadData();
    int64_t visibleCellsCount() const;
    bool canScrollLeft() const;
    bool canScrollRight() const;
    void scrollLeft();
    void scrollRight();

    // ---- The clip view: its bounds origin x is the scroll position.
    QScrollArea* scrollView() const { return m_scrollView; }
    QWidget* clipView() const;
    int clipOriginX() const;
    // Where the running scroll animation ends, or the origin when none runs.
    int clipTargetOriginX() const;
    void setClipOriginX(int x, bool animated);
    int clipWidth() const;

    // The placed view carrying `tag`, or nothing.
    QWidget* viewWithTag(int64_t tag) const;
    static int64_t tagOf(const QWidget* view);
    static void setTagOf(QWidget* view, int64_t tag);
    // The part of a placed view's width inside the visible area.
    int visibleWidthOf(const QWidget* view) const;
    QRect frameForCellAtIndex(int64_t index) const;
    // The column under a point of the strip, or −1 (the leading inset, past the last column).
    int64_t columnAtPoint(const QPoint& p) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void _removeAllCells();
    void _loadContentFrame();
    void _reloadVisibleCells();
    void _addSubview(QWidget* cell, const QRect& frame, int64_t tag);
    // The view last placed for each tag.
    std::unordered_map<int64_t, QPointer<QWidget>> m_placed;
    bool _canScroll() const;
    void boundsDidChangeNotification();

    QScrollArea* m_scrollView;
    QDTableViewDelegate* m_delegate = nullptr;
    QDTableViewDataSource* m_dataSource = nullptr;
    int64_t m_cellsCount = 0;
    QPointer<QVariantAnimation> m_scroll;
    int m_scrollTarget = 0;
};
