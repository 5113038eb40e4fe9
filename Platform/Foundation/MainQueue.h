#pragma once
// Work handed to the main thread's event loop, at once or after a delay.
#include <functional>
#include <memory>

class MainQueue {
public:
    // Runs `fn` on the main thread at a later turn of its loop; calls from one thread run in order.
    static void async(std::function<void()> fn);
    static bool isMainThread();
};

// A delayed call that can be cancelled before it fires (performSelector:afterDelay: and its cancel).
class DelayedCall {
public:
    DelayedCall() = default;
    static DelayedCall after(int milliseconds, std::function<void()> fn);
    void cancel();
    bool isPending() const;

private:
    std::shared_ptr<int> m_state; // 0 pending, 1 fired, 2 cancelled
};
