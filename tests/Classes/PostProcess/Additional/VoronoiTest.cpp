/*
 * Checks Voronoi diagrams against geometry worked out by brute force, and different ways of
 * computing one diagram against each other. The helper diagram() runs the generator and copies its
 * edge list; checkSegments() then tests that the edges lie midway between sites and that no border
 * is absent. Later tests need no geometry: they compare segment lists from shuffled input, from
 * the two event queues, and from a sweep cut into bands, mostly down to the exact float. Random
 * sites come from generators with fixed seeds, so a failing set can be reproduced.
 */
#include "PostProcess/Additional/VoronoiDiagramGenerator.h"
#include "PostProcess/Additional/VoronoiSweepX.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

struct Seg {
    float x1, y1, x2, y2;
};
struct Pt {
    float x, y;
};

// Splits the points into the separate x and y arrays the generator takes and copies its linked
// edge list into values, because a local generator is gone on return. Pass `keep` to go on using
// the generator afterwards, for instance to read vertex pairs, which also needs `links`. The
// bounds go in the order left, right, top, bottom.
std::vector<Seg> diagram(const std::vector<Pt>& pts, float l, float r, float t, float b, bool links = false,
                         VoronoiDiagramGenerator* keep = nullptr)
{
    std::vector<float> xs, ys;
    for (const Pt& p : pts) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    VoronoiDiagramGenerator local;
    VoronoiDiagramGenerator& g = keep ? *keep : local;
    EXPECT_TRUE(g.generateVoronoi(xs.data(), ys.data(), int(pts.size()), l, r, t, b, 0, links));
    std::vector<Seg> out;
    for (const GraphEdge* e = g.voronoiEdges(); e; e = e->next) out.push_back({e->x1, e->y1, e->x2, e->y2});
    return out;
}

// Distances from q to the distinct sites, sorted.
std::vector<double> distances(const std::vector<Pt>& pts, double x, double y)
{
    // Repeated sites are merged first. Otherwise a site given twice would supply both of the two
    // smallest distances, and the equal-distance check would pass at a point that lies on no
    // border.
    std::set<std::pair<float, float>> distinct;
    for (const Pt& p : pts) distinct.insert({p.x, p.y});
    std::vector<double> d;
    for (auto [px, py] : distinct) d.push_back(std::hypot(x - px, y - py));
    std::sort(d.begin(), d.end());
    return d;
}

// Handles crossing segments first. When they do not cross, the shortest distance between two
// segments always touches an end of one of them, so the four end-to-segment distances are enough.
double segDistance(double px, double py, double qx, double qy, const Seg& s)
{
    // Distance between segment pq and segment s (0 when they cross).
    auto cross = [](double ax, double ay, double bx, double by, double cx, double cy) {
        // Twice the signed area of the triangle a, b, c; its sign tells on which side of the line
        // ab the point c lies. For (0,0), (1,0), (0,1) it is 1, and with the last two exchanged it
        // is -1.
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    const double d1 = cross(s.x1, s.y1, s.x2, s.y2, px, py), d2 = cross(s.x1, s.y1, s.x2, s.y2, qx, qy);
    const double d3 = cross(px, py, qx, qy, s.x1, s.y1), d4 = cross(px, py, qx, qy, s.x2, s.y2);
    // The segments cross when the ends of each lie on opposite sides of the other. Touching cases
    // where a product is 0 may fall through, and the distances below then give 0 or nearly so.
    if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0))) return 0;
    auto pointSeg = [](double x, double y, double ax, double ay, double bx, double by) {
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        // `len` is the squared length, so the quotient is already the fraction along ab. A segment
        // of no length would divide by zero; t = 0 measures to its single point instead.
        double t = len > 0 ? ((x - ax) * dx + (y - ay) * dy) / len : 0;
        // Without the clamp the distance would be to the endless line, not to the segment.
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
    };
    return std::min({pointSeg(px, py, s.x1, s.y1, s.x2, s.y2), pointSeg(qx, qy, s.x1, s.y1, s.x2, s.y2),
                     pointSeg(s.x1, s.y1, px, py, qx, qy), pointSeg(s.x2, s.y2, px, py, qx, qy)});
}

// Checks the diagram against brute force in the box 0..W × 0..H: every point of every edge is
// equally near its two nearest sites, and wherever the nearest site changes between two
// neighbouring sample points an edge separates them.
void checkSegments(const std::vector<Pt>& pts, float W, float H, const std::vector<Seg>& segs, bool clipped)
{
    // For the 200 by 150 box used here this is 0.4, well below the sampling step of 200 / 60,
    // about 3.3.
    const double tol = 2e-3 * std::max(W, H);
    for (const Seg& s : segs) {
        if (clipped) {
            EXPECT_TRUE(s.x1 >= 0 && s.x1 <= W && s.x2 >= 0 && s.x2 <= W);
            EXPECT_TRUE(s.y1 >= 0 && s.y1 <= H && s.y2 >= 0 && s.y2 <= H);
        }
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const auto d = distances(pts, s.x1 + t * (s.x2 - s.x1), s.y1 + t * (s.y2 - s.y1));
            // An edge needs two different sites, and d[1] is read next. With one distinct site,
            // any edge at all fails here.
            ASSERT_GE(d.size(), 2u);
            // Far ends of unclipped segments carry the rounding of their distance.
            EXPECT_NEAR(d[0], d[1], std::max(tol, 1e-3 * d[0])) << "edge (" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
        }
    }
    const int N = 60;
    // Returns the index of the nearest site and sets `margin` to how much farther the second
    // nearest is. A small margin means the sample is close to a border.
    auto nearest = [&](double x, double y, double& margin) {
        int best = -1;
        double b1 = 1e30, b2 = 1e30;
        std::set<std::pair<float, float>> seen;
        for (size_t i = 0; i < pts.size(); ++i) {
            // Counts a repeated site once, under its first index. Seen twice, it would make b1 and
            // b2 equal, and the zero margin would drop the sample from the check.
            if (!seen.insert({pts[i].x, pts[i].y}).second) continue;
            const double d = std::hypot(x - pts[i].x, y - pts[i].y);
            if (d < b1) {
                b2 = b1;
                b1 = d;
                best = int(i);
            } else if (d < b2) {
                b2 = d;
            }
        }
        margin = b2 - b1;
        return best;
    };
    for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i)
            for (int k = 0; k < 2; ++k) {
                // k = 0 pairs the sample with its right-hand neighbour, k = 1 with the one in the
                // next row, so each neighbouring pair is looked at once.
                const int i2 = i + (k == 0), j2 = j + (k == 1);
                if (i2 > N || j2 > N) continue;
                const double px = W * i / N, py = H * j / N, qx = W * i2 / N, qy = H * j2 / N;
                double m1, m2;
                const int a = nearest(px, py, m1), b = nearest(qx, qy, m2);
                // Samples almost on a border are passed over, since rounding could give them to
                // either site. The others must have an edge between them when their nearest sites
                // differ.
                if (a == b || m1 < tol || m2 < tol) continue;
                // Stays this large when there are no segments, so an empty diagram fails as soon
                // as two samples belong to different sites.
                double best = 1e30;
                for (const Seg& s : segs) best = std::min(best, segDistance(px, py, qx, qy, s));
                EXPECT_LT(best, tol) << "no edge between (" << px << "," << py << ") and (" << qx << "," << qy << ")";
            }
}

void checkAgainstBruteForce(const std::vector<Pt>& pts, float W, float H)
{
    checkSegments(pts, W, H, diagram(pts, 0, W, 0, H), true);
}

} // namespace

TEST(Voronoi, MatchesBruteForceNearestSite)
{
    std::mt19937 rng(20);
    for (int n : {2, 3, 4, 7, 12, 25, 60}) {
        for (int round = 0; round < 3; ++round) {
            std::uniform_real_distribution<float> ux(0, 200), uy(0, 150);
            std::vector<Pt> pts;
            for (int i = 0; i < n; ++i) pts.push_back({ux(rng), uy(rng)});
            // The checks fail inside shared helpers, so the trace is what tells which set was
            // being tested.
            SCOPED_TRACE(testing::Message() << "random n=" << n << " round " << round);
            checkAgainstBruteForce(pts, 200, 150);
        }
    }
}

TEST(Voronoi, DegenerateSetsMatchBruteForce)
{
    struct Case {
        const char* label;
        std::vector<Pt> pts;
    };
    std::vector<Pt> grid, dupes, jittered;
    // The four corners of a grid cell lie on one circle: (15,12), (45,12), (15,37) and (45,37) are
    // equally far from (30, 24.5), so several vertices fall together.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) grid.push_back({15.0f + 30 * x, 12.0f + 25 * y}); // many co-circular sites
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        // Whole-number coordinates make equal x or y values likely. Every third point, starting
        // with the first, is then entered twice, giving 27 entries from 20 draws.
        Pt p{float(rng() % 200), float(rng() % 150)};
        dupes.push_back(p);
        if (i % 3 == 0) dupes.push_back(p);
    }
    // The last column starts at 198 and may move by up to 7, so some sites can lie outside the 200
    // wide box; the edges must still be clipped to it.
    for (int y = 0; y < 150; y += 9)
        for (int x = 0; x < 200; x += 9) jittered.push_back({float(x + rng() % 8), float(y + rng() % 8)});
    const std::vector<Case> cases = {
        {"horizontal line", {{10, 70}, {50, 70}, {90, 70}, {170, 70}}},
        {"vertical line", {{100, 5}, {100, 40}, {100, 90}, {100, 140}}},
        {"diagonal line", {{10, 10}, {40, 40}, {70, 70}, {130, 130}}},
        {"square grid", grid},
        {"duplicates", dupes},
        {"all the same point", {{50, 50}, {50, 50}, {50, 50}}},
        {"mosaic-like jitter", jittered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        checkAgainstBruteForce(c.pts, 200, 150);
    }
}

TEST(Voronoi, SmallSetsAndClipping)
{
    EXPECT_TRUE(diagram({}, 0, 10, 0, 10).empty());
    EXPECT_TRUE(diagram({{5, 5}}, 0, 10, 0, 10).empty());
    // Two sites: the bisector, listed once per half-edge still on the beach line.
    const auto two = diagram({{2, 5}, {8, 5}}, 0, 10, 0, 10);
    ASSERT_EQ(two.size(), 2u);
    // Both copies run along x = 5 from 0 to 10. Their direction is left open, hence the min and
    // max.
    for (const Seg& s : two) {
        EXPECT_FLOAT_EQ(s.x1, 5);
        EXPECT_FLOAT_EQ(s.x2, 5);
        EXPECT_FLOAT_EQ(std::min(s.y1, s.y2), 0);
        EXPECT_FLOAT_EQ(std::max(s.y1, s.y2), 10);
    }
    // A bisector on the border gives nothing; bounds given backwards are put in order.
    EXPECT_TRUE(diagram({{-1, 5}, {1, 5}}, 0, 10, 0, 10).empty());
    const auto backwards = diagram({{2, 5}, {8, 5}}, 10, 0, 10, 0);
    ASSERT_EQ(backwards.size(), 2u);
    EXPECT_FLOAT_EQ(backwards[0].x1, 5);
}

TEST(Voronoi, InputOrderDoesNotChangeTheSegments)
{
    std::mt19937 rng(3);
    std::vector<Pt> pts;
    for (int i = 0; i < 40; ++i) pts.push_back({float(rng() % 1000) / 5, float(rng() % 1000) / 7});
    // Makes diagrams comparable whatever their list order or edge direction: an edge is stored as
    // the smaller of its two readings, so (5,10)-(5,0) becomes 5, 0, 5, 10. A multiset keeps the
    // count of edges listed more than once.
    auto key = [](std::vector<Seg> s) {
        std::multiset<std::vector<float>> k;
        for (const Seg& e : s) {
            std::vector<float> a{e.x1, e.y1, e.x2, e.y2}, b{e.x2, e.y2, e.x1, e.y1};
            k.insert(std::min(a, b));
        }
        return k;
    };
    const auto first = key(diagram(pts, 0, 200, 0, 150));
    std::shuffle(pts.begin(), pts.end(), rng);
    EXPECT_EQ(key(diagram(pts, 0, 200, 0, 150)), first);
}

// The vertex-link summary of three sites: each of the three rays from the circumcentre ends on
// the border, giving three (vertex, border point) pairs along the diagram's edges.
TEST(Voronoi, VertexLinkSummary)
{
    VoronoiDiagramGenerator g;
    // The circumcentre is (50, 45), 25 away from each site. The generator is kept because the
    // vertex pairs are read from it after the run.
    const auto segs = diagram({{30, 30}, {70, 30}, {50, 70}}, 0, 100, 0, 100, true, &g);
    ASSERT_EQ(segs.size(), 3u);
    float x1, y1, x2, y2;
    int pairs = 0;
    while (g.getNextVertexPair(x1, y1, x2, y2)) {
        ++pairs;
        // A pair may name its ends in either order, so both directions are tried.
        const bool matches = std::any_of(segs.begin(), segs.end(), [&](const Seg& s) {
            auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
            return (near(s.x1, x1) && near(s.y1, y1) && near(s.x2, x2) && near(s.y2, y2)) ||
                   (near(s.x1, x2) && near(s.y1, y2) && near(s.x2, x1) && near(s.y2, y1));
        });
        EXPECT_TRUE(matches) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
    EXPECT_EQ(pairs, 3);
    // Thousands of vertices grow the tables past their first size.
    std::mt19937 rng(5);
    std::vector<Pt> many;
    for (int i = 0; i < 5000; ++i) many.push_back({float(rng() % 100000) / 100, float(rng() % 100000) / 100});
    // Runs the same generator a second time. Its pairs were read to the end above, so the call
    // after this also shows that a new run starts the pairs afresh.
    EXPECT_GT(diagram(many, 0, 1000, 0, 1000, true, &g).size(), 10000u);
    EXPECT_TRUE(g.getNextVertexPair(x1, y1, x2, y2));
}

TEST(Voronoi, ProcessAnswersFourFloatsPerEdge)
{
    const float pts[] = {2, 5, 8, 5};
    int n = -1;
    // The input is x, y pairs, so the four floats are two sites. `n` receives the number of edges,
    // two here, and the result holds 4 * 2 = 8 floats.
    const std::vector<float> out = voronoi_process(pts, 2, &n, 10, 10);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_FLOAT_EQ(out[0], 5);
    // `n` still holds 2 from the call above, so reading 0 shows that the count is written even
    // without any site.
    voronoi_process(pts, 0, &n, 10, 10);
    EXPECT_EQ(n, 0);
}

// The double-precision sweep through x: its (unclipped) segments against the same brute force.
TEST(VoronoiSweepX, MatchesBruteForceNearestSite)
{
    std::mt19937 rng(11);
    for (int n : {2, 3, 5, 9, 20, 40}) {
        std::uniform_real_distribution<float> ux(0, 200), uy(0, 150);
        std::vector<Pt> pts;
        std::vector<float> flat;
        for (int i = 0; i < n; ++i) {
            pts.push_back({ux(rng), uy(rng)});
            flat.insert(flat.end(), {pts.back().x, pts.back().y});
        }
        SCOPED_TRACE(n);
        int count = -1;
        const std::vector<float> out = voronoi_process1(flat.data(), n, &count);
        // Asserted before the loop, which reads four floats for each of the `count` edges.
        ASSERT_EQ(int(out.size()), count * 4);
        std::vector<Seg> segs;
        for (int i = 0; i < count; ++i) segs.push_back({out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]});
        checkSegments(pts, 200, 150, segs, false);
        EXPECT_EQ(voronoi_segments().size(), size_t(count));
    }
}

// The event heap takes vertices out in the order of the bucket lists: the same segments in the
// same order, with the vertex links, on sets full of ties (integer jittered grids put four sites
// on one circle often), on collinear and repeated sites, and on scattered ones.
TEST(Voronoi, EventHeapGivesTheBucketListsDiagram)
{
    // Returns the edge coordinates in list order and fills `pairs` with the vertex links. Nothing
    // is sorted, so the comparison below also covers the order of the output.
    auto run = [](const std::vector<Pt>& pts, float W, float H, bool heap, std::vector<float>& pairs) {
        std::vector<float> xs, ys;
        for (const Pt& p : pts) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        VoronoiDiagramGenerator g;
        // The queue has to be chosen before the sweep, which is what uses it.
        g.setHeapQueue(heap);
        EXPECT_TRUE(g.generateVoronoi(xs.data(), ys.data(), int(pts.size()), 0, W, 0, H, 0, true));
        std::vector<float> out;
        for (const GraphEdge* e = g.voronoiEdges(); e; e = e->next) out.insert(out.end(), {e->x1, e->y1, e->x2, e->y2});
        float a, b, c, d;
        pairs.clear();
        while (g.getNextVertexPair(a, b, c, d)) pairs.insert(pairs.end(), {a, b, c, d});
        return out;
    };
    std::mt19937 rng(7);
    std::vector<std::pair<std::vector<Pt>, Pt>> sets; // sites, box
    for (int cell : {2, 3, 4, 9}) {
        std::vector<Pt> grid;
        // The shift g with rng() % (cell - 1) spreads a point around its cell's corner: for cell
        // 9, g is -4 and the offset runs from -4 to 3. For cell 2 the offset is always 0, a
        // regular grid. The clamp pulls points left of or above the box back to 0.
        const int W = 120, H = 90, g = -((cell - 1) / 2);
        for (int y0 = 0; y0 < H; y0 += cell)
            for (int x0 = 0; x0 < W; x0 += cell)
                grid.push_back({float(std::clamp(x0 + g + int(rng() % unsigned(cell - 1)), 0, W - 1)),
                                float(std::clamp(y0 + g + int(rng() % unsigned(cell - 1)), 0, H - 1))});
        sets.push_back({grid, {float(W), float(H)}});
    }
    std::vector<Pt> lattice, line, scattered;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) lattice.push_back({float(x * 5), float(y * 5)});
    for (int i = 0; i < 30; ++i) line.push_back({float(i * 3), 20});
    // Repeats the site (12, 20), so the collinear set holds a duplicate as well.
    line.push_back(line[4]);
    for (int i = 0; i < 3000; ++i) scattered.push_back({float(rng() % 60000) / 100, float(rng() % 40000) / 100});
    sets.push_back({lattice, {60, 60}});
    sets.push_back({line, {100, 40}});
    sets.push_back({scattered, {600, 400}});
    for (const auto& [pts, box] : sets) {
        std::vector<float> heapPairs, listPairs;
        const std::vector<float> heap = run(pts, box.x, box.y, true, heapPairs);
        const std::vector<float> list = run(pts, box.x, box.y, false, listPairs);
        // Two empty results would compare equal, so one of them must first be shown to hold edges.
        EXPECT_FALSE(list.empty());
        EXPECT_EQ(heap, list) << pts.size() << " sites";
        EXPECT_EQ(heapPairs, listPairs) << pts.size() << " sites";
    }
}

// Swept in bands, each with a margin of points beyond its rows, the diagram has the one sweep's
// segments, bit for bit, in another order: jittered grids of whole-pixel points as the mosaic
// scatters them (many ties and points on one circle), cut into two to four bands.
TEST(Voronoi, BandsGiveTheSegmentsOfTheOneSweep)
{
    struct Case { int w, h, cell; };
    // The three cases make 175 * 150 = 26250, 156 * 145 = 22620 and 150 * 140 = 21000 points.
    for (const Case c : {Case{700, 600, 4}, Case{1400, 1300, 9}, Case{300, 280, 2}}) {
        std::mt19937 rng(unsigned(c.cell));
        std::vector<float> points;
        const int g = -((c.cell - 1) / 2);
        for (int y0 = 0; y0 < c.h; y0 += c.cell)
            for (int x0 = 0; x0 < c.w; x0 += c.cell) {
                points.push_back(float(std::clamp(x0 + g + int(rng() % unsigned(c.cell - 1)), 0, c.w - 1)));
                points.push_back(float(std::clamp(y0 + g + int(rng() % unsigned(c.cell - 1)), 0, c.h - 1)));
            }
        const int n = int(points.size() / 2);
        // Groups the floats by four and sorts the groups, which removes the list order only. The
        // ends are not exchanged, so a segment must also run in the same direction to match.
        auto sorted = [](const std::vector<float>& f) {
            std::vector<std::array<float, 4>> s(f.size() / 4);
            for (size_t i = 0; i < s.size(); ++i) s[i] = {f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]};
            std::sort(s.begin(), s.end());
            return s;
        };
        int edges = 0;
        const auto one = sorted(voronoi_process(points.data(), n, &edges, c.w, c.h));
        for (int bands : {2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " cell " << c.cell << ", " << bands << " bands");
            std::vector<float> segs;
            ASSERT_TRUE(voronoi_bands(points.data(), n, c.w, c.h, bands, segs));
            EXPECT_TRUE(sorted(segs) == one);
        }
        // The same points in another order: no longer row by row, left to right.
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) order[size_t(i)] = i;
        // Shuffles indices and not the floats themselves, so that each x stays with its y when the
        // pairs are copied.
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<float> shuffled;
        for (const int i : order) shuffled.insert(shuffled.end(), {points[size_t(2 * i)], points[size_t(2 * i + 1)]});
        std::vector<float> segs;
        ASSERT_TRUE(voronoi_bands(shuffled.data(), n, c.w, c.h, 2, segs));
        EXPECT_TRUE(sorted(segs) == one) << c.w << "x" << c.h << " shuffled";
    }
}
