#pragma once
// A detached worker thread with a cancel flag that its body reads.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class WorkerThread {
public:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        // Blocks until the body has returned; the caller sleeps, it does not spin.
        void waitFinished() const { finished.wait(false); }
    };

    // Starts `body` on a new thread. The returned handle cancels it; the thread itself finds its
    // own state through current().
    static std::shared_ptr<State> start(std::function<void()> body);
    // The state of the worker the caller runs on, or nullptr on a thread not made here.
    static State* current();
    static bool currentIsCancelled();
    // Makes `state` the current one of the calling thread and answers the one it had: a pool
    // thread running part of a worker's loop answers that worker's cancel flag meanwhile.
    static State* adoptCurrent(State* state);
    // Waits until every worker started here has returned, at most `limit`; true when none runs.
    // A program calls it before it returns from main: a worker still running while the program's
    // static objects are destroyed would use them after their end.
    static bool waitForAll(std::chrono::milliseconds limit);
};
