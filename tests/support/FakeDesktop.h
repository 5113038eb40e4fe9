#pragma once
// A private freedesktop environment for tests: its own XDG data and config folders holding
// desktop entries, and recorder programs that write down the arguments they were started with.
#include "support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <map>

class FakeDesktop {
public:
    FakeDesktop()
    {
        for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
            m_saved[v] = qgetenv(v);
        qputenv("XDG_DATA_HOME", userData().toUtf8());
        qputenv("XDG_DATA_DIRS", (systemData() + ':' + otherSystemData()).toUtf8());
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("etc").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    ~FakeDesktop()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull()) qunsetenv(name.c_str());
            else qputenv(name.c_str(), value);
        }
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    QString path(const QString& rel) const { return m_dir.filePath(rel); }
    QString userData() const { return path("home-data"); }
    QString systemData() const { return path("sys-data"); }
    QString otherSystemData() const { return path("sys-data-2"); }

    // Writes `applications/<relative>` under `dataFolder` with a [Desktop Entry] group.
    QString addEntry(const QString& dataFolder, const QString& relative, const QString& keys) const
    {
        return write(dataFolder + "/applications/" + relative, "[Desktop Entry]\nType=Application\n" + keys + "\n");
    }
    QString write(const QString& file, const QString& text) const
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
        return file;
    }
    // An executable that writes each of its arguments on a line of `<name>.args`.
    QString recorder(const QString& name) const
    {
        const QString program = path("bin/" + name);
        write(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + argsFile(name) +
                           ".part\"\nmv \"" + argsFile(name) + ".part\" \"" + argsFile(name) + "\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }
    QString argsFile(const QString& name) const { return path(name + ".args"); }
    // The arguments `name` was started with, once it has run; nothing after `ms`.
    QStringList recordedArgs(const QString& name, int ms = 10000) const
    {
        QFile f(argsFile(name));
        if (!TestSupport::spinUntil([&] { return f.exists(); }, ms) || !f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir m_dir;
    std::map<std::string, QByteArray> m_saved;
};
