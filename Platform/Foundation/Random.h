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
    int32_t next();

private:
    int32_t m_r[34];
    int m_f = 0;
};

namespace lvrand {
RandomStream& randStream();
RandomStream& randomStream();
// The drop-in names effects use.
inline int32_t rand() { return randStream().next(); }
inline int32_t random() { return randomStream().next(); }
constexpr int32_t RAND_MAX_ = RandomStream::kMax;
// Restores both streams to their start-up state (tests), or seeds both with `seed`.
void reseed(uint32_t seed = 1);
}
