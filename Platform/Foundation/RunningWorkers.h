#pragma once
// How many workers started by WorkerThread have not returned yet (the end-to-end checks' probe
// asks whether the editor has settled). Kept apart from WorkerThread.h, which every effect includes.
int runningWorkerCount();
