#include "Foundation/Random.h"
#include <mutex>

void RandomStream::seed_(uint32_t seed)
{
    if (seed == 0) seed = 1;
    int32_t r[344];
    r[0] = int32_t(seed);
    for (int i = 1; i < 31; ++i) {
        // 16807 * r[i-1] % 2147483647 without overflow (Schrage's method, as glibc does it).
        int32_t hi = r[i - 1] / 127773;
        int32_t lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
    for (int i = 34; i < 344; ++i) r[i] = int32_t(uint32_t(r[i - 31]) + uint32_t(r[i - 3]));
    // Keep the last 34 words as a ring: next() computes r[i] = r[i-31] + r[i-3].
    for (int i = 0; i < 34; ++i) m_r[i] = r[310 + i];
    m_f = 0; // index of the oldest word (i-34)
}

int32_t RandomStream::next()
{
    // The ring holds r[i-34 .. i-1] starting at m_f.
    int32_t a = m_r[(m_f + 3) % 34];  // r[i-31]
    int32_t b = m_r[(m_f + 31) % 34]; // r[i-3]
    int32_t v = int32_t(uint32_t(a) + uint32_t(b));
    m_r[m_f] = v;
    m_f = (m_f + 1) % 34;
    return int32_t(uint32_t(v) >> 1);
}

namespace lvrand {
namespace {
std::mutex g_mutex;
}
RandomStream& randStream()
{
    static RandomStream s;
    return s;
}
RandomStream& randomStream()
{
    static RandomStream s;
    return s;
}
void reseed(uint32_t seed)
{
    std::lock_guard lock(g_mutex);
    randStream().seed_(seed);
    randomStream().seed_(seed);
}
}
