/*
 * Finds the applications installed on the desktop, orders those that fit a MIME type or a role,
 * and starts one on a file. Queries read the folders and association lists afresh through
 * installedApplications, so nothing is cached and callers get copies. An Exec line is decoded in
 * three steps that must keep their order: readDesktopEntry undoes the string escapes, splitExec
 * undoes the quoting, and commandForOpeningFile replaces the field codes. Each step leaves the
 * syntax of the next one in place. openFile then passes the finished argument list to QProcess, so
 * the file's path is never parsed as command text.
 */
#include "Sharing/DesktopApps.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>

namespace {
// A variable that is set but empty counts as unset, so both cases give the fallback.
QString envOr(const char* name, const QString& fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QStringList splitPathList(const QString& value)
{
    // Relative entries are dropped. cleanPath also takes off a trailing slash, so "/usr/share/"
    // and "/usr/share" become the same text and applicationFolders can recognise the duplicate.
    QStringList out;
    for (const QString& p : value.split(':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(p)) out << QDir::cleanPath(p);
    return out;
}

QString dataHome()
{
    return envOr("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
}

QStringList dataDirs()
{
    return splitPathList(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
}

// The string escapes of a desktop-entry value.
QString unescapeString(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is kept as it stands.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        if (c == 's') out += ' ';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'r') out += '\r';
        else if (c == '\\') out += '\\';
        else out += QChar('\\'), out += c;  // left for the Exec quoting rules (\" \$ ...)
    }
    return out;
}

// A list value: items end with ';', "\;" is a semicolon inside an item.
QStringList splitList(const QString& v)
{
    // Items are split while still escaped and decoded one by one afterwards, because
    // unescapeString does not know "\;". For example "a\;b;c;" gives "a;b" and "c": the escaped
    // semicolon joins the item, the second one ends it, and the last leaves nothing behind. Empty
    // items are dropped, and a missing final semicolon does no harm.
    QStringList out;
    QString item;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (v[i] == ';') {
            if (!item.isEmpty()) out << unescapeString(item);
            item.clear();
        } else {
            item += v[i];
        }
    }
    if (!item.isEmpty()) out << unescapeString(item);
    return out;
}

// The groups of an ini-like file of the Desktop Entry kind (desktop entries, mimeapps.list).
using Group = QHash<QString, QString>;
// Values are returned raw, with their escapes still in them, because only the caller knows whether
// a key holds a string or a list, and splitList must see "\;" before it is decoded. A file that
// cannot be opened gives no groups, which callers treat like a file without the wanted keys.
QHash<QString, Group> readKeyFile(const QString& path)
{
    QHash<QString, Group> groups;
    QFile f(path);
    // Entries are small; anything larger is no desktop entry and is not read whole.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 1 << 20) return groups;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QString current;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Lines before the first group header, lines without "=" and lines with nothing before it
        // are skipped. A group therefore appears in the result only once it has an entry.
        if (current.isEmpty() || eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        Group& g = groups[current];
        if (!g.contains(key)) g.insert(key, line.mid(eq + 1).trimmed());  // the first one counts
    }
    return groups;
}

QString localized(const Group& g, const QString& key)
{
    // The most specific key wins: with the locale "de_DE" and the key "Name", the order is
    // "Name[de_DE]", "Name[de]", "Name". Presence decides, not content, so an empty translation
    // still hides the plain value.
    const QString locale = QLocale().name();  // "de_DE"
    for (const QString& k : {key + '[' + locale + ']', key + '[' + locale.section('_', 0, 0) + ']', key})
        if (g.contains(k)) return unescapeString(g.value(k));
    return QString();
}

bool isTrue(const Group& g, const QString& key)
{
    // A missing key reads as an empty value and so counts as false.
    return g.value(key).compare("true", Qt::CaseInsensitive) == 0;
}

// A program name as an Exec line or TryExec gives it: absolute, or looked up on PATH.
QString findProgram(const QString& name)
{
    if (name.isEmpty()) return QString();
    // A name with a slash is a path and is not looked up on PATH. A relative one such as
    // "bin/tool" is refused, since its meaning would depend on the current directory.
    if (name.contains('/')) {
        const QFileInfo fi(name);
        return fi.isAbsolute() && fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

// Each desktop entry by ID, the first folder's winning, in folder order.
std::vector<DesktopApp> scanApplications()
{
    // Entries marked hidden are still in this result. They have to take their ID first, so that a
    // user's Hidden=true entry masks the system's entry of the same name; installedApplications
    // removes them afterwards.
    std::vector<DesktopApp> apps;
    QSet<QString> seen;
    for (const QString& folder : DesktopApps::applicationFolders()) {
        QDirIterator it(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        QStringList files;
        while (it.hasNext()) files << it.next();
        // QDirIterator promises no order, so sorting keeps the result the same from one call to
        // the next.
        files.sort();
        for (const QString& file : files) {
            QString id = QDir(folder).relativeFilePath(file);
            // The ID comes from the path below the folder, so "kde/viewer.desktop" becomes
            // "kde-viewer.desktop". The association lists name applications by this form.
            id.replace('/', '-');
            if (seen.contains(id)) continue;
            // The ID is taken before the file is read, so an entry that turns out to be unusable
            // still masks those in later folders.
            seen.insert(id);
            if (auto app = DesktopApps::readDesktopEntry(file, id)) apps.push_back(*app);
        }
    }
    return apps;
}

// mimeapps.list files, most important first.
QStringList mimeAppsLists()
{
    QStringList desktops;
    // The names are lower-cased to match the file names built below. With "GNOME" each folder
    // offers "gnome-mimeapps.list" before its plain "mimeapps.list", and the folder's rank counts
    // before either: a plain list in the user's configuration folder comes ahead of a desktop's
    // list in a system folder.
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList folders;
    folders << envOr("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    folders << splitPathList(envOr("XDG_CONFIG_DIRS", "/etc/xdg"));
    folders << dataHome() + "/applications";
    for (const QString& d : dataDirs()) folders << d + "/applications";
    QStringList out;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops) out << folder + '/' + desktop + "-mimeapps.list";
        out << folder + "/mimeapps.list";
    }
    return out;
}

// The first insertion fixes the position, so callers must add the preferred IDs first.
void insertUnique(QStringList& ids, const QString& id)
{
    if (!ids.contains(id)) ids << id;
}
}

std::optional<DesktopApp> DesktopApps::readDesktopEntry(const QString& path, const QString& id)
{
    const auto groups = readKeyFile(path);
    const auto it = groups.find("Desktop Entry");
    if (it == groups.end()) return std::nullopt;
    const Group& g = *it;
    if (g.value("Type") != "Application") return std::nullopt;
    DesktopApp app;
    app.id = id;
    app.filePath = path;
    app.name = localized(g, "Name");
    // Only the string escapes go here. A file's "\\$" becomes "\$", which splitExec then reads
    // inside quotes as a plain dollar sign. Doing both in one pass would confuse the two levels.
    app.exec = unescapeString(g.value("Exec"));
    app.tryExec = unescapeString(g.value("TryExec"));
    app.icon = localized(g, "Icon");
    app.workingDirectory = unescapeString(g.value("Path"));
    app.mimeTypes = splitList(g.value("MimeType"));
    app.categories = splitList(g.value("Categories"));
    app.hidden = isTrue(g, "Hidden");
    app.noDisplay = isTrue(g, "NoDisplay");
    // An entry without a name is shown by its ID less the suffix: "org.example.Editor.desktop"
    // becomes "org.example.Editor".
    if (app.name.isEmpty()) app.name = QFileInfo(id).completeBaseName();
    return app;
}

QStringList DesktopApps::applicationFolders()
{
    QStringList out{dataHome() + "/applications"};
    for (const QString& d : dataDirs()) out << d + "/applications";
    out.removeDuplicates();
    return out;
}

std::vector<DesktopApp> DesktopApps::installedApplications()
{
    std::vector<DesktopApp> apps = scanApplications();
    // Removal has to wait until the whole scan is done; dropping hidden entries earlier would let
    // the entries they mask reappear.
    std::erase_if(apps, [](const DesktopApp& a) { return a.hidden; });
    return apps;
}

std::optional<DesktopApp> DesktopApps::applicationWithId(const QString& id)
{
    for (const DesktopApp& a : installedApplications())
        if (a.id == id) return a;
    return std::nullopt;
}

std::vector<DesktopApp> DesktopApps::applicationsForMimeType(const QString& mimeType)
{
    const std::vector<DesktopApp> apps = installedApplications();
    // The pointers lead into `apps`, which is const and outlives every use of them here.
    auto byId = [&apps](const QString& id) -> const DesktopApp* {
        for (const DesktopApp& a : apps)
            if (a.id == id) return &a;
        return nullptr;
    };

    // A removal in one list holds for that list and the less important ones, the entries' own
    // declarations last of all; an addition holds unless a more important list removed it.
    QStringList defaults, added;
    QSet<QString> removed;
    for (const QString& list : mimeAppsLists()) {
        if (!QFileInfo::exists(list)) continue;
        const auto groups = readKeyFile(list);
        for (const QString& id : splitList(groups.value("Default Applications").value(mimeType)))
            if (!removed.contains(id)) insertUnique(defaults, id);
        for (const QString& id : splitList(groups.value("Added Associations").value(mimeType)))
            if (!removed.contains(id)) insertUnique(added, id);
        // Removals are read last, so they act from the next list on: an ID that one list both adds
        // and removes stays added. Reading them first would reverse that.
        for (const QString& id : splitList(groups.value("Removed Associations").value(mimeType))) removed.insert(id);
    }
    QStringList ordered;
    for (const QString& id : defaults) {
        const DesktopApp* a = byId(id);
        // A default that does not open the type (and is not added for it) is ignored.
        if (a && (a->mimeTypes.contains(mimeType) || added.contains(id))) insertUnique(ordered, id);
    }
    for (const QString& id : added) insertUnique(ordered, id);
    for (const DesktopApp& a : apps)
        if (a.mimeTypes.contains(mimeType) && !removed.contains(a.id)) insertUnique(ordered, a.id);

    // IDs from the lists may name applications that are not installed. They are dropped here,
    // where each ID is matched with its entry.
    std::vector<DesktopApp> out;
    for (const QString& id : ordered)
        if (const DesktopApp* a = byId(id)) out.push_back(*a);
    return out;
}

std::vector<DesktopApp> DesktopApps::applicationsForRole(DesktopAppRole role)
{
    auto isEditor = [](const DesktopApp& a) { return a.categories.contains("RasterGraphics"); };
    std::vector<DesktopApp> out;
    if (role == DesktopAppRole::ImageEditor) {
        for (const DesktopApp& a : applicationsForMimeType("image/tiff"))
            if (isEditor(a)) out.push_back(a);
    } else {
        // Editors are collected first so that a program in both categories that opens TIFF is
        // offered as an editor and not a second time as a photo library. One that opens only JPEG
        // stays a photo library.
        QSet<QString> editors;
        for (const DesktopApp& a : applicationsForMimeType("image/tiff"))
            if (isEditor(a)) editors.insert(a.id);
        for (const DesktopApp& a : applicationsForMimeType("image/jpeg"))
            if (a.categories.contains("Photography") && !editors.contains(a.id)) out.push_back(a);
    }
    // noDisplay entries are left out only for roles; applicationsForMimeType still returns them,
    // since such an entry can be a valid handler for a type.
    std::erase_if(out, [](const DesktopApp& a) { return a.noDisplay; });
    // Being stable, the sort keeps applications with equal names in their order of preference for
    // the type.
    std::stable_sort(out.begin(), out.end(), [](const DesktopApp& a, const DesktopApp& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return out;
}

std::optional<QStringList> DesktopApps::splitExec(const QString& exec, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<QStringList> {
        if (error) *error = why;
        return std::nullopt;
    };
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    QString arg;
    // Tracked apart from the text so that "" yields an empty argument instead of vanishing. It
    // also lets quoted and plain parts join: a"b c"d is the single argument "ab cd".
    bool inArg = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg) args << arg;
            arg.clear();
            inArg = false;
            continue;
        }
        if (c == '"') {
            // A quoted argument: \" \` \$ \\ stand for themselves, the others must be escaped.
            // A field code inside quotes is undefined, so it is refused: the file's path must
            // never reach a program as part of a quoted string (a shell's -c script, say).
            inArg = true;
            // The inner loop starts behind the opening quote and stops on the closing one, which
            // the outer loop's increment then steps over.
            for (++i;; ++i) {
                if (i >= exec.size()) return fail(QStringLiteral("an unterminated quote"));
                const QChar q = exec[i];
                if (q == '"') break;
                if (q == '\\') {
                    if (i + 1 >= exec.size()) return fail(QStringLiteral("an unterminated quote"));
                    const QChar n = exec[++i];
                    if (n != '"' && n != '`' && n != '$' && n != '\\')
                        return fail(QStringLiteral("a backslash before \"%1\" inside quotes").arg(n));
                    arg += n;
                    continue;
                }
                if (q == '`' || q == '$') return fail(QStringLiteral("an unescaped \"%1\" inside quotes").arg(q));
                if (q == '%') {
                    if (i + 1 < exec.size() && exec[i + 1] == '%') {
                        // The percent stays doubled, because commandForOpeningFile still has to
                        // expand the word. A single one would be taken there for the start of a
                        // field code.
                        arg += QStringLiteral("%%");
                        ++i;
                        continue;
                    }
                    return fail(QStringLiteral("a field code inside quotes"));
                }
                arg += q;
            }
            continue;
        }
        if (reserved.contains(c)) return fail(QStringLiteral("the character \"%1\" outside quotes").arg(c));
        arg += c;
        inArg = true;
    }
    if (inArg) args << arg;
    // A successful result thus has at least one word, which isInstalled relies on when it takes
    // the first.
    if (args.isEmpty()) return fail(QStringLiteral("no program"));
    return args;
}

std::optional<LaunchCommand> DesktopApps::commandForOpeningFile(const DesktopApp& app, const QString& filePath,
                                                                QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<LaunchCommand> {
        if (error) *error = why;
        return std::nullopt;
    };
    QString why;
    const std::optional<QStringList> words = splitExec(app.exec, &why);
    // The texts go into one arg() call, so that a "%2" in an application's name is not mistaken
    // for a placeholder.
    if (!words) return fail(QStringLiteral("The command line of \"%1\" (%2) is malformed: %3.").arg(app.name, app.filePath, why));

    QStringList args;
    bool gaveFile = false;
    for (const QString& word : *words) {
        // Codes that stand alone add or remove whole arguments.
        if (word == "%f" || word == "%F" || word == "%u" || word == "%U") {
            if (gaveFile) return fail(QStringLiteral("The command line of \"%1\" (%2) names the file twice.").arg(app.name, app.filePath));
            args << filePath;
            gaveFile = true;
            continue;
        }
        if (word == "%i") {
            // Without an icon the option goes too, as "--icon" alone would swallow the next
            // argument.
            if (!app.icon.isEmpty()) args << QStringLiteral("--icon") << app.icon;
            continue;
        }
        if (word == "%d" || word == "%D" || word == "%n" || word == "%N" || word == "%v" || word == "%m") continue;
        // Codes within a word are expanded in place and the word remains one argument: "--file=%f"
        // with "/tmp/a b.png" gives "--file=/tmp/a b.png". Inserted text is not scanned again, so
        // a percent in the path stays as it is.
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != '%') {
                out += word[i];
                continue;
            }
            // A percent at the end of the word gives a null code, which ends in the malformed case
            // below. So do %F, %U and %i inside a longer word, since they are accepted only when
            // they stand alone.
            const QChar code = i + 1 < word.size() ? word[++i] : QChar();
            if (code == '%') out += '%';
            else if (code == 'c') out += app.name;
            else if (code == 'k') out += app.filePath;
            else if (code == 'f' || code == 'u') {
                if (gaveFile) return fail(QStringLiteral("The command line of \"%1\" (%2) names the file twice.").arg(app.name, app.filePath));
                out += filePath;
                gaveFile = true;
            } else if (QStringLiteral("dDnNvm").contains(code)) {
                continue;
            } else {
                return fail(QStringLiteral("The command line of \"%1\" (%2) is malformed: an unknown field code \"%%3\".")
                                .arg(app.name, app.filePath, code.isNull() ? QString() : QString(code)));
            }
        }
        args << out;
    }
    // Entries that take no file are still asked to open this one.
    if (!gaveFile) args << filePath;
    if (args.first().isEmpty()) return fail(QStringLiteral("The command line of \"%1\" (%2) names no program.").arg(app.name, app.filePath));

    LaunchCommand command;
    command.program = findProgram(args.takeFirst());
    if (command.program.isEmpty())
        return fail(QStringLiteral("The program of \"%1\" cannot be found or is not executable.").arg(app.name));
    command.arguments = args;
    command.workingDirectory = app.workingDirectory;
    return command;
}

bool DesktopApps::isInstalled(const DesktopApp& app)
{
    if (app.hidden) return false;
    if (!app.tryExec.isEmpty() && findProgram(app.tryExec).isEmpty()) return false;
    const std::optional<QStringList> words = splitExec(app.exec);
    // A malformed line still counts, so that choosing the application says what is wrong with it.
    return !words || !findProgram(words->first()).isEmpty();
}

bool DesktopApps::openFile(const DesktopApp& app, const QString& filePath, QString* error)
{
    const std::optional<LaunchCommand> command = commandForOpeningFile(app, filePath, error);
    if (!command) return false;
    QProcess process;
    process.setProgram(command->program);
    process.setArguments(command->arguments);
    // A folder that does not exist is passed over, and the program starts in the current one.
    if (!command->workingDirectory.isEmpty() && QFileInfo(command->workingDirectory).isDir())
        process.setWorkingDirectory(command->workingDirectory);
    // The detached program gets an empty input and does not share this process's standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached()) return true;
    if (error) *error = QStringLiteral("\"%1\" could not be started: %2").arg(app.name, process.errorString());
    return false;
}
