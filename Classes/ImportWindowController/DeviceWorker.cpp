#include "ImportWindowController/DeviceWorker.h"

DeviceWorker::DeviceWorker(const QString& name) : m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

DeviceWorker::~DeviceWorker()
{
    m_thread.quit();
    m_thread.wait();
    // Jobs that never ran are dropped with their context; its thread has ended.
    m_context.reset();
}
