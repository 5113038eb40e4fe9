#include "Foundation/Parallel.h"
#include "Foundation/WorkerThread.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// Set while a thread runs ranges of a loop, so that a loop inside a body runs serially instead of
// waiting for the pool it is part of.
thread_local bool t_inLoop = false;

int affinityCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

class Pool {
public:
    explicit Pool(int threads)
    {
        for (int i = 1; i < threads; ++i) m_workers.emplace_back([this] { workerLoop(); });
    }

    // Never destroyed: workers block on the condition for the life of the process, and a static
    // destructor joining them would race with loops still running at exit.
    std::mutex busy;

    void run(int64_t n, int64_t grain, const std::function<void(int64_t, int64_t)>& body)
    {
        {
            std::lock_guard l(m_mutex);
            m_body = &body;
            m_n = n;
            m_grain = grain;
            m_next = 0;
            m_cancelState = WorkerThread::current();
            m_active = int(m_workers.size());
            ++m_generation;
        }
        m_wake.notify_all();
        take();
        std::unique_lock l(m_mutex);
        m_done.wait(l, [this] { return m_active == 0; });
        m_body = nullptr;
        // A range that threw (memory that could not be had) ends the loop for its caller, on
        // the caller's thread, as a serial loop would have.
        if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    // Runs ranges until none is left.
    void take()
    {
        t_inLoop = true;
        for (;;) {
            const int64_t begin = m_next.fetch_add(m_grain, std::memory_order_relaxed);
            if (begin >= m_n) break;
            try {
                (*m_body)(begin, std::min(m_n, begin + m_grain));
            } catch (...) {
                // No range after it is started; the first failure is handed to the caller.
                m_next = m_n;
                std::lock_guard l(m_mutex);
                if (!m_failure) m_failure = std::current_exception();
            }
        }
        t_inLoop = false;
    }

    void workerLoop()
    {
        uint64_t seen = 0;
        for (;;) {
            WorkerThread::State* cancel = nullptr;
            {
                std::unique_lock l(m_mutex);
                m_wake.wait(l, [&] { return m_generation != seen; });
                seen = m_generation;
                cancel = m_cancelState;
            }
            WorkerThread::State* previous = WorkerThread::adoptCurrent(cancel);
            take();
            WorkerThread::adoptCurrent(previous);
            std::lock_guard l(m_mutex);
            if (--m_active == 0) m_done.notify_one();
        }
    }

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    uint64_t m_generation = 0;
    int m_active = 0;
    const std::function<void(int64_t, int64_t)>* m_body = nullptr;
    int64_t m_n = 0, m_grain = 1;
    std::atomic<int64_t> m_next{0};
    WorkerThread::State* m_cancelState = nullptr;
    std::exception_ptr m_failure;
};

Pool& pool()
{
    static Pool* p = new Pool(Parallel::threadCount());
    return *p;
}

} // namespace

int Parallel::threadCount()
{
    static const int n = affinityCount();
    return n;
}

int64_t Parallel::grainFor(int64_t n, int bandsPerThread)
{
    const int64_t bands = int64_t(threadCount()) * std::max(1, bandsPerThread);
    return std::max<int64_t>(1, (n + bands - 1) / bands);
}

void Parallel::forRanges(int64_t n, int64_t grain, const std::function<void(int64_t, int64_t)>& body)
{
    if (n <= 0) return;
    grain = std::max<int64_t>(1, grain);
    Pool& p = pool();
    std::unique_lock busy(p.busy, std::try_to_lock);
    if (t_inLoop || threadCount() == 1 || n <= grain || !busy.owns_lock()) {
        struct Restore {
            bool outer = t_inLoop;
            ~Restore() { t_inLoop = outer; }
        } restore;
        t_inLoop = true;
        for (int64_t b = 0; b < n; b += grain) body(b, std::min(n, b + grain));
        return;
    }
    p.run(n, grain, body);
}
