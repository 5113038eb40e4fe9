/*
 * Queues work on the application's event loop, where delayed calls share a small state with their
 * handle.
 */
#include "Foundation/MainQueue.h"
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

void MainQueue::async(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the work is dropped.
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool MainQueue::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

DelayedCall DelayedCall::after(int milliseconds, std::function<void()> fn)
{
    DelayedCall call;
    call.m_state = std::make_shared<int>(0);
    // The timer shares the state, so destroying the handle does not cancel the call.
    auto state = call.m_state;
    QTimer::singleShot(std::max(0, milliseconds), QCoreApplication::instance(), [state, fn = std::move(fn)] {
        if (*state != 0) return;
        *state = 1;
        // Already marked as fired, so isPending() is false inside the call.
        fn();
    });
    return call;
}

void DelayedCall::cancel()
{
    if (m_state && *m_state == 0) *m_state = 2;
}

bool DelayedCall::isPending() const
{
    return m_state && *m_state == 0;
}
