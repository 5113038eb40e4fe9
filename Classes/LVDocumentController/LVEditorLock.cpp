#include "LVDocumentController/LVEditorLock.h"
#include <QDir>

std::unique_ptr<QLockFile> acquireEditorLock(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath("editor.lock"));
    // Only a holder that no longer runs makes the lock stale, however long an editor stays open.
    lock->setStaleLockTime(0);
    if (folder.isEmpty() || lock->tryLock(0)) return lock;
    // A folder that cannot hold the lock cannot hold presets either: nothing there to protect.
    if (lock->error() != QLockFile::LockFailedError) return lock;
    return nullptr;
}
