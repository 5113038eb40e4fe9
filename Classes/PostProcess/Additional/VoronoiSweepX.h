#pragma once
// A second Voronoi sweep, in double precision, moving through increasing x with a beach line of
// arcs. Edges are not clipped: unfinished ones end where the beach line crosses a far sweep line.
#include <vector>

struct VoronoiSegment {
    double x1, y1, x2, y2;
};

// Runs the sweep on `count` (x, y) pairs and answers the segments; they also stay in the
// process-wide list `voronoi_segments` until the next run. Writes the widened box and one line per
// segment to the standard output.
const std::vector<VoronoiSegment>& Voronoi(const float* points, int count);
const std::vector<VoronoiSegment>& voronoi_segments();

// Four floats (start x, start y, end x, end y) per segment of `Voronoi`.
std::vector<float> voronoi_process1(const float* points, int count, int* segmentCount);
