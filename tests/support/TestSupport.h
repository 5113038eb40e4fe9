#pragma once
// Shared helpers of the test executables.
#include "Foundation/UserDefaults.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace TestSupport {
// Makes the application object the test executable needs (a GUI one where the library links Qt
// Gui); defined once per executable.
void createApplication(int& argc, char** argv);

// Spins the event loop until `done` answers true or `ms` pass; answers whether it became true.
// The default deadline only tells a hang: a wait ends as soon as its condition holds, and a loaded
// machine running sanitized test executables side by side can take many seconds for what takes
// milliseconds alone.
constexpr int kHangDeadlineMs = 120000;
inline bool spinUntil(const std::function<bool()>& done, int ms = kHangDeadlineMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The settings file of the whole test executable.
inline QString& mainDefaultsPath()
{
    static QString path;
    return path;
}

// Points the settings at a file of a test's own while it lives, then back at the executable's file.
// The test's settings are written out first, while their folder still exists: settings left
// pointing into a folder that has been removed would make it again when they are written at exit.
// Declare it after the folder, so that it goes first.
class ScopedDefaults {
public:
    ScopedDefaults() = default;
    ScopedDefaults(const ScopedDefaults&) = delete;
    ScopedDefaults& operator=(const ScopedDefaults&) = delete;
    ~ScopedDefaults()
    {
        if (m_used) UserDefaults::setFilePath(mainDefaultsPath());
    }
    void use(const QString& path)
    {
        UserDefaults::setFilePath(path);
        m_used = true;
    }

private:
    bool m_used = false;
};

// Lets queued main-thread work run.
inline void drainEvents()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
}
