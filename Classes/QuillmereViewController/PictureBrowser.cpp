/*
 * Lists the picture files under a folder, subfolders included, in an icon grid and passes double
 * clicks to the delegate. The constructor builds the grid and calls loadSource, which asks the
 * delegate before and after the scan. Items appear at once with a blank icon; thumbnails then
 * arrive as a chain, each finished read starting the next. m_nextThumb is both the row being read
 * and the measure of progress, and the path stored in each item links a row to its file.
 */
#include "QuillmereViewController/PictureBrowser.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/ThumbnailReader.h"
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QStandardPaths>
#include <QVBoxLayout>

PictureBrowser::PictureBrowser(QuillmereViewController* delegate, const QString& folder, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_delegate(delegate)
    , m_folder(folder)
{
    setWindowTitle("Pictures");
    resize(560, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(kThumbSide, kThumbSide));
    m_list->setGridSize(cellSize());
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setUniformItemSizes(true);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setStyleSheet("QListWidget { background: rgb(48,48,48); color: rgb(174,174,174); }");
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { activateRow(m_list->row(item)); });
    loadSource();
}

QSize PictureBrowser::cellSize() const
{
    // 144 wide; the height is 132 plus two lines of text in the current font.
    return QSize(kThumbSide + 24, kThumbSide + 12 + 2 * fontMetrics().height());
}

QString PictureBrowser::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void PictureBrowser::loadSource()
{
    if (!m_delegate || !m_delegate->shouldLoadSource("Pictures")) return;
    QStringList patterns;
    for (const QString& t : QuillmereViewController::readableFileTypes()) patterns << "*." + t << "*." + t.toUpper();
    QDirIterator it(m_folder, patterns, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext() && m_files.size() < kMaxPictures) m_files << it.next();
    // Sorted after the cap: in a folder with more than 500 pictures, the list holds the first 500
    // found, not the first 500 by path.
    m_files.sort(Qt::CaseInsensitive);
    if (!m_delegate->didLoadSource("folder")) {
        // Refused by the delegate: files() has to agree with the grid, which stays empty.
        m_files.clear();
        return;
    }
    // Every cell is sized for a whole thumbnail and a line of name from the start: the list sizes
    // all cells like the first, which has no thumbnail yet.
    QPixmap blank(kThumbSide, kThumbSide);
    blank.fill(Qt::transparent);
    const QIcon placeholder(blank);
    for (const QString& f : m_files) {
        auto* item = new QListWidgetItem(placeholder, QFileInfo(f).fileName(), m_list);
        item->setData(Qt::UserRole, f);
        item->setToolTip(f);
        item->setSizeHint(cellSize());
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    m_nextThumb = 0;
    loadNextThumbnail();
}

bool PictureBrowser::thumbnailsLoaded() const
{
    return m_nextThumb >= m_list->count();
}

void PictureBrowser::loadNextThumbnail()
{
    if (thumbnailsLoaded()) return;
    const QString path = m_list->item(m_nextThumb)->data(Qt::UserRole).toString();
    readThumbnailInBackground(path, QSize(kThumbSide, kThumbSide), this, [this](const QImage& thumb) {
        // One read runs at a time, so m_nextThumb still names the requested row. An unreadable
        // file keeps its blank icon and the chain goes on.
        if (!thumb.isNull()) m_list->item(m_nextThumb)->setIcon(QIcon(QPixmap::fromImage(thumb)));
        ++m_nextThumb;
        loadNextThumbnail();
    });
}

bool PictureBrowser::activateRow(int row)
{
    if (!m_delegate) return false;
    QList<QVariantMap> objects;
    // A row without an item gives an empty list, which the delegate still receives.
    if (QListWidgetItem* item = m_list->item(row)) objects << QVariantMap{{"location", item->data(Qt::UserRole)}};
    return m_delegate->doubleClickedMediaObjects(objects);
}
