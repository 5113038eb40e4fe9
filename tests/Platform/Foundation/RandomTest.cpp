#include "Foundation/Random.h"
#include <gtest/gtest.h>

TEST(Random, ReplaysTheSystemSequenceFromSeedOne)
{
    RandomStream s(1);
    EXPECT_EQ(s.next(), 1804289383);
    EXPECT_EQ(s.next(), 846930886);
    EXPECT_EQ(s.next(), 1681692777);
}

TEST(Random, TwoStreamsAreIndependentAndReseedable)
{
    lvrand::reseed();
    int32_t a = lvrand::rand();
    int32_t b = lvrand::random();
    EXPECT_EQ(a, b); // both start from the same seed
    lvrand::rand();
    EXPECT_EQ(lvrand::random(), 846930886);
    lvrand::reseed();
    EXPECT_EQ(lvrand::rand(), 1804289383);
}

TEST(Random, AdvanceLandsWhereTheDrawsWouldHave)
{
    // Around the short-move limit, around the ring's length and far beyond it, from a stream that
    // has already drawn an uneven number of times.
    for (uint64_t n : {0ull, 1ull, 33ull, 63ull, 64ull, 65ull, 100ull, 1000ull, 123457ull, 1000003ull}) {
        RandomStream drawn(1), moved(1);
        for (int i = 0; i < 17; ++i) {
            drawn.next();
            moved.next();
        }
        for (uint64_t i = 0; i < n; ++i) drawn.next();
        moved.advance(n);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(moved.next(), drawn.next()) << "n = " << n << ", draw " << i;
    }
}

// Streams taken out as words, moved side by side by one precomputed jump and put back, draw what
// each would after advance; short jumps as well as long ones.
TEST(Random, AJumpMovesInterleavedStreamsAsAdvance)
{
    for (uint64_t n : {5ull, 64ull, 999ull, 1000003ull}) {
        const RandomJump jump(n);
        RandomStream streams[3] = {RandomStream(1), RandomStream(7), RandomStream(1)};
        for (int i = 0; i < 11; ++i) streams[2].next();
        uint32_t words[34 * 3];
        for (int l = 0; l < 3; ++l) {
            uint32_t w[34];
            streams[l].words(w);
            for (int k = 0; k < 34; ++k) words[k * 3 + l] = w[k];
        }
        jump.apply(words, 3);
        for (int l = 0; l < 3; ++l) {
            uint32_t w[34];
            for (int k = 0; k < 34; ++k) w[k] = words[k * 3 + l];
            RandomStream jumped = RandomStream::fromWords(w);
            streams[l].advance(n);
            for (int i = 0; i < 40; ++i) ASSERT_EQ(jumped.next(), streams[l].next()) << "n = " << n << ", lane " << l;
        }
    }
}

TEST(Random, AnOverrideTakesRandomOnItsThreadOnly)
{
    lvrand::reseed();
    RandomStream own(7), expected(7);
    {
        lvrand::RandomOverride o(own);
        EXPECT_EQ(lvrand::random(), expected.next());
        EXPECT_EQ(lvrand::rand(), 1804289383); // rand keeps the process's stream
    }
    EXPECT_EQ(lvrand::random(), 1804289383); // the process's stream was not drawn from
}
