#include "Foundation/Random.h"
#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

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

namespace {

// Polynomials in x of degree below 31 with coefficients modulo 2^32, reduced by the recurrence
// of the words, r[k + 31] = r[k + 28] + r[k], that is x^31 = x^28 + 1.
using Poly = std::array<uint32_t, 31>;

Poly reduce(std::array<uint32_t, 61>& c)
{
    for (int k = 60; k >= 31; --k) {
        c[size_t(k - 3)] += c[size_t(k)];
        c[size_t(k - 31)] += c[size_t(k)];
    }
    Poly p;
    std::copy(c.begin(), c.begin() + 31, p.begin());
    return p;
}

Poly multiply(const Poly& a, const Poly& b)
{
    std::array<uint32_t, 61> c{};
    for (size_t i = 0; i < 31; ++i)
        if (a[i])
            for (size_t j = 0; j < 31; ++j) c[i + j] += a[i] * b[j];
    return reduce(c);
}

Poly timesX(const Poly& a)
{
    std::array<uint32_t, 61> c{};
    std::copy(a.begin(), a.end(), c.begin() + 1);
    return reduce(c);
}

// x^n reduced.
Poly power(uint64_t n)
{
    Poly r{};
    r[0] = 1;
    for (int bit = 63; bit >= 0; --bit) {
        r = multiply(r, r);
        if (n >> bit & 1) r = timesX(r);
    }
    return r;
}

} // namespace

void RandomStream::advance(uint64_t n)
{
    // Short moves draw; the ring then needs no word from before its oldest one.
    if (n < 64) {
        for (uint64_t i = 0; i < n; ++i) next();
        return;
    }
    // The ring holds r[i-34 .. i-1]; with b = i - 31, word r[b + j] for j < 31 is w[j], and
    // r[b + m] = sum of c_j w[j] where c = x^m reduced. After n draws the ring holds
    // r[b + n - 3 .. b + n + 30].
    uint32_t w[31];
    for (int j = 0; j < 31; ++j) w[j] = uint32_t(m_r[(m_f + 3 + j) % 34]);
    Poly c = power(n - 3);
    int32_t ring[34];
    for (int k = 0; k < 34; ++k) {
        uint32_t v = 0;
        for (int j = 0; j < 31; ++j) v += c[size_t(j)] * w[j];
        ring[k] = int32_t(v);
        c = timesX(c);
    }
    std::copy(ring, ring + 34, m_r);
    m_f = 0;
}

void RandomStream::words(uint32_t out[34]) const
{
    for (int k = 0; k < 34; ++k) out[k] = uint32_t(m_r[(m_f + k) % 34]);
}

RandomStream RandomStream::fromWords(const uint32_t words[34])
{
    RandomStream s;
    for (int k = 0; k < 34; ++k) s.m_r[k] = int32_t(words[k]);
    s.m_f = 0;
    return s;
}

RandomJump::RandomJump(uint64_t n) : m_n(n)
{
    if (n < 64) return;
    Poly c = power(n - 3);
    for (int k = 0; k < 34; ++k) {
        std::copy(c.begin(), c.end(), m_c[k]);
        c = timesX(c);
    }
}

void RandomJump::apply(uint32_t* words, int lanes) const
{
    if (m_n < 64) {
        for (int l = 0; l < lanes; ++l) {
            uint32_t w[34];
            for (int k = 0; k < 34; ++k) w[k] = words[k * lanes + l];
            RandomStream s = RandomStream::fromWords(w);
            for (uint64_t i = 0; i < m_n; ++i) s.next();
            s.words(w);
            for (int k = 0; k < 34; ++k) words[k * lanes + l] = w[k];
        }
        return;
    }
    std::vector<uint32_t> out(size_t(34) * size_t(lanes), 0);
    for (int k = 0; k < 34; ++k)
        for (int j = 0; j < 31; ++j) {
            const uint32_t c = m_c[k][j];
            const uint32_t* w = words + (3 + j) * lanes;
            uint32_t* o = out.data() + k * lanes;
            for (int l = 0; l < lanes; ++l) o[l] += c * w[l];
        }
    std::copy(out.begin(), out.end(), words);
}

namespace lvrand {
namespace {
std::mutex g_mutex;
}
namespace detail {
thread_local RandomStream* t_randomOverride = nullptr;
RandomStream& processRandomStream()
{
    static RandomStream s;
    return s;
}
}
using detail::t_randomOverride;
RandomStream& randStream()
{
    static RandomStream s;
    return s;
}
RandomStream& randomStream()
{
    return t_randomOverride ? *t_randomOverride : detail::processRandomStream();
}
RandomOverride::RandomOverride(RandomStream& stream) : m_previous(t_randomOverride)
{
    t_randomOverride = &stream;
}
RandomOverride::~RandomOverride()
{
    t_randomOverride = m_previous;
}
void reseed(uint32_t seed)
{
    std::lock_guard lock(g_mutex);
    randStream().seed_(seed);
    randomStream().seed_(seed);
}
}
