#pragma once
// The process's resident memory as the kernel counts it, for the memory figures of the benchmarks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ResidentMemory {

// Resident kilobytes: the current figure ("VmRSS:") or the peak since the last reset ("VmHWM:").
inline long statusKiB(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) kib = std::atol(line + n);
    std::fclose(f);
    return kib;
}

// Resets the peak to the current figure.
inline void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Peak resident bytes that `work` adds to the process.
template <class F> double peakBytesOf(F&& work)
{
    resetPeak();
    const long idle = statusKiB("VmRSS:");
    work();
    return double(statusKiB("VmHWM:") - idle) * 1024.0;
}

} // namespace ResidentMemory
