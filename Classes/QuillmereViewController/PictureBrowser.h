#pragma once
// A small browser of the pictures in the user's Pictures folder: thumbnails in a grid, a double
// click opens one in the editor. The editor answers which sources load and handles the clicks.
#include <QDialog>
#include <QStringList>
#include <QVariantMap>

class QListWidget;
class QListWidgetItem;
class QuillmereViewController;

class PictureBrowser : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxPictures = 500;
    static constexpr int kThumbSide = 120;

    PictureBrowser(QuillmereViewController* delegate, const QString& folder, QWidget* parent = nullptr);
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    // The picture files listed, in display order.
    QStringList files() const { return m_files; }
    QListWidget* list() const { return m_list; }
    // Reports a double click on the picture at `row`, as the grid does.
    bool activateRow(int row);
    // The cell of one picture: its thumbnail with its name below.
    QSize cellSize() const;
    // Every thumbnail has been read (they are read one after another on a worker).
    bool thumbnailsLoaded() const;

private:
    void loadSource();
    void loadNextThumbnail();

    QuillmereViewController* m_delegate;
    QString m_folder;
    QStringList m_files;
    QListWidget* m_list = nullptr;
    int m_nextThumb = 0;
};
