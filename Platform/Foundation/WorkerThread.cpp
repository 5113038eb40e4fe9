/*
 * Runs each body on a detached thread and counts those still running. The shared State carries the
 * cancel and finished flags between the handle's holder and the thread, which finds it through
 * t_current.
 */
#include "Foundation/WorkerThread.h"
#include "Foundation/RunningWorkers.h"
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
thread_local WorkerThread::State* t_current = nullptr;

// Workers started and not yet returned.
struct Running {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};

Running& running()
{
    // Never destroyed: a worker may finish while the program's statics are being destroyed.
    static Running* r = new Running;
    return *r;
}
}

std::shared_ptr<WorkerThread::State> WorkerThread::start(std::function<void()> body)
{
    auto state = std::make_shared<State>();
    Running& r = running();
    {
        std::lock_guard l(r.lock);
        // Counted before the thread exists, so waitForAll cannot miss a worker that is just
        // starting.
        ++r.count;
    }
    // The captured state keeps the flags alive even if the caller drops the handle.
    std::thread([state, body = std::move(body), &r] {
        t_current = state.get();
        body();
        t_current = nullptr;
        state->finished = true;
        state->finished.notify_all();
        std::lock_guard l(r.lock);
        --r.count;
        r.changed.notify_all();
    }).detach();
    return state;
}

WorkerThread::State* WorkerThread::current()
{
    return t_current;
}

bool WorkerThread::currentIsCancelled()
{
    // Relaxed is enough because the flag publishes no other data.
    return t_current && t_current->cancelled.load(std::memory_order_relaxed);
}

WorkerThread::State* WorkerThread::adoptCurrent(State* state)
{
    State* previous = t_current;
    t_current = state;
    // The caller passes this back afterwards to restore the thread's own state.
    return previous;
}

bool WorkerThread::waitForAll(std::chrono::milliseconds limit)
{
    Running& r = running();
    std::unique_lock l(r.lock);
    return r.changed.wait_for(l, limit, [&] { return r.count == 0; });
}

int runningWorkerCount()
{
    Running& r = running();
    std::lock_guard l(r.lock);
    return r.count;
}
