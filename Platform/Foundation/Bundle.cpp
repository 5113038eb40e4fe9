/*
 * Builds paths from the environment or the executable's location for resources, and from the
 * user's data folder for application support, reporting failure as an empty string.
 */
#include "Foundation/Bundle.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString Bundle::resourcesPath()
{
    // An empty variable counts as unset.
    QString env = qEnvironmentVariable("LUMIVANE_RESOURCES");
    if (!env.isEmpty()) return env;
    return QCoreApplication::applicationDirPath() + "/Resources";
}

QString Bundle::pathForResource(const QString& name, const QString& type)
{
    if (name.isEmpty()) return {};
    // A name is a plain file name in the bundle; nothing may step outside the folder.
    if (name.contains('/') || name.contains('\\') || name == ".." || type.contains('/')) return {};
    QString file = type.isEmpty() ? name : name + "." + type;
    QString path = resourcesPath() + "/" + file;
    // A folder of that name does not count as a resource.
    return QFileInfo(path).isFile() ? path : QString();
}

QString Bundle::applicationSupportFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (exe.isEmpty()) exe = "lumivane";
    QString path = base + "/" + exe;
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(path)) return {};
    return path;
}
