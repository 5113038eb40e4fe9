#include "Additional/ServiceUtils.h"
#include "Foundation/ScreenInfo.h"
#include "LVDocumentController/LVDocumentController.h"
#include "LVDocumentController/LVInstanceChannel.h"
#include "MyDocument/MyDocument.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "Sharing/NetworkReachability.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QScreen>
#include <QUrl>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("lumivane");
    QApplication::setApplicationDisplayName("Lumivane");
    QApplication::setApplicationVersion("0.1");
    QApplication::setDesktopFileName("lumivane");
    if (QScreen* screen = QGuiApplication::primaryScreen()) ScreenInfo::setBackingScaleFactor(screen->devicePixelRatio());

    QCommandLineParser parser;
    parser.setApplicationDescription("Photo-effects editor");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("pictures", "Pictures to open.", "[PICTURE...]");
    parser.process(app);
    QStringList files;
    for (const QString& arg : parser.positionalArguments()) {
        // file:// URLs come from file managers; anything else is a path.
        const QUrl url(arg);
        files << QFileInfo(url.isLocalFile() ? url.toLocalFile() : arg).absoluteFilePath();
    }

    LVInstanceChannel channel;
    if (channel.sendToRunningInstance(files)) return 0;

    ServiceUtils::setNetworkReachabilityQuery(&NetworkReachability::isReachable);
    LVDocumentController& documents = LVDocumentController::sharedDocumentController();
    documents.applicationWillFinishLaunching();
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
    return result;
}
