#pragma once
// The preset list and the applied-effects history are rewritten whole on every change; two
// editors of one user writing them would lose each other's changes. Whichever editor holds this
// lock is the one that runs.
#include <QLockFile>
#include <QString>
#include <memory>

// Takes the editor lock in `folder` (the application-support folder). Nothing when another editor
// that is still running holds it; a lock left by an editor that died is taken over. When no lock
// can be made there (no folder, no permission) the answer is a lock object that holds nothing.
std::unique_ptr<QLockFile> acquireEditorLock(const QString& folder);
