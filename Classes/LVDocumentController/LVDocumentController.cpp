/*
 * Keeps the process-wide controller that owns the open document, records recent files in the user
 * defaults and answers the application's launch and quit events. Opening goes through
 * makeDocument, which stores a document in m_documents before giving it a window controller.
 * Closing comes back as a queued signal to documentClosed, which drops the document and may quit.
 * The static editor lookup reads the front of the same vector, so the services that use it find no
 * editor once it is empty.
 */
#include "LVDocumentController/LVDocumentController.h"
#include "Additional/NotificationNames.h"
#include "Additional/CustomDialog/LVDialog.h"
#include "Additional/ServiceUtils.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "LVDocumentController/ShuffleArray.h"
#include "UI/SoftwareUpdater.h"
#include "MyDocument/MyDocument.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QAction>
#include <QApplication>

namespace {
const QString kRecentDocumentsKey = QStringLiteral("LVRecentDocumentURLs");
}

LVDocumentController& LVDocumentController::sharedDocumentController()
{
    // The lookups may be registered here but not run: they call sharedDocumentController again,
    // and re-entering a static's initialiser is undefined behaviour.
    static LVDocumentController* shared = [] {
        // The shared services find the text table and the alert sheet on the current editor.
        ServiceUtils::setCurrentDocumentProvider([]() -> ServiceUtilsDocument* { return currentDocumentController(); });
        // In-window dialogs lock the current editor while any of them is up.
        LVDialog::setCurrentEditorLookup([]() -> LVDialogEditor* { return currentDocumentController(); });
        return new LVDocumentController;
    }();
    return *shared;
}

LVDocumentController::~LVDocumentController() = default;

MyDocument* LVDocumentController::makeDocument()
{
    auto doc = std::make_unique<MyDocument>();
    MyDocument* d = doc.get();
    m_documents.push_back(std::move(doc));
    d->makeWindowControllers();
    // Queued, so removeWindowController has finished emitting before the list changes or the
    // application quits.
    connect(d, &MyDocument::windowControllerClosed, this, [this, d] { documentClosed(d); }, Qt::QueuedConnection);
    return d;
}

void LVDocumentController::documentClosed(MyDocument* document)
{
    // The pointer is compared, not dereferenced, so a queued call that arrives after
    // closeAllDocuments freed the document does not touch freed memory.
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        if (it->get() == document) {
            std::unique_ptr<MyDocument> gone = std::move(*it);
            m_documents.erase(it);
            gone.release()->deleteLater();
            break;
        }
    }
    if (m_documents.empty() && applicationShouldTerminateAfterLastWindowClosed() && qobject_cast<QApplication*>(qApp) &&
        QApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

MyDocument* LVDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error)
{
    (void)display;
    MyDocument* doc = m_documents.empty() ? nullptr : m_documents.front().get();
    if (!doc) {
        if (!url.isValid()) {
            if (error) *error = "The location is not valid.";
            return nullptr;
        }
        doc = makeDocument();
        doc->showWindows();
    }
    doc->quillmereViewController()->openWithSavingCurrentImageURL(url);
    return doc;
}

MyDocument* LVDocumentController::openUntitledDocumentAndDisplay(bool display, QString*)
{
    if (!m_documents.empty()) return m_documents.front().get();
    MyDocument* doc = makeDocument();
    if (display) doc->showWindows();
    return doc;
}

QuillmereViewController* LVDocumentController::currentDocumentController()
{
    auto& docs = sharedDocumentController().m_documents;
    // hasWindowController is asked first because quillmereViewController creates an editor on
    // demand. Without the test, a mere lookup could bring up a new editor for a document whose
    // window has closed and which waits for its queued removal.
    if (docs.empty() || !docs.front()->hasWindowController()) return nullptr;
    return docs.front()->quillmereViewController();
}

QList<QUrl> LVDocumentController::recentDocumentURLs() const
{
    QList<QUrl> out;
    for (const QString& s : UserDefaults::standard().objectForKey(kRecentDocumentsKey).toStringList()) {
        QUrl u = QUrl::fromLocalFile(s);
        if (!s.isEmpty() && !out.contains(u)) out << u;
    }
    return out;
}

void LVDocumentController::noteNewRecentDocumentURL(const QUrl& url)
{
    if (!url.isLocalFile()) return;
    QStringList list = UserDefaults::standard().objectForKey(kRecentDocumentsKey).toStringList();
    const QString path = url.toLocalFile();
    // Removing first moves a known path to the top: noting C in A, B, C stores C, A, B.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kMaxRecentDocuments) list.removeLast();
    UserDefaults::standard().setObject(list, kRecentDocumentsKey);
}

void LVDocumentController::clearRecentDocuments()
{
    UserDefaults::standard().removeObjectForKey(kRecentDocumentsKey);
}

void LVDocumentController::applicationWillFinishLaunching()
{
    SoftwareUpdater& updater = SoftwareUpdater::sharedUpdater();
    updater.setDelegate([this](const QVariantList& items) { return bestItemFromFeed(items); });
    if (!_checkForUpdatesMenuItem) _checkForUpdatesMenuItem = new QAction("Check for Updates...", this);
    {
        // Each call adds a connection, so this should run once per process; after a second call
        // one click would check twice.
        connect(_checkForUpdatesMenuItem, &QAction::triggered, &updater, [&updater] { updater.checkForUpdates(); });
        _checkForUpdatesMenuItem->setVisible(true);
    }
    updater.setAutomaticallyChecksForUpdates(true);
}

LVDocumentController::TerminateReply LVDocumentController::applicationShouldTerminate()
{
    NotificationCenter::defaultCenter().postNotification(kQDApplicationShouldTerminate);
    QuillmereViewController* editor = currentDocumentController();
    QWidget* window = editor && editor->isWindowLoaded() ? editor->window() : nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    const bool notEdited = !editor || !editor->isDocumentEdited();
    // Both pointers are null when no editor window is loaded and no dialog is up. A loaded window
    // that is not modal differs from the null modal widget, so even an unedited document takes the
    // closing path below, and the quit can then follow from documentClosed.
    if ((notEdited || _noNeedSaveDocument) && window == modal) return TerminateNow;
    if (editor) editor->closeDocumentWithSaving();
    return TerminateCancel;
}

int LVDocumentController::bestItemFromFeed(const QVariantList& items) const
{
    if (items.isEmpty()) return -1;
    // The items' contents are not compared: the indexes are shuffled and the first is offered, so
    // three items give 0, 1 or 2 at random.
    QList<int> order;
    for (int i = 0; i < items.size(); ++i) order << i;
    shuffleList(order);
    return order.first();
}

void LVDocumentController::closeAllDocuments()
{
    // The member is emptied before the documents are destroyed, so code running in their
    // destructors finds no current editor.
    std::vector<std::unique_ptr<MyDocument>> docs = std::move(m_documents);
    m_documents.clear();
    docs.clear();
}
