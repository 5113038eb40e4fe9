#pragma once
// A preview or thumbnail reads a prepared map only at its sampled positions (multiples of the
// step in both directions): preparations may compute just those, with the same operations, and
// give the same bytes there.
#include <vector>

namespace sampled {

// On except where a test compares a preview with the whole-picture preparation it stands for.
inline bool s_enabled = true;

// The step of the grid a run reads its prepared maps at: 1 at full size.
inline int gridStep(bool preview, int step)
{
    return preview && s_enabled && step > 1 ? step : 1;
}

// 0, step, 2·step, ... below n.
inline std::vector<int> positions(int n, int step)
{
    std::vector<int> at;
    if (step < 1) step = 1;
    at.reserve(size_t(n / step + 1));
    for (int i = 0; i < n; i += step) at.push_back(i);
    return at;
}

} // namespace sampled
