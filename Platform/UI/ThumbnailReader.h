#pragma once
// Small previews of picture files for lists and buttons, read off the main thread: some files take
// seconds to decode even at a small size (thousands of JPEG scans), and the window must keep
// answering meanwhile.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

// Reads `path` scaled to fit `box` (turned upright) on a worker and hands the result to `done` on
// the main thread, unless `context` is gone by then. A file that cannot be read, or claims more
// than 50 megapixels, gives a null image.
void readThumbnailInBackground(const QString& path, QSize box, QObject* context, std::function<void(const QImage&)> done);
