/*
 * Answers questions about the system, the current document and the network, mostly through
 * functions the application installs at run time. These live in one shared structure behind one
 * mutex: setters replace them under the lock, and readers copy the function under the lock but
 * call it after releasing it. Where a function is not installed or has no answer, a fixed fallback
 * applies. Texts come from the current document's table first and then from the bundle's.
 */
#include "Additional/ServiceUtils.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/ScreenInfo.h"
#include "Foundation/UserDefaults.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>
#include <mutex>

namespace {

struct Hooks {
    std::mutex mutex;
    QString systemVersion;
    std::function<ServiceUtilsDocument*()> document;
    std::function<std::optional<double>()> mainWindowHeight;
    std::function<std::optional<bool>()> reachability;
};

Hooks& hooks()
{
    // A local static is built on first use, and the language makes that initialisation
    // thread-safe.
    static Hooks h;
    return h;
}

// Above every system version the old-system branches test.
const QString kDefaultSystemVersion = QStringLiteral("15.0.0");

ServiceUtilsDocument* currentDocumentFromHook()
{
    // The function is copied so that it runs without the lock. The mutex is not recursive, so a
    // provider that called back into these services, for instance for the system version, would
    // otherwise deadlock.
    std::function<ServiceUtilsDocument*()> f;
    {
        std::lock_guard lock(hooks().mutex);
        f = hooks().document;
    }
    return f ? f() : nullptr;
}

bool isAsciiLetterOrDigit(QChar c)
{
    // Only ASCII passes: accented letters and digits of other scripts are refused, which Qt's own
    // character tests would accept.
    ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

} // namespace

double ServiceUtils::backingScaleFactor()
{
    return ScreenInfo::backingScaleFactor();
}

bool ServiceUtils::isRetina()
{
    return ScreenInfo::backingScaleFactor() > 1.0;
}

QString ServiceUtils::systemVersion()
{
    std::lock_guard lock(hooks().mutex);
    return hooks().systemVersion.isEmpty() ? kDefaultSystemVersion : hooks().systemVersion;
}

void ServiceUtils::setSystemVersion(const QString& version)
{
    std::lock_guard lock(hooks().mutex);
    hooks().systemVersion = version;
}

int ServiceUtils::currentVersionCompare(const QString& version)
{
    // An empty version counts as equal to the system's.
    if (version.isEmpty()) return 0;
    const QStringList mine = version.split('.');
    const QStringList system = systemVersion().split('.');
    // Extra components on either side are ignored. Against system 15.0.0, "15" gives 0, "15.0.1"
    // gives 1 and "10.15" gives -1, because the first difference decides.
    for (qsizetype i = 0; i < std::min(mine.size(), system.size()); ++i) {
        // A component that is not a number reads as 0, as a C integer conversion would.
        int a = mine[i].toInt(), b = system[i].toInt();
        if (a < b) return -1;
        if (a > b) return 1;
    }
    return 0;
}

QVariantMap ServiceUtils::sharedStrings()
{
    ServiceUtilsDocument* doc = currentDocumentFromHook();
    return doc ? doc->lvStrings() : QVariantMap();
}

QString ServiceUtils::stringForKey(const QString& key)
{
    const QVariantMap strings = sharedStrings();
    // The test is for the key and not for a non-empty text, so an empty entry in the document's
    // table is answered as it stands.
    if (strings.contains(key)) return strings.value(key).toString();
    // The bundle's table is read on the first miss and kept for the life of the process, even if
    // it came back empty.
    static const QVariantMap bundleStrings = loadStringsTable();
    return bundleStrings.value(key).toString();
}

QVariantMap ServiceUtils::loadStringsTable(const QString& name)
{
    QString path = Bundle::pathForResource(name, "plist");
    if (path.isEmpty()) {
        std::fprintf(stderr, "No text table %s in the bundle\n", qPrintable(name));
        return {};
    }
    QString error;
    QVariant v = PropertyList::readFile(path, &error);
    // This covers both a failed read and a property list whose root is not a dictionary.
    if (v.typeId() != QMetaType::QVariantMap) {
        std::fprintf(stderr, "Text table %s unreadable: %s\n", qPrintable(name), qPrintable(error));
        return {};
    }
    return v.toMap();
}

bool ServiceUtils::needsToShowSmallerSharings()
{
    std::function<std::optional<double>()> f;
    {
        std::lock_guard lock(hooks().mutex);
        f = hooks().mainWindowHeight;
    }
    std::optional<double> h = f ? f() : std::nullopt;
    // An unknown height counts as small; a height of exactly 768 does not.
    return !h || *h < 768.0;
}

void ServiceUtils::displayDropdownAlertViewWithMessage(const QString& message)
{
    if (ServiceUtilsDocument* doc = currentDocumentFromHook()) doc->showAlertSheet(message, QString(), QStringLiteral("OK"));
}

QString ServiceUtils::appDocumentsDir()
{
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
}

bool ServiceUtils::copyImageToOverlaysDir(const QString& path)
{
    QString lib = appLibraryDir();
    if (lib.isEmpty() || path.isEmpty()) return false;
    QString dir = lib + "/Overlays";
    if (!QDir().mkpath(dir)) return false;
    // QFile::copy does not overwrite, so the answer is false when the folder already holds a file
    // of that name.
    return QFile::copy(path, dir + "/" + QFileInfo(path).fileName());
}

QString ServiceUtils::appLibraryDir()
{
    return Bundle::applicationSupportFolder();
}

bool ServiceUtils::connectedToNetwork()
{
    UserDefaults& d = UserDefaults::standard();
    // The stored value wins in both directions, so a stored NO reports no network without asking
    // the query.
    if (d.hasKey(kForceNetworkReachableKey)) return d.boolForKey(kForceNetworkReachableKey);
    std::function<std::optional<bool>()> f;
    {
        std::lock_guard lock(hooks().mutex);
        f = hooks().reachability;
    }
    std::optional<bool> r = f ? f() : std::nullopt;
    return r.value_or(false);
}

bool ServiceUtils::isTextFieldStringValid(const QString& text)
{
    // Only leading white space is refused here. Empty text is valid, and so are spaces inside or
    // at the end.
    if (!text.isEmpty() && text.front().isSpace()) return false;
    for (QChar c : text)
        if (!isAsciiLetterOrDigit(c) && c != QLatin1Char(' ')) return false;
    return true;
}

bool ServiceUtils::isTextFieldStringValid(const QString& text, int forTextFieldType)
{
    if (!text.isEmpty() && text.front().isSpace()) return false;
    // Only preset codes are limited to letters and digits, without spaces: "AB 12" fails as a
    // code. Other types accept any characters after the leading-space test, so "a-b" passes here
    // but not in the overload without a type.
    if (forTextFieldType == kPresetCode)
        for (QChar c : text)
            if (!isAsciiLetterOrDigit(c)) return false;
    return true;
}

void ServiceUtils::setCurrentDocumentProvider(std::function<ServiceUtilsDocument*()> provider)
{
    std::lock_guard lock(hooks().mutex);
    hooks().document = std::move(provider);
}

void ServiceUtils::setMainWindowHeightQuery(std::function<std::optional<double>()> query)
{
    std::lock_guard lock(hooks().mutex);
    hooks().mainWindowHeight = std::move(query);
}

void ServiceUtils::setNetworkReachabilityQuery(std::function<std::optional<bool>()> query)
{
    std::lock_guard lock(hooks().mutex);
    hooks().reachability = std::move(query);
}

ServiceUtilsDocument* ServiceUtils::currentDocument()
{
    return currentDocumentFromHook();
}
