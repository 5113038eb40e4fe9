#pragma once
// How an auxiliary window (Preferences, Import, About, Acknowledgements, the sharing dialog, the
// preset share view) talks to the editor that owns it. Both operations are optional.
class QObject;
class QUrl;

class QDWindowControllerDelegate {
public:
    virtual ~QDWindowControllerDelegate() = default;
    // The window is closing. When it ran modally, the owner ends the modal run; the owner then
    // releases the controller (later: the controller may be the caller).
    virtual void qdWindowControllerWantsRelease(QObject* windowController, bool fromModalRepresentation)
    {
        (void)windowController;
        (void)fromModalRepresentation;
    }
    // A window hands a picture file to the editor to open.
    virtual void openImageWithUrl(const QUrl& url, QObject* windowController)
    {
        (void)url;
        (void)windowController;
    }
};
