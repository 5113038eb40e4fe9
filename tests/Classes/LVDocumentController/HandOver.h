#pragma once
// A hand-over from a second editor, played in this test process: the sender waits for the running
// editor's answer, which this thread's event loop gives, so the sender runs on a thread of its own.
#include "LVDocumentController/LVInstanceChannel.h"
#include "support/TestSupport.h"
#include <chrono>
#include <future>

namespace HandOver {
inline bool send(const LVInstanceChannel& sender, const QStringList& files, int timeoutMs)
{
    std::future<bool> sent = std::async(std::launch::async, [&] { return sender.sendToRunningInstance(files, timeoutMs); });
    TestSupport::spinUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           4 * timeoutMs + 10000);
    return sent.get();
}
}
