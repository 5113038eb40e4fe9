/*
 * Estimates the noise of a picture plane per brightness bin and, separately, groups similar
 * patches of a picture in a binary tree of bounding boxes. For the estimate, the plane is turned
 * into horizontal differences, each block position yields a mean from the plane and a deviation
 * from the differences, and the pairs are sorted by mean before they are cut into bins. The tree
 * puts every pixel's patch into its root, then divides nodes from the top down and lists the
 * undivided ones as leaves. Patch vectors are recomputed from the planes when needed; nodes store
 * only coordinates and box limits.
 */
#include "PostProcess/Additional/NoiseEstimation.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

void quick_sort(float* keys, float* carried, int count)
{
    auto swap = [&](int i, int j) {
        std::swap(keys[i], keys[j]);
        if (carried) std::swap(carried[i], carried[j]);
    };
    // Ranges still to be sorted, as inclusive first and last indices.
    std::vector<std::pair<int, int>> stack;
    int lo = 0, hi = count - 1;
    for (;;) {
        // Ranges of at most seven keys end here, including the empty one (hi = -1) that a count of
        // 0 gives.
        if (hi - lo < 7) {
            for (int i = lo + 1; i <= hi; ++i)
                for (int j = i; j > lo && keys[j - 1] > keys[j]; --j) swap(j - 1, j);
            if (stack.empty()) return;
            lo = stack.back().first;
            hi = stack.back().second;
            stack.pop_back();
            continue;
        }
        // Ordering first, middle and last leaves keys[lo] ≤ pivot ≤ keys[hi], so the scans below
        // stop inside the range without bounds checks.
        const int mid = lo + (hi - lo) / 2;
        if (keys[mid] < keys[lo]) swap(mid, lo);
        if (keys[hi] < keys[lo]) swap(hi, lo);
        if (keys[hi] < keys[mid]) swap(hi, mid);
        const float pivot = keys[mid];
        int i = lo, j = hi;
        while (i <= j) {
            while (keys[i] < pivot) ++i;
            while (keys[j] > pivot) --j;
            if (i <= j) swap(i++, j--);
        }
        // The longer part waits; the shorter one is sorted first.
        if (j - lo < hi - i) {
            stack.push_back({i, hi});
            hi = j;
        } else {
            stack.push_back({lo, j});
            lo = i;
        }
    }
}

void noise_estimate_compute_derivative(const float* plane, int W, int H, float* out)
{
    // The last column has no right-hand neighbour, so output rows are packed at W − 1 values, and
    // readers must use that as their stride.
    const int dw = W - 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < dw; ++x)
            out[size_t(y) * dw + x] = (plane[size_t(y) * W + x + 1] - plane[size_t(y) * W + x]) / float(M_SQRT2);
}

double noise_estimate_derivative_variance(const float* values, int stride, int x, int y, int block)
{
    const double n = double(block) * block;
    if (n <= 0) return 0;
    double d = 0, d2 = 0;
    for (int j = 0; j < block; ++j)
        for (int i = 0; i < block; ++i) {
            const double v = values[size_t(y + j) * stride + x + i];
            d += v;
            d2 += v * v;
        }
    // Rounding can take a flat block a hair below zero.
    return std::max(0.0, d2 / n - (d / n) * (d / n));
}

bool noise_estimation_algorithm(int bins, int blockSize, double percentile, int binMode, double* outStd,
                                double* outMean, const float* plane, int W, int H)
{
    // The factors are matched by exact comparison, so a percentile widened from the float 0.01f
    // finds none and is refused.
    double factor = 0;
    if (blockSize == 15 && percentile == 0.01)
        factor = 1.1502;
    else if (blockSize == 21 && percentile == 0.01)
        factor = 1.1035;
    else if (blockSize == 15 && percentile == 0.005)
        factor = 1.1676;
    else if (blockSize == 21 && percentile == 0.005)
        factor = 1.1153;
    if (factor == 0) {
        std::printf("ERROR :: noise_estimation_algorithm :: parameters not calibrated\n");
        return false; // the caller learns it; the program goes on
    }
    const int dw = W - 1;
    // Differences are one column narrower than the plane, so W must be at least blockSize + 1.
    if (!plane || !outStd || !outMean || bins < 1 || dw < blockSize || H < blockSize) return false;
    std::vector<float> diff(size_t(dw) * H);
    noise_estimate_compute_derivative(plane, W, H, diff.data());
    std::vector<float> means, stds;
    const double n = double(blockSize) * blockSize;
    // Blocks overlap, moving one pixel at a time; mean and deviation are pushed together so that
    // equal indices describe the same block.
    for (int y = 0; y + blockSize <= H; ++y)
        for (int x = 0; x + blockSize <= dw; ++x) {
            double s = 0;
            for (int j = 0; j < blockSize; ++j)
                for (int i = 0; i < blockSize; ++i) s += plane[size_t(y + j) * W + x + i];
            means.push_back(float(s / n));
            stds.push_back(float(std::sqrt(noise_estimate_derivative_variance(diff.data(), dw, x, y, blockSize))));
        }
    // Both binnings below rely on ascending means, and the deviations must move along to stay
    // paired with them.
    quick_sort(means.data(), stds.data(), int(means.size()));
    const size_t total = means.size();
    for (int b = 0; b < bins; ++b) {
        size_t from, to;
        if (binMode == 1) {
            const float lo = means.front() + (means.back() - means.front()) * float(b) / float(bins);
            const float hi = means.front() + (means.back() - means.front()) * float(b + 1) / float(bins);
            from = size_t(std::lower_bound(means.begin(), means.end(), lo) - means.begin());
            // Bins are half open, so the last one is extended to the end to take in the largest
            // mean. If all means are equal, it receives every block and the others are empty.
            to = b == bins - 1 ? total : size_t(std::lower_bound(means.begin(), means.end(), hi) - means.begin());
        } else {
            // Multiplying before dividing spreads the remainder: 10 blocks in 3 bins are cut at 0,
            // 3, 6 and 10.
            from = total * size_t(b) / size_t(bins);
            to = total * size_t(b + 1) / size_t(bins);
        }
        if (to <= from) {
            outStd[b] = 0;
            outMean[b] = 0;
            continue;
        }
        // Sorting a copy keeps the deviations aligned with their means.
        std::vector<float> dev(stds.begin() + long(from), stds.begin() + long(to));
        std::sort(dev.begin(), dev.end());
        // The index is truncated: 250 blocks at 0.01 give 2, the third smallest deviation; fewer
        // than 100 give the smallest.
        const size_t k = std::min(dev.size() - 1, size_t(percentile * double(dev.size())));
        outStd[b] = dev[k] * factor;
        double m = 0;
        for (size_t i = from; i < to; ++i) m += means[i];
        outMean[b] = m / double(to - from);
    }
    return true;
}

// ---- Patch tree

NLMAABBTreeNode::NLMAABBTreeNode(NLMAABBTree* tree)
    : m_tree(tree), m_min(size_t(dimensions()), 10000000.0f), m_max(size_t(dimensions()), -10000000.0f)
{
    ++m_nodes_all;
}

NLMAABBTreeNode::~NLMAABBTreeNode()
{
    // A node owns its children, so deleting the root frees the whole tree.
    delete m_left;
    delete m_right;
    --m_nodes_all;
}

int NLMAABBTreeNode::dimensions() const
{
    // The centre is left out: radius 1 gives 8 dimensions, radius 0 gives none.
    const int side = 2 * m_tree->m_radius + 1;
    return side * side - 1;
}

void NLMAABBTreeNode::add_point(int x, int y)
{
    std::vector<float> v;
    m_tree->get_point(x, y, v);
    add_point(x, y, v);
}

void NLMAABBTreeNode::add_point(int x, int y, const std::vector<float>& vector)
{
    for (size_t d = 0; d < vector.size() && d < m_min.size(); ++d) {
        m_min[d] = std::min(m_min[d], vector[d]);
        m_max[d] = std::max(m_max[d], vector[d]);
    }
    m_points.push_back({x, y});
}

// Divides the node at the middle of its box's widest dimension, the last one on a tie, and
// recurses into both halves. It needs all points added beforehand, since the limits decide the
// cut.
void NLMAABBTreeNode::split()
{
    int best = -1;
    float extent = 0;
    for (int d = 0; d < dimensions(); ++d) {
        const float e = m_max[size_t(d)] - m_min[size_t(d)];
        if (best < 0 || e >= extent) {
            best = d;
            extent = e;
        }
    }
    // Nodes of up to 100 points, without dimensions or with practically identical patches stay
    // leaves and keep their points.
    if (m_points.size() <= 100 || best < 0 || !(extent > FLT_MIN)) {
        m_tree->m_leaves.push_back(this);
        return;
    }
    // With limits 10 and 50 the cut is at 30, and a value of exactly 30 goes right.
    const float threshold = m_min[size_t(best)] + extent / 2;
    m_left = new NLMAABBTreeNode(m_tree);
    m_right = new NLMAABBTreeNode(m_tree);
    std::vector<float> v;
    for (const auto& [x, y] : m_points) {
        m_tree->get_point(x, y, v);
        (v[size_t(best)] < threshold ? m_left : m_right)->add_point(x, y, v);
    }
    // The children now hold the points, so only leaves keep any.
    m_points.clear();
    m_points.shrink_to_fit();
    m_left->split();
    m_right->split();
}

// The planes are not copied; they must outlive every later build or patch lookup.
NLMAABBTree::NLMAABBTree(const float* r, const float* g, const float* b, int width, int height, int radius)
    : m_r(r), m_g(g), m_b(b), m_width(width), m_height(height), m_radius(std::max(0, radius))
{
}

NLMAABBTree::~NLMAABBTree()
{
    delete m_root;
}

float NLMAABBTree::get_data_value(int x, int y) const
{
    // Patches reaching over the edge are filled with zeros, so every vector has the same length.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const size_t i = size_t(y) * m_width + x;
    return (m_r[i] + m_g[i] + m_b[i]) / 3.0f;
}

void NLMAABBTree::get_point(int x, int y, std::vector<float>& out) const
{
    out.clear();
    // This row-by-row order defines the dimension numbers that split() uses to index both boxes
    // and vectors.
    for (int dy = -m_radius; dy <= m_radius; ++dy)
        for (int dx = -m_radius; dx <= m_radius; ++dx)
            if (dx || dy) out.push_back(get_data_value(x + dx, y + dy));
}

void NLMAABBTree::build()
{
    // A repeated build starts afresh; the leaf list holds non-owning pointers into the old tree
    // and must be emptied with it.
    delete m_root;
    m_leaves.clear();
    m_root = new NLMAABBTreeNode(this);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) m_root->add_point(x, y);
    m_root->split();
}
