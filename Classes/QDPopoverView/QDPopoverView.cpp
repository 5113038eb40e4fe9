/*
 * Runs a drop-down list laid over its parent. show() pulls titles, sizes and font from the data
 * source, works out the list's frame and puts one cached row widget per title on a table inside a
 * scroll area. The rows take no mouse events: the table's events come through eventFilter(),
 * rowAtPoint() turns them into a row number, and that moves the highlight or reports a choice. A
 * choice, a press outside the list and a window resize notification all end in _delayedRelease(),
 * which asks the delegate once to remove the view. Data source and delegate have to be set before
 * show().
 */
#include "QDPopoverView/QDPopoverView.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "UI/SkinImage.h"
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {
const QColor kRowGrey = QColor::fromRgbF(0.19, 0.19, 0.19, 1.0);
const QColor kHoverOrange = QColor::fromRgbF(1.0, 0.73, 0.12, 1.0);
// Room the list's header takes above the rows, as a table header would.
constexpr int kHeaderHeight = 10;
constexpr int kTitleIndent = 20;

// The header room above the rows is a margin of the scroll area, outside the scrolled rows.
class PopoverScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    using QScrollArea::setViewportMargins;
};

QPixmap pixmapNamed(const QString& name, const QWidget* w)
{
    const QImage img = SkinImage::named(name, w->devicePixelRatioF());
    // A null image gives an empty pixmap, so the label using it shows nothing.
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}
}

// ---------------------------------------------------------------- row

QDPopoverViewCell::QDPopoverViewCell(const QString& title, const QFont& font, const QSize& size, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_font(font)
{
    // Mouse events fall through to the table under the row, where the list's event filter picks
    // them up. Without this the row and its children would receive them instead.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("popoverRow"));
    setAccessibleName(title);
    // The widget is still hidden, so Qt holds the resize event back until it is shown; layoutRow()
    // therefore does not run before the children below exist.
    resize(size);
    m_backgroundView = new LVView(this);
    m_backgroundView->setBackgroundColor(kRowGrey);
    m_categoryNameTextField = new QLabel(this);
    m_categoryNameTextField->setFont(font);
    m_imageView = new QLabel(this);
    m_imageView->setScaledContents(false);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_bottomSeparator = new LVView(this);
    // Colours the children, so it has to follow their creation. m_checked is still false, so no
    // check image is loaded.
    deselect();
    layoutRow();
}

void QDPopoverViewCell::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutRow();
}

// Places the children from the current size, centring the title by its font height: a row 22 high
// with a 14-point line puts the title at y = 4. The title is elided two points short of its label,
// so a row 120 wide has a label of 100 and text of at most 98.
void QDPopoverViewCell::layoutRow()
{
    const int W = width(), H = height();
    const QFontMetrics fm(m_font);
    const int t = fm.height();
    const int y = (H - t) / 2;
    m_backgroundView->setGeometry(0, 0, W, H);
    m_categoryNameTextField->setGeometry(kTitleIndent, y, std::max(0, W - kTitleIndent), t);
    m_categoryNameTextField->setText(fm.elidedText(m_title, Qt::ElideRight, std::max(0, W - kTitleIndent - 2)));
    m_imageView->setGeometry(5, y + 1, 11, t);
    m_bottomSeparator->setGeometry(0, H - 2, W, 2);
    // The list adds an image label to this strip for some rows; it has no layout, so it is
    // stretched to the strip by hand.
    for (QWidget* child : m_bottomSeparator->findChildren<QWidget*>()) child->setGeometry(m_bottomSeparator->rect());
}

void QDPopoverViewCell::setCheckImage(const QString& name)
{
    m_checkImage = name;
    if (name.isEmpty()) m_imageView->clear();
    else m_imageView->setPixmap(pixmapNamed(name, this));
}

// The mark has one image for the highlighted row and one for the plain row. select() and
// deselect() swap them, so a change made here has to pick by m_selected.
void QDPopoverViewCell::setChecked(bool checked)
{
    if (checked == m_checked) return;
    m_checked = checked;
    setCheckImage(checked ? (m_selected ? QStringLiteral("check_y") : QStringLiteral("check_b")) : QString());
}

void QDPopoverViewCell::select()
{
    m_selected = true;
    if (m_checked) setCheckImage(QStringLiteral("check_y"));
    m_categoryNameTextField->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_backgroundView->setBackgroundColor(kHoverOrange);
    m_backgroundView->update();
}

void QDPopoverViewCell::deselect()
{
    m_selected = false;
    if (m_checked) setCheckImage(QStringLiteral("check_b"));
    m_categoryNameTextField->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_backgroundView->setBackgroundColor(kRowGrey);
    m_backgroundView->update();
}

// ---------------------------------------------------------------- list

QDPopoverView::QDPopoverView(const QRect& frame, QPointF tableViewOrigin, QWidget* parent)
    : QWidget(parent)
    , _tableViewOrigin(tableViewOrigin)
{
    setGeometry(frame);
    setMouseTracking(true);
    // The guard keeps the callback from touching a view that has been destroyed.
    QPointer<QDPopoverView> self(this);
    NotificationCenter::defaultCenter().addObserver(this, kWindowDidResize, nullptr, [self](const Notification&) {
        if (self) self->clickedAction();
    });
}

QDPopoverView::~QDPopoverView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Builds the list in one pass: read the sizes, settle height and origin, create the scroll area,
// then the table, then the rows. Without a data source nothing is built and the view stays hidden.
void QDPopoverView::show()
{
    if (!m_dataSource) return;
    m_rows = m_dataSource->qdPopoverViewTableViewCellsArray();
    const int64_t n = m_rows.size();
    const int64_t h = m_dataSource->qdPopoverViewTableCellHeight();
    const int64_t w = m_dataSource->qdPopoverViewTableViewWidth();
    const int64_t M = m_dataSource->qdPopoverViewMaxPopoverHeight();
    _maxPopoverHeight = M;
    const int64_t L = n * (h - 1);
    // The origin's y grows upward, so subtracting lowers the list: a maximum of 600 moves it down
    // by 200. The result may drop below zero, which is corrected further down.
    if (M <= 669) _tableViewOrigin.ry() -= double(800 - M);
    int64_t listHeight = std::min(L, M) + (n <= 9 ? 12 : 0);
    // Rows of h - 3 points one point apart, under the 10-point header and inside the 1-point
    // border: a list of 10 or 11 rows needs a point or two more than n x (h - 1) to show its last.
    const int64_t allRows = n * (h - 2) + kHeaderHeight + 2;
    // With h = 25 and a large maximum, ten rows give 240 but need 10 x 23 + 12 = 242, so 242 is
    // taken. Five rows already have 120 + 12 = 132 against 127 and keep 132.
    if (listHeight < allRows && allRows <= M) listHeight = allRows;
    // The list stays inside the window: a list taller than the room above its origin is cut to
    // that room (it scrolls), and an origin lowered below the window's bottom edge is raised to it.
    _tableViewOrigin.ry() = std::max(0.0, _tableViewOrigin.y());
    const int64_t room = std::max<int64_t>(0, height() - int64_t(_tableViewOrigin.y()));
    if (room > 0) listHeight = std::min(listHeight, room);
    m_rowPitch = int(h - 2);

    auto* scroll = new PopoverScrollArea(this);
    _scrollView = scroll;
    _scrollView->setObjectName(QStringLiteral("popoverScrollView"));
    _scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both bars are hidden, but a list taller than its frame still scrolls with the wheel.
    _scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scrollView->setFrameShape(QFrame::NoFrame);
    _scrollView->setStyleSheet(
        QStringLiteral("QScrollArea#popoverScrollView { background: rgb(48,48,48); border: 1px solid rgb(20,20,20);"
                       " border-radius: 10px; }"));
    // Turns the lower-left origin with y upward into Qt's top-left with y downward, so the list's
    // bottom edge stays at the origin whatever its height.
    _scrollView->setGeometry(int(_tableViewOrigin.x()), int(height() - _tableViewOrigin.y() - listHeight), int(w),
                             int(listHeight));
    auto* shadow = new QGraphicsDropShadowEffect(_scrollView);
    shadow->setColor(QColor(0, 0, 0, 178));
    shadow->setOffset(2, 0);
    shadow->setBlurRadius(2);
    _scrollView->setGraphicsEffect(shadow);
    scroll->setViewportMargins(0, kHeaderHeight, 0, 0);
    _scrollView->viewport()->setAutoFillBackground(true);
    QPalette pal = _scrollView->viewport()->palette();
    pal.setColor(QPalette::Window, kRowGrey);
    _scrollView->viewport()->setPalette(pal);

    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    _tableView = new QWidget;
    _tableView->setObjectName(QStringLiteral("popoverTable"));
    _tableView->setAutoFillBackground(true);
    _tableView->setPalette(pal);
    // Without tracking, moves would arrive only while a button is down and hovering would
    // highlight nothing.
    _tableView->setMouseTracking(true);
    const int visible = int(listHeight) - kHeaderHeight;
    // The table is at least as tall as the visible part, so the strip under the last row still
    // belongs to it and clicks there reach the event filter. Five rows with h = 25 and a list
    // height of 132 give max(122, 120) = 122.
    _tableView->resize(int(w), M < L ? int(L) : std::max(visible, int(L)));
    _tableView->installEventFilter(this);
    _scrollView->setWidget(_tableView);
    _scrollView->setWidgetResizable(false);
    _scrollView->installEventFilter(this);
    for (int64_t row = 0; row < n; ++row) {
        QDPopoverViewCell* cell = tableViewDataCell(row);
        cell->setParent(_tableView);
        cell->setGeometry(0, int(row * m_rowPitch), int(w), int(h - 3));
        // setParent() leaves a widget hidden, so each row has to be shown explicitly.
        cell->show();
    }
    _scrollView->show();
    QWidget::show();
    raise();
    setCursor(Qt::ArrowCursor);
}

// Returns the cached row or builds it, so the delegate is asked about a separator once per row. A
// new row has no parent until show() moves it onto the table, where it also gets its final,
// smaller height.
QDPopoverViewCell* QDPopoverView::tableViewDataCell(int64_t row)
{
    if (QDPopoverViewCell* cached = cells.value(row)) return cached;
    const QFont font = m_dataSource->qdPopoverViewFont();
    const QSize size(int(m_dataSource->qdPopoverViewTableViewWidth()), int(m_dataSource->qdPopoverViewTableCellHeight()));
    auto* cell = new QDPopoverViewCell(m_rows.value(row), font, size);
    if (m_delegate && m_delegate->qdPopoverViewHasBottomSeparatorAtIndex(this, row)) {
        auto* stroke = new QLabel(cell->bottomSeparator());
        stroke->setScaledContents(true);
        stroke->setPixmap(pixmapNamed(QStringLiteral("title_stroke"), cell));
        stroke->setGeometry(cell->bottomSeparator()->rect());
    }
    cell->deselect();
    cell->setChecked(row == m_dataSource->qdPopoverViewSelectedCellIndex());
    cells.insert(row, cell);
    return cell;
}

QDPopoverViewCell* QDPopoverView::cellAtRow(int64_t row) const
{
    return cells.value(row);
}

QRect QDPopoverView::listFrame() const
{
    return _scrollView ? _scrollView->geometry() : QRect();
}

int QDPopoverView::tableHeight() const
{
    return _tableView ? _tableView->height() : 0;
}

// Maps a point of the view into the scrolled table and divides by the row pitch. With a pitch of
// 23, y = 22 is still row 0, so the one-point gap belongs to the row above it; with five rows y =
// 115 gives 5, which is past the end and becomes -1.
int64_t QDPopoverView::rowAtPoint(const QPoint& p) const
{
    if (!_tableView || !_scrollView || m_rowPitch <= 0) return -1;
    const QPoint inTable = _tableView->mapFrom(this, p);
    // Rows scrolled out of sight still have table coordinates, so a point outside the viewport has
    // to be refused separately.
    if (!_scrollView->viewport()->rect().contains(_scrollView->viewport()->mapFrom(this, p))) return -1;
    if (inTable.y() < 0 || inTable.x() < 0 || inTable.x() >= _tableView->width()) return -1;
    const int64_t row = inTable.y() / m_rowPitch;
    return row < int64_t(m_rows.size()) ? row : -1;
}

void QDPopoverView::deselectAllCells()
{
    for (QDPopoverViewCell* c : std::as_const(cells)) c->deselect();
}

void QDPopoverView::clickedAction()
{
    // From here on a resize notification no longer starts another close.
    NotificationCenter::defaultCenter().removeObserver(this);
    _delayedRelease();
}

void QDPopoverView::_delayedRelease()
{
    // Several paths can ask to close; the flag lets the delegate hear of it once.
    if (m_closing) return;
    m_closing = true;
    if (m_delegate) m_delegate->qdPopoverViewWantsRelease(this, true);
}

// The choice is reported before the request to close, while the view still exists. A row of -1
// closes without a choice.
void QDPopoverView::rowClicked(int64_t row)
{
    if (row >= 0 && m_delegate) m_delegate->qdPopoverViewDidSelectCellAtIndex(this, row);
    clickedAction();
}

void QDPopoverView::mouseMovedTo(const QPoint& viewPoint)
{
    setCursor(Qt::ArrowCursor);
    _trackingCellIndex = rowAtPoint(viewPoint);
    // Off the rows the last highlight stays; it is cleared when the pointer leaves the scroll
    // area.
    if (_trackingCellIndex == -1) return;
    deselectAllCells();
    if (QDPopoverViewCell* c = cells.value(_trackingCellIndex)) c->select();
}

void QDPopoverView::mouseExited()
{
    setCursor(Qt::ArrowCursor);
    deselectAllCells();
}

void QDPopoverView::mousePressEvent(QMouseEvent* e)
{
    // A press inside the frame that still arrives here, such as one on the header room, is
    // accepted and closes nothing.
    if (!listFrame().contains(e->position().toPoint())) {
        // Outside the list: a left or right click closes it without a choice.
        NotificationCenter::defaultCenter().removeObserver(this);
        _delayedRelease();
    }
    e->accept();
}

void QDPopoverView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
}

void QDPopoverView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
}

void QDPopoverView::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
}

// Handles the table's mouse events in the view's coordinates, which rowAtPoint() expects, and
// consumes them so they do not also reach the view's own handlers.
bool QDPopoverView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _tableView) {
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            mouseMovedTo(_tableView->mapTo(this, me->position().toPoint()));
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // A click below the last row closes the list without a choice.
            rowClicked(rowAtPoint(_tableView->mapTo(this, me->position().toPoint())));
            return true;
        }
        // Qt sends a double-click event in place of the second press; swallowing it keeps a quick
        // second click from choosing again.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) return true;
    }
    if (watched == _scrollView && event->type() == QEvent::Leave) mouseExited();
    return QWidget::eventFilter(watched, event);
}
