#pragma once
// The shared document controller and application delegate: it keeps the one-document rule, the
// recent documents, the quit sequence and the software-update wiring.
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <memory>
#include <vector>

class MyDocument;
class QAction;
class QuillmereViewController;
class SoftwareUpdater;

class LVDocumentController : public QObject {
    Q_OBJECT
public:
    enum TerminateReply { TerminateNow, TerminateCancel };
    static constexpr int kMaxRecentDocuments = 10;

    static LVDocumentController& sharedDocumentController();
    ~LVDocumentController() override;

    const std::vector<std::unique_ptr<MyDocument>>& documents() const { return m_documents; }
    // Opens the file in the one document (made when none is open, and always shown).
    MyDocument* openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error = nullptr);
    // The open document when there is one; otherwise a new untitled document.
    MyDocument* openUntitledDocumentAndDisplay(bool display, QString* error = nullptr);
    bool hasEditedDocuments() const { return false; }
    // The editor of the first document, or nothing while no document is open.
    static QuillmereViewController* currentDocumentController();

    // Recent documents, newest first; stored in the user defaults.
    QList<QUrl> recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QUrl& url);
    void clearRecentDocuments();

    // ---- Application delegate.
    void applicationWillFinishLaunching();
    TerminateReply applicationShouldTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    bool noNeedSaveDocument() const { return _noNeedSaveDocument; }
    void setNoNeedSaveDocument(bool v) { _noNeedSaveDocument = v; }
    QAction* checkForUpdatesMenuItem() const { return _checkForUpdatesMenuItem; }
    void setCheckForUpdatesMenuItem(QAction* a) { _checkForUpdatesMenuItem = a; }

    // The update framework's question: which feed item to offer (the index into `items`), or -1.
    int bestItemFromFeed(const QVariantList& items) const;

    // Closes and frees every document at once (tests and the end of the application).
    void closeAllDocuments();

private:
    LVDocumentController() = default;
    MyDocument* makeDocument();
    void documentClosed(MyDocument* document);

    std::vector<std::unique_ptr<MyDocument>> m_documents;
    QAction* _checkForUpdatesMenuItem = nullptr;
    bool _noNeedSaveDocument = false;
};

