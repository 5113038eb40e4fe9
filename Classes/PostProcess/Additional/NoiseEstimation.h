#pragma once
// Noise level of a picture plane as a curve over brightness, and a bounding-box tree over the
// patches of a picture (both research routines no effect calls).
#include <cstddef>
#include <utility>
#include <vector>

// Sorts `keys` ascending and moves `carried` along with them (quicksort with an insertion sort for
// short ranges). Recursion always continues on the shorter part, so the pending-range stack stays
// within the depth of a balanced sort.
void quick_sort(float* keys, float* carried, int count);

// Horizontal differences of neighbouring values divided by √2 (white noise keeps its deviation):
// (W − 1) × H values into `out`.
void noise_estimate_compute_derivative(const float* plane, int W, int H, float* out);
// Variance of the block × block values of `values` (row length `stride`) from (x, y).
double noise_estimate_derivative_variance(const float* values, int stride, int x, int y, int block);

// Estimates the noise deviation per brightness bin of one plane (values 0..255, W × H floats):
// horizontal differences / √2 give the noise, every block of `blockSize` gives its mean and the
// deviation of its differences, blocks are sorted by mean and split into `bins` of equal count
// (binMode 0) or equal width of mean (binMode 1); each bin reports the `percentile`-th smallest
// deviation times a calibration factor, and the mean brightness of its blocks. Answers false, with
// nothing written, for a setting without a calibration (block size 15 or 21 with percentile 0.01
// or 0.005 only) or a picture smaller than a block.
bool noise_estimation_algorithm(int bins, int blockSize, double percentile, int binMode, double* outStd,
                                double* outMean, const float* plane, int W, int H);

class NLMAABBTree;

class NLMAABBTreeNode {
public:
    NLMAABBTreeNode(NLMAABBTree* tree);
    ~NLMAABBTreeNode();
    NLMAABBTreeNode(const NLMAABBTreeNode&) = delete;
    NLMAABBTreeNode& operator=(const NLMAABBTreeNode&) = delete;
    void add_point(int x, int y);
    void add_point(int x, int y, const std::vector<float>& vector);
    void split();
    int dimensions() const;

    NLMAABBTree* m_tree;
    std::vector<float> m_min, m_max;
    NLMAABBTreeNode* m_left = nullptr;
    NLMAABBTreeNode* m_right = nullptr;
    std::vector<std::pair<int, int>> m_points;
    static inline int m_nodes_all = 0;
};

class NLMAABBTree {
public:
    NLMAABBTree(const float* r, const float* g, const float* b, int width, int height, int radius);
    ~NLMAABBTree();
    NLMAABBTree(const NLMAABBTree&) = delete;
    NLMAABBTree& operator=(const NLMAABBTree&) = delete;
    void build();
    // The patch vector of (x, y): the grey of every patch position but the centre.
    void get_point(int x, int y, std::vector<float>& out) const;
    // Mean of red, green and blue at (x, y); 0 outside the picture.
    float get_data_value(int x, int y) const;

    const float *m_r, *m_g, *m_b;
    int m_width, m_height, m_radius;
    NLMAABBTreeNode* m_root = nullptr;
    std::vector<NLMAABBTreeNode*> m_leaves;
};
