#pragma once
// What the service panels and the sharing dialog share: their texts, their messages, the look of
// their labels and chooser buttons, the drop-down list of a chooser, and the spinner.
#include "QDPopoverView/QDPopoverView.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class SpinnerView;

namespace SharingText {
// The text-table entry of `key`: the open document's table, else the bundle's.
QString text(const QString& key);
// The message goes out as an alert on the document window.
void alert(const QString& message);
QLabel* makeLabel(const QString& text, QWidget* parent, int pixelSize = 13);
// The chooser look: four spaces, then the title, white, left-aligned, cut at the tail.
void setChooserTitle(QPushButton* button, const QString& title);
QPushButton* makeChooserButton(QWidget* parent);
// Reads a token and its secret from the keychain (moving them out of the user defaults where an
// older version left them); `done` gets both, or empty strings when either is missing.
void readStoredToken(const QString& tokenKey, const QString& secretKey, QObject* context,
                     std::function<void(const QString& token, const QString& secret)> done);
}

// The drop-down list opened by a chooser button: toggled by the button, laid over `host` (the
// window's content view), anchored under the button, its choice stored under a user-defaults key.
class ChoiceList : public QObject, public QDPopoverViewDataSource, public QDPopoverViewDelegate {
    Q_OBJECT
public:
    struct Options {
        std::function<QStringList()> rows;
        QString storageKey;
        int rowHeight = 26;
        int fontPixelSize = 16;
        std::function<bool(int64_t)> separatorBelow;
        // After the stored choice changed.
        std::function<void(int64_t)> picked;
        // After the list closed, whatever the reason.
        std::function<void()> closed;
    };
    ChoiceList(QPushButton* button, Options options, QObject* parent = nullptr);
    ~ChoiceList() override;

    // Opens the list when closed, closes it when open.
    void toggle();
    void close();
    bool isOpen() const { return !m_view.isNull(); }
    QDPopoverView* popoverView() const { return m_view; }
    // The stored index, 0 when absent or negative.
    int64_t storedIndex() const;

    int64_t qdPopoverViewTableCellHeight() override { return m_options.rowHeight; }
    int64_t qdPopoverViewTableViewWidth() override;
    QStringList qdPopoverViewTableViewCellsArray() override { return m_options.rows ? m_options.rows() : QStringList(); }
    int64_t qdPopoverViewSelectedCellIndex() override;
    int64_t qdPopoverViewMaxPopoverHeight() override { return 800; }
    QFont qdPopoverViewFont() override;
    void qdPopoverViewDidSelectCellAtIndex(QDPopoverView* view, int64_t index) override;
    void qdPopoverViewWantsRelease(QDPopoverView* view, bool release) override;
    bool qdPopoverViewHasBottomSeparatorAtIndex(QDPopoverView* view, int64_t index) override;

private:
    QPointer<QPushButton> m_button;
    Options m_options;
    QPointer<QDPopoverView> m_view;
};

// A spinner with its dark background plate, turned by its own timer while spinning.
class PanelSpinner : public QObject {
    Q_OBJECT
public:
    PanelSpinner(QWidget* parent, const QRect& frame);
    ~PanelSpinner() override;
    void start();
    void stop();
    bool isSpinning() const;
    SpinnerView* spinner() const { return m_spinner; }
    QWidget* background() const { return m_background; }

private:
    QWidget* m_background = nullptr;
    SpinnerView* m_spinner = nullptr;
    QTimer* m_timer = nullptr;
};
