#pragma once
// Other applications installed on this desktop, as their freedesktop desktop entries and the
// MIME associations describe them, and starting one on a file with an argument list (never
// through a shell).
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct DesktopApp {
    QString id;          // desktop-file ID ("org.example.Editor.desktop")
    QString filePath;    // the entry's file
    QString name;        // Name, in the user's language when the entry has it
    QString exec;        // Exec with the string escapes (\s, \n, \t, \r, \\) already decoded
    QString tryExec;
    QString icon;
    QString workingDirectory;  // Path
    QStringList mimeTypes;
    QStringList categories;
    bool hidden = false;       // Hidden=true: the entry counts as deleted
    bool noDisplay = false;
};

// What a desktop's application does with an exported picture: photo libraries take a JPEG with
// the picture's metadata, image editors a TIFF.
enum class DesktopAppRole { PhotoLibrary, ImageEditor };

// A program and its arguments, ready to start without a shell.
struct LaunchCommand {
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

namespace DesktopApps {
// Reads one desktop entry; nothing when the file is no application entry (another type, no
// [Desktop Entry] group, unreadable).
std::optional<DesktopApp> readDesktopEntry(const QString& path, const QString& id);

// The folders holding desktop entries, most important first: $XDG_DATA_HOME/applications, then
// each of $XDG_DATA_DIRS/applications.
QStringList applicationFolders();

// Every application entry the user sees, one per desktop-file ID (the most important folder's
// entry wins), hidden ones left out.
std::vector<DesktopApp> installedApplications();

// The applications that open `mimeType`, the user's default first, then the associations added
// in mimeapps.list, then those the entries declare; associations mimeapps.list removes are left out.
std::vector<DesktopApp> applicationsForMimeType(const QString& mimeType);

// The applications that fit a role, by name: image editors open TIFF and are raster-graphics
// programs; photo libraries open JPEG, are photography programs and are not editors already.
std::vector<DesktopApp> applicationsForRole(DesktopAppRole role);

std::optional<DesktopApp> applicationWithId(const QString& id);

// Splits an Exec value into arguments by the Desktop Entry rules: double-quoted arguments with
// \" \` \$ \\ escapes, reserved characters only inside quotes, field codes outside quotes.
// Nothing, with the reason in `error`, for a malformed line.
std::optional<QStringList> splitExec(const QString& exec, QString* error = nullptr);

// The command that opens `filePath` (one argument, never split or quoted) with `app`: %f, %u, %F
// and %U become the path, %i the icon option, %c the name, %k the entry's file, %% a percent;
// deprecated codes are dropped; a line without a file code gets the path as its last argument.
// The program is looked up on PATH. Nothing, with a reason for the user, when the line is
// malformed or names no program that can run.
std::optional<LaunchCommand> commandForOpeningFile(const DesktopApp& app, const QString& filePath,
                                                   QString* error = nullptr);

// The application can be started: its TryExec and its program are found and executable.
bool isInstalled(const DesktopApp& app);

// Starts `app` on `filePath`, detached. False, with a reason for the user, when it cannot start.
bool openFile(const DesktopApp& app, const QString& filePath, QString* error = nullptr);
}
