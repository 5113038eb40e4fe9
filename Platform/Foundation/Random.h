#pragma once
// The process's two random streams, `rand` and `random`. Each replays glibc's additive generator
// (the TYPE_3 state of 31 words) from seed 1 unless re-seeded, so a fresh start always draws the
// same sequences, and each render continues where the last one stopped.
#include <cstdint>

class RandomStream {
public:
    static constexpr int32_t kMax = 2147483647;
    explicit RandomStream(uint32_t seed = 1) { seed_(seed); }
    void seed_(uint32_t seed);
    // Inline: the random entries draw hundreds of millions of times a render.
    int32_t next()
    {
        // The ring holds r[i-34 .. i-1] starting at m_f.
        const int32_t a = m_r[m_f + 3 < 34 ? m_f + 3 : m_f + 3 - 34];   // r[i-31]
        const int32_t b = m_r[m_f + 31 < 34 ? m_f + 31 : m_f + 31 - 34]; // r[i-3]
        const int32_t v = int32_t(uint32_t(a) + uint32_t(b));
        m_r[m_f] = v;
        m_f = m_f + 1 < 34 ? m_f + 1 : 0;
        return int32_t(uint32_t(v) >> 1);
    }
    // Moves the stream on by n draws, as n calls of next() would, in about a thousand
    // multiplications per doubling of n: the words follow a linear recurrence, so the state n
    // draws on is a fixed combination of the state now.
    void advance(uint64_t n);
    // The 34 words that decide the draws to come, oldest first, and a stream made from such words:
    // streams copied into vector lanes draw side by side and come back.
    void words(uint32_t out[34]) const;
    static RandomStream fromWords(const uint32_t words[34]);

private:
    int32_t m_r[34];
    int m_f = 0;
};

// advance(n) for one fixed n worked out once, for moving many streams by the same number of draws.
class RandomJump {
public:
    explicit RandomJump(uint64_t n);
    // Moves `lanes` streams given as words (see RandomStream::words) interleaved lane by lane:
    // word k of lane l at words[k * lanes + l].
    void apply(uint32_t* words, int lanes) const;

private:
    uint64_t m_n;
    // Word k after the move is the sum over j of m_c[k][j] times word 3 + j before it.
    uint32_t m_c[34][31];
};

namespace lvrand {
RandomStream& randStream();
// The `random` stream, or on a thread inside a RandomOverride the stream it names.
RandomStream& randomStream();

// While one lives, `random` on its thread draws from the given stream instead of the process's:
// a band of a render that draws in a known order can start from a copy moved ahead to its place.
class RandomOverride {
public:
    explicit RandomOverride(RandomStream& stream);
    ~RandomOverride();
    RandomOverride(const RandomOverride&) = delete;
    RandomOverride& operator=(const RandomOverride&) = delete;

private:
    RandomStream* m_previous;
};
namespace detail {
extern thread_local RandomStream* t_randomOverride;
RandomStream& processRandomStream();
}
// The drop-in names effects use.
inline int32_t rand() { return randStream().next(); }
inline int32_t random()
{
    RandomStream* own = detail::t_randomOverride;
    return (own ? *own : detail::processRandomStream()).next();
}
constexpr int32_t RAND_MAX_ = RandomStream::kMax;
// Restores both streams to their start-up state (tests), or seeds both with `seed`.
void reseed(uint32_t seed = 1);
}
