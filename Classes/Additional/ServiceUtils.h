#pragma once
// Small shared services: screen scale, system version, the text table, the sheet alert, the
// application's folders, the network test and text-field validation. The engine links Qt Core
// only, so what needs windows or the network is reached through hooks the application installs.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// What the services need of the window controller of the current document; the editor's window
// controller implements it.
class ServiceUtilsDocument {
public:
    virtual ~ServiceUtilsDocument() = default;
    // The user-visible text table; empty before the window has loaded.
    virtual QVariantMap lvStrings() const = 0;
    // Shows a sheet alert on the document window with one button and no end handler.
    virtual void showAlertSheet(const QString& message, const QString& informativeText, const QString& buttonTitle) = 0;
    // The window's own full screen, which another program's window cannot be seen over.
    virtual bool isFullScreen() const { return false; }
    virtual void setFullScreenMode(bool on) { (void)on; }
    // Closes the sharing dialog when it is open.
    virtual void closeSharingWindow() {}
};

class ServiceUtils {
public:
    // Text-field types of the validation.
    enum TextFieldType { kPresetName = 0, kSharingLogin = 1, kPresetCode = 2 };

    static double backingScaleFactor();
    static bool isRetina();

    // "%d.%d.%d". Linux has no release that the old-system branches could mean, so the answer is
    // a version above every one they test and the newest branches are taken.
    static QString systemVersion();
    // Replaces the answer of systemVersion (empty restores the default).
    static void setSystemVersion(const QString& version);
    // −1, 0 or 1: 1 when `version` is above the system version on their common components.
    static int currentVersionCompare(const QString& version);

    // The current document's text table; empty while no document is open.
    static QVariantMap sharedStrings();
    // One text of the current document's table; before a window has loaded its table (or with
    // no window at all) the bundle's own table answers, so that no message comes out empty.
    static QString stringForKey(const QString& key);
    // Reads a text table from the bundle's property list of that name; empty when it is missing
    // or unreadable (the reason goes to standard error).
    static QVariantMap loadStringsTable(const QString& name = QStringLiteral("LumivaneMacStrings"));

    static bool needsToShowSmallerSharings();
    // A sheet alert with the message, the button "OK" and no informative text on the current
    // document's window; nothing when no document is open.
    static void displayDropdownAlertViewWithMessage(const QString& message);

    static QString appDocumentsDir();
    // Copies the file into the Overlays folder of the application's folder, making it first.
    static bool copyImageToOverlaysDir(const QString& path);
    // The application's folder in the user's data folder, made when missing; empty when it
    // cannot be made.
    static QString appLibraryDir();

    // Whether the network is reachable. The user default "kForceNetworkReachable" (a BOOL), when
    // present, decides; else the installed reachability query; NO when nothing can tell.
    static bool connectedToNetwork();

    static bool isTextFieldStringValid(const QString& text);
    static bool isTextFieldStringValid(const QString& text, int forTextFieldType);

    // The current document's window controller, or nothing when no document is open.
    static ServiceUtilsDocument* currentDocument();

    // Hooks the application installs. The current document's window controller, or nothing
    // when no document is open (the document controller's currentDocumentController).
    static void setCurrentDocumentProvider(std::function<ServiceUtilsDocument*()> provider);
    // The main window's frame height in points, or nothing when there is no main window.
    static void setMainWindowHeightQuery(std::function<std::optional<double>()> query);
    // Whether the network is reachable, or nothing when the platform cannot tell.
    static void setNetworkReachabilityQuery(std::function<std::optional<bool>()> query);
};

inline const QString kForceNetworkReachableKey = QStringLiteral("kForceNetworkReachable");
