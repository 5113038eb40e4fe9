/*
 * Decodes a scaled preview on a worker, then goes back to the main queue to deliver it.
 */
#include "UI/ThumbnailReader.h"
#include "Foundation/MainQueue.h"
#include "Foundation/WorkerThread.h"
#include <QImageReader>
#include <QPointer>

void readThumbnailInBackground(const QString& path, QSize box, QObject* context, std::function<void(const QImage&)> done)
{
    QPointer<QObject> guard(context);
    WorkerThread::start([path, box, guard, done = std::move(done)] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QImage thumb;
        const QSize s = reader.size();
        // The product is taken as double, so a huge claimed size cannot overflow int; a rejected
        // file leaves thumb null.
        if (s.isValid() && !s.isEmpty() && double(s.width()) * s.height() < 50000000.0) {
            reader.setScaledSize(s.scaled(box, Qt::KeepAspectRatio));
            thumb = reader.read();
        }
        MainQueue::async([guard, done, thumb] {
            if (guard) done(thumb);
        });
    });
}
