#include "Foundation/WorkerThread.h"
#include <thread>

namespace {
thread_local WorkerThread::State* t_current = nullptr;
}

std::shared_ptr<WorkerThread::State> WorkerThread::start(std::function<void()> body)
{
    auto state = std::make_shared<State>();
    std::thread([state, body = std::move(body)] {
        t_current = state.get();
        body();
        state->finished = true;
        t_current = nullptr;
    }).detach();
    return state;
}

WorkerThread::State* WorkerThread::current()
{
    return t_current;
}

bool WorkerThread::currentIsCancelled()
{
    return t_current && t_current->cancelled.load(std::memory_order_relaxed);
}

WorkerThread::State* WorkerThread::adoptCurrent(State* state)
{
    State* previous = t_current;
    t_current = state;
    return previous;
}
