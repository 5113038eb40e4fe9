#pragma once
// How the auxiliary windows (Import, Preferences, About, ...) report to the editor that owns them:
// that their window is closing and may be released, and that they deliver a picture to open.
#include <QUrl>

class QObject;

class QDWindowControllerDelegate {
public:
    virtual ~QDWindowControllerDelegate() = default;
    // The window is closing; when it ran modally the owner ends that run. The owner releases the
    // window controller (later, never inside this call).
    virtual void qdWindowControllerWantsRelease(QObject* windowController, bool fromModalRepresentation)
    {
        (void)windowController;
        (void)fromModalRepresentation;
    }
    virtual void openImageWithUrl(const QUrl& url, QObject* windowController)
    {
        (void)url;
        (void)windowController;
    }
};
