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
