#pragma once
// One thread for the blocking calls of a camera or scanner library. Work runs there in order;
// its result comes back on the main thread to the receiver, which owns the worker and so
// outlives every result it can be sent.
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

class DeviceWorker {
public:
    explicit DeviceWorker(const QString& name);
    // Waits for the running job: whoever destroys the worker cancels it first.
    ~DeviceWorker();
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    template <typename Result>
    void run(QObject* receiver, std::function<Result()> work, std::function<void(Result)> done)
    {
        QMetaObject::invokeMethod(m_context.get(), [receiver, work = std::move(work), done = std::move(done)] {
            Result r = work();
            QMetaObject::invokeMethod(receiver, [done, r = std::move(r)] { done(r); }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context;
};
