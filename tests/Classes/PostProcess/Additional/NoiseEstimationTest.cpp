/*
 * Runs a key-and-partner sort, a noise estimator and a box tree over generated data. The estimator
 * fills one deviation and one mean per bin from a float plane, and the tree sorts the pixel
 * positions of three planes into leaves. The generators have constant seeds, so a failure can be
 * repeated.
 */
#include "PostProcess/Additional/NoiseEstimation.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <vector>

TEST(NoiseEstimation, QuickSortCarriesItsPartnerAndNeverOverflows)
{
    std::mt19937 rng(2);
    for (int n : {0, 1, 5, 8, 1000, 200000}) {
        for (int order = 0; order < 3; ++order) {
            std::vector<float> keys(static_cast<size_t>(n)), carried(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                // Order 0 gives random keys with many duplicates, order 1 ascending keys and order
                // 2 descending ones.
                keys[size_t(i)] = order == 0 ? float(rng() % 1000) : (order == 1 ? float(i) : float(n - i));
                // The partner is computed from its key, so a swap that moves only one of the
                // arrays breaks the relation checked below.
                carried[size_t(i)] = keys[size_t(i)] * 2 + 1;
            }
            quick_sort(keys.data(), carried.data(), n);
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
            for (int i = 0; i < n; ++i) ASSERT_EQ(carried[size_t(i)], keys[size_t(i)] * 2 + 1);
        }
    }
}

TEST(NoiseEstimation, FindsTheNoiseLevelAndRefusesUncalibratedSettings)
{
    const int W = 160, H = 120;
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0, 10);
    std::vector<float> plane(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) plane[size_t(y) * W + x] = 60 + float(y) + noise(rng);
    // Both arrays hold one entry per bin, matching the 3 passed as the first argument.
    double dev[3], mean[3];
    for (int mode : {0, 1}) {
        ASSERT_TRUE(noise_estimation_algorithm(3, 15, 0.01, mode, dev, mean, plane.data(), W, H));
        for (int b = 0; b < 3; ++b) {
            EXPECT_NEAR(dev[b], 10, 2.5) << "bin " << b;
            if (b) {
                EXPECT_GT(mean[b], mean[b - 1]);
            }
        }
    }
    EXPECT_FALSE(noise_estimation_algorithm(3, 16, 0.01, 0, dev, mean, plane.data(), W, H));
    EXPECT_FALSE(noise_estimation_algorithm(3, 15, 0.02, 0, dev, mean, plane.data(), W, H));
    EXPECT_FALSE(noise_estimation_algorithm(3, 21, 0.01, 0, dev, mean, plane.data(), 10, 10));
}

TEST(NLMAABBTree, EveryPositionLandsInOneLeafInsideItsBox)
{
    const int W = 30, H = 25;
    std::mt19937 rng(3);
    std::vector<float> r(size_t(W) * H), g(r.size()), b(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
        r[i] = float(rng() % 256);
        g[i] = float(rng() % 256);
        b[i] = float(rng() % 256);
    }
    NLMAABBTree tree(r.data(), g.data(), b.data(), W, H, 1);
    tree.build();
    EXPECT_EQ(tree.m_root->dimensions(), 8);
    // No position may be inserted twice, and the count at the end must be 30 × 25 = 750, so
    // together they show that none is missing.
    std::set<std::pair<int, int>> seen;
    std::vector<float> v;
    for (const NLMAABBTreeNode* leaf : tree.m_leaves) {
        EXPECT_LE(leaf->m_points.size(), 100u);
        for (const auto& p : leaf->m_points) {
            EXPECT_TRUE(seen.insert(p).second);
            tree.get_point(p.first, p.second, v);
            for (size_t d = 0; d < v.size(); ++d) {
                EXPECT_GE(v[d], leaf->m_min[d]);
                EXPECT_LE(v[d], leaf->m_max[d]);
            }
        }
    }
    EXPECT_EQ(seen.size(), size_t(W) * H);
    EXPECT_GT(NLMAABBTreeNode::m_nodes_all, 2);
}
