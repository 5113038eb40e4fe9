#pragma once
// The files of the presets manager: an XML property list whose root dictionary holds the format
// version and the archived object. Writes replace the old file only once complete; a damaged
// file is read as far as it is whole and kept aside so that nothing in it is lost.
#include <QString>
#include <QVariant>

namespace PresetArchive {

inline constexpr qlonglong kFormatVersion = 1;

struct ReadResult {
    bool exists = false; // a file was there
    bool damaged = false; // it could not be read whole; `root` holds what was whole
    QString problem; // why it was damaged
    QVariant root; // the archived object, invalid when none could be read
};

ReadResult readFile(const QString& path);
bool writeFile(const QString& path, const QVariant& root, QString* error = nullptr);

// Reads whatever is whole in a property list that may be cut short or broken part way: arrays
// keep their entries that were complete before the damage; a dictionary cut short is kept only
// when the cut lies inside one of its arrays (a step cut between its keys is dropped), except the
// outermost one, which is always answered. Sets `damaged` when anything was cut.
QVariant salvagePropertyList(const QByteArray& xml, bool* damaged, QString* problem);

// Renames the file to "<name>.unreadable" (or "<name>.unreadable-2", ... when taken) beside it,
// copying it when it cannot be renamed. Answers the new path, or an empty string on failure.
QString keepAside(const QString& path);

// Keeps a file that could not be read whole (keepAside) and says so on standard error with how
// many entries were kept and left out. Answers the path it was kept under, or an empty string.
QString keepDamagedFile(const QString& path, const QString& what, const QString& problem, int kept, int dropped);

// One line on standard error.
void report(const QString& line);

} // namespace PresetArchive
