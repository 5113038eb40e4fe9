/*
 * Starts the editor as a single instance and runs it until its event loop ends. The command line
 * becomes a list of absolute paths, which is first offered to an editor already running; only if
 * none takes it, and the editor lock is obtained, does this process go on. It then installs the
 * hooks that lower layers call, starts listening for files from later launches and opens its own
 * documents. On the way out, documents are closed before background work is waited for.
 */
#include "Additional/ServiceUtils.h"
#include "Foundation/Bundle.h"
#include "Foundation/ScreenInfo.h"
#include "Foundation/WorkerThread.h"
#include "LVDocumentController/LVDocumentController.h"
#include "LVDocumentController/LVEditorLock.h"
#include "LVDocumentController/LVInstanceChannel.h"
#include "MyDocument/MyDocument.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "Sharing/NetworkReachability.h"
#include "UI/ImageConversion.h"
#include "UI/WidgetProbe.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("lumivane");
    QApplication::setApplicationDisplayName("Lumivane");
    QApplication::setApplicationVersion("0.1");
    QApplication::setDesktopFileName("lumivane");
    // Off unless the end-to-end checks ask for it.
    WidgetProbe::startIfAsked();
    if (QScreen* screen = QGuiApplication::primaryScreen()) ScreenInfo::setBackingScaleFactor(screen->devicePixelRatio());

    QCommandLineParser parser;
    parser.setApplicationDescription("Photo-effects editor");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("pictures", "Pictures to open.", "[PICTURE...]");
    // Help, version and unknown options end the program here, before another instance is
    // contacted.
    parser.process(app);
    QStringList files;
    for (const QString& arg : parser.positionalArguments()) {
        // file:// URLs come from file managers; anything else is a path.
        const QUrl url(arg);
        // Made absolute here because a relative path only has meaning in this process's working
        // folder, and the list may go to another process.
        files << QFileInfo(url.isLocalFile() ? url.toLocalFile() : arg).absoluteFilePath();
    }

    LVInstanceChannel channel;
    // An empty list is sent too: the receiving side answers it by showing an untitled document.
    if (channel.sendToRunningInstance(files)) return 0;
    // An editor that runs but did not take the files must not have a second one beside it.
    const std::unique_ptr<QLockFile> lock = acquireEditorLock(Bundle::applicationSupportFolder());
    // The lock object lives until main returns, so it is held through shutdown as well.
    if (!lock) {
        QMessageBox::critical(nullptr, QStringLiteral("Lumivane"),
                              QStringLiteral("Lumivane is already running but does not answer. Close it, then try again."));
        return 1;
    }

    ServiceUtils::setNetworkReachabilityQuery(&NetworkReachability::isReachable);
    ImageConversion::installBmpFallbackReader();
    // Asked anew on each call, since the current document can change. Without a loaded window
    // there is no height to give, hence the empty optional.
    ServiceUtils::setMainWindowHeightQuery([]() -> std::optional<double> {
        QuillmereViewController* editor = LVDocumentController::currentDocumentController();
        if (!editor || !editor->isWindowLoaded()) return std::nullopt;
        return editor->window()->frameGeometry().height();
    });
    LVDocumentController& documents = LVDocumentController::sharedDocumentController();
    documents.applicationWillFinishLaunching();
    // Listening starts after the hooks and the launch step, so files handed over by another launch
    // meet an editor that is set up.
    channel.listen([&documents](const QStringList& handed) {
        if (handed.isEmpty()) {
            MyDocument* doc = documents.openUntitledDocumentAndDisplay(true);
            if (doc) doc->showWindows();
            return;
        }
        for (const QString& f : handed) documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(f), true);
    });
    if (files.isEmpty()) documents.openUntitledDocumentAndDisplay(true);
    for (const QString& f : files) documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(f), true);

    const int result = app.exec();
    documents.closeAllDocuments();
    // Background reads (frame previews) and renders still running would outlive the program's
    // static objects.
    WorkerThread::waitForAll(std::chrono::seconds(5));
    return result;
}
