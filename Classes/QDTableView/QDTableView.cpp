/*
 * Scrolls and fills a horizontal strip inside a scroll area, asking the data source for column
 * widths and cell views. A reload detaches placed cells, sizes the strip from the column widths
 * and places the columns around the current scroll position. Every later change of the horizontal
 * scroll bar, whether by user, wheel or animation, comes back through one notification that tells
 * the delegate and places cells again. The scroll bar's value is thus the only record of position,
 * while the tag table remembers which view stands for which column.
 */
#include "QDTableView/QDTableView.h"
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {
// Space before the first column and after the last.
constexpr int kInset = 4;
constexpr int kScrollMilliseconds = 200;
const char* const kTagProperty = "lvTag";
}

QDTableView::QDTableView(QScrollArea* scrollView)
    : m_scrollView(scrollView)
{
    setObjectName(QStringLiteral("postProcessesTableView"));
    if (m_scrollView) {
        m_scrollView->setWidget(this);
        m_scrollView->setWidgetResizable(false);
        connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { boundsDidChangeNotification(); });
    }
    setFocusPolicy(Qt::ClickFocus);
    m_cellsCount = 0;
    // No data source is set yet, so this only yields an empty strip 8 pixels wide. The setter for
    // the data source merely stores the pointer; the owner has to call reloadData afterwards to
    // see columns.
    reloadData();
}

QDTableView::~QDTableView()
{
    if (m_scroll) m_scroll->stop();
    // The data source owns the cells; they must not go down with the strip.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->setParent(nullptr);
    }
}

// ---- The clip view.

QWidget* QDTableView::clipView() const
{
    return m_scrollView ? m_scrollView->viewport() : nullptr;
}

int QDTableView::clipOriginX() const
{
    return m_scrollView ? m_scrollView->horizontalScrollBar()->value() : 0;
}

int QDTableView::clipTargetOriginX() const
{
    return m_scroll ? m_scrollTarget : clipOriginX();
}

int QDTableView::clipWidth() const
{
    return clipView() ? clipView()->width() : 0;
}

void QDTableView::setClipOriginX(int x, bool animated)
{
    if (!m_scrollView) return;
    QScrollBar* bar = m_scrollView->horizontalScrollBar();
    if (m_scroll) m_scroll->stop();
    x = std::clamp(x, bar->minimum(), bar->maximum());
    // Recorded before the early return as well: a stopped animation is deleted later, from the
    // event loop, so m_scroll can still be non-null and clipTargetOriginX would then read this
    // field.
    m_scrollTarget = x;
    if (!animated || bar->value() == x) {
        bar->setValue(x);
        return;
    }
    auto* a = new QVariantAnimation(this);
    a->setDuration(kScrollMilliseconds);
    a->setStartValue(bar->value());
    a->setEndValue(x);
    a->setEasingCurve(QEasingCurve::InOutQuad);
    connect(a, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    m_scroll = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Tags.

int64_t QDTableView::tagOf(const QWidget* view)
{
    const QVariant v = view ? view->property(kTagProperty) : QVariant();
    // Null and untagged views give -1, which lies below kFirstTag, so _removeAllCells passes over
    // such children.
    return v.isValid() ? v.toLongLong() : -1;
}

void QDTableView::setTagOf(QWidget* view, int64_t tag)
{
    if (view) view->setProperty(kTagProperty, QVariant::fromValue<qlonglong>(tag));
}

QWidget* QDTableView::viewWithTag(int64_t tag) const
{
    // The strip asks on every scroll step, and every column ever shown stays a child: placed
    // views are found through the table of what was placed, not by a property over every child.
    const auto it = m_placed.find(tag);
    if (it == m_placed.end()) return nullptr;
    QWidget* w = it->second;
    // The entry may be out of date: the view can have been deleted (the QPointer is then null),
    // moved to another parent, or tagged again for a different column. Each case counts as not
    // placed.
    return w && w->parentWidget() == this && tagOf(w) == tag ? w : nullptr;
}

int QDTableView::visibleWidthOf(const QWidget* view) const
{
    if (!view) return 0;
    const int ox = clipOriginX();
    const int left = std::max(view->x(), ox);
    const int right = std::min(view->x() + view->width(), ox + clipWidth());
    return std::max(0, right - left);
}

// ---- Loading.

void QDTableView::reloadData()
{
    _removeAllCells();
    _loadContentFrame();
    _reloadVisibleCells();
}

void QDTableView::_removeAllCells()
{
    if (m_cellsCount > 0) {
        // Every child carrying a column's tag goes, in one pass over the children.
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const int64_t tag = tagOf(w);
            if (tag < kFirstTag || tag >= kFirstTag + m_cellsCount) continue;
            w->hide();
            w->setParent(nullptr);
        }
    }
    m_placed.clear();
    m_cellsCount = 0;
}

void QDTableView::_loadContentFrame()
{
    if (QWidget* clip = clipView()) {
        clip->setAutoFillBackground(true);
        QPalette p = clip->palette();
        p.setColor(QPalette::Window, QColor::fromRgbF(0.1, 0.1, 0.1, 1.0));
        clip->setPalette(p);
    }
    int64_t width = 0;
    const int64_t n = m_dataSource ? m_dataSource->numberOfColumns() : 0;
    for (int64_t i = 0; i < n; ++i) width += m_dataSource->widthForColumnAtIndex(i);
    resize(int(width + 2 * kInset), clipView() ? clipView()->height() : height());
}

QRect QDTableView::frameForCellAtIndex(int64_t index) const
{
    const int64_t w = m_dataSource->widthForColumnAtIndex(index);
    // The offset takes all earlier columns to be as wide as the previous one, so widths must be
    // equal: with width 100, column 3 starts at 3 * 100 + 4 = 304.
    const int64_t x = index == 0 ? kInset : index * m_dataSource->widthForColumnAtIndex(index - 1) + kInset;
    return QRect(int(x), 0, int(w), clipView() ? clipView()->height() : height());
}

void QDTableView::_addSubview(QWidget* cell, const QRect& frame, int64_t tag)
{
    // Must run before the table entry is overwritten, or the view previously shown for this column
    // could no longer be found and would stay under the new one.
    if (QWidget* old = viewWithTag(tag); old && old != cell) {
        old->hide();
        old->setParent(nullptr);
    }
    setTagOf(cell, tag);
    m_placed[tag] = cell;
    // Read before setParent, which moves a widget to (0, 0) in its new parent and hides it; hence
    // also the show() below.
    const int y = cell->parentWidget() == this ? cell->y() : cell->geometry().y();
    if (cell->parentWidget() != this) cell->setParent(this);
    // The cell keeps its own vertical offset; only x, width and height follow the column.
    cell->setGeometry(frame.x(), y, frame.width(), frame.height());
    cell->show();
    ++m_cellsCount;
}

void QDTableView::_reloadVisibleCells()
{
    if (!m_dataSource) return;
    const int64_t n = m_dataSource->numberOfColumns();
    if (n <= 0) return;
    const int64_t w0 = m_dataSource->widthForColumnAtIndex(0);
    const int64_t first = std::max<int64_t>(0, int64_t(clipOriginX() - 1) / w0);
    const int64_t count = visibleCellsCount();
    if (count <= 0 || first >= n) return;
    for (int64_t i = first; i < std::min(first + count, n); ++i) {
        QWidget* cell = m_dataSource->cellForColumnAtIndex(i);
        // A column without a view leaves a gap; the others keep their places.
        if (!cell) continue;
        _addSubview(cell, frameForCellAtIndex(i), kFirstTag + i);
    }
}

// Estimates generously how many columns to place, and depends on what is placed already. For a
// clip width of 500 and columns of 100, 508 / 100 rounds up to 6; with nothing placed yet both end
// checks add one, giving 8. The caller cuts the result to the number of columns. Widths must be
// positive, since the first one is the divisor.
int64_t QDTableView::visibleCellsCount() const
{
    if (!m_dataSource || m_dataSource->numberOfColumns() <= 0) return 0;
    const int64_t w0 = m_dataSource->widthForColumnAtIndex(0);
    const int64_t a = int64_t(clipWidth() + 8);
    const int64_t s = int64_t(clipOriginX() + 3) / w0;
    int64_t count = a / w0 + (a % w0 != 0 ? 1 : 0);
    const QWidget* first = viewWithTag(kFirstTag + s);
    if (!first || visibleWidthOf(first) < w0) ++count;
    const QWidget* last = viewWithTag(kFirstTag + s + count);
    if (!last || visibleWidthOf(last) < w0) ++count;
    return count;
}

// ---- Scrolling.

bool QDTableView::canScrollLeft() const
{
    if (!m_scrollView) return false;
    return int(clipOriginX() - 1) > 0;
}

bool QDTableView::canScrollRight() const
{
    return width() > int(clipOriginX() - 1) + clipWidth();
}

bool QDTableView::_canScroll() const
{
    return width() > clipWidth();
}

void QDTableView::scrollLeft()
{
    if (!_canScroll() || !m_dataSource || m_dataSource->numberOfColumns() <= 0) return;
    // Steps from where the running animation will end, so quick repeats add up: going from 300 to
    // 200 and asked again at 240, the strip heads for 100. The setter clamps the result to the
    // bar's range.
    setClipOriginX(clipTargetOriginX() - int(m_dataSource->widthForColumnAtIndex(0)), true);
}

void QDTableView::scrollRight()
{
    if (!_canScroll() || !m_dataSource || m_dataSource->numberOfColumns() <= 0) return;
    setClipOriginX(clipTargetOriginX() + int(m_dataSource->widthForColumnAtIndex(0)), true);
}

void QDTableView::boundsDidChangeNotification()
{
    // The delegate hears of the scroll before new cells are placed, so a lookup by tag from its
    // callback sees the earlier placement.
    if (m_delegate) m_delegate->qdTableViewDidScroll();
    _reloadVisibleCells();
}

void QDTableView::wheelEvent(QWheelEvent* e)
{
    const QPoint d = e->angleDelta();
    // A purely vertical wheel event moves one column whatever its delta, and is accepted even at
    // the ends so that it does not pass on to the scroll area.
    if (d.y() != 0 && d.x() == 0) {
        if (d.y() > 0) {
            if (canScrollLeft()) scrollLeft();
        } else if (canScrollRight()) {
            scrollRight();
        }
        e->accept();
        return;
    }
    // Horizontal (trackpad) scrolling is the scroll area's own.
    e->ignore();
}

// ---- Clicks.

int64_t QDTableView::columnAtPoint(const QPoint& p) const
{
    if (!m_dataSource) return -1;
    const int64_t n = m_dataSource->numberOfColumns();
    if (n <= 0 || p.x() < kInset) return -1;
    const int64_t w0 = m_dataSource->widthForColumnAtIndex(0);
    // With columns of 100, x = 203 gives 199 / 100 = 1 and x = 204 gives column 2. The first
    // column's width stands for all, as in frameForCellAtIndex.
    const int64_t index = int64_t(p.x() - kInset) / w0;
    return index < n ? index : -1;
}

void QDTableView::mousePressEvent(QMouseEvent* e)
{
    const int64_t index = columnAtPoint(e->position().toPoint());
    // A press outside the columns selects nothing but still takes the focus.
    if (index >= 0 && m_delegate) m_delegate->qdTableViewDidSelectColumnAtIndex(this, index);
    setFocus(Qt::MouseFocusReason);
    e->accept();
}
