/*
 * Sweeps a vertical line through the points in order of x and collects the edges between their
 * Voronoi cells. Two queues drive it: points still to come, which split an arc of the beach line,
 * and circle events, which squeeze an arc out. Both steps start segments and schedule events for
 * the arcs whose neighbours changed. Once both queues are empty, the edges still open are finished
 * at a far sweep line. The result goes into one process-wide list that each run refills.
 */
#include "PostProcess/Additional/VoronoiSweepX.h"
#include <cmath>
#include <cstdio>
#include <memory>
#include <queue>

namespace {

struct Point {
    double x, y;
};

struct Arc;

// One edge or a part of it: an inserted point starts two segments at the same place, which grow
// apart. The first `finish` fixes the end and later calls change nothing.
struct Segment {
    Point start{0, 0}, end{0, 0};
    bool done = false;
    void finish(Point p)
    {
        if (done) return;
        end = p;
        done = true;
    }
};

// The moment arc `a` shrinks to nothing. `p` is the centre of the circle through three
// neighbouring foci and `x` is the circle's right-hand end. The queue orders by `x`, so it must
// not change once queued.
struct Event {
    double x;
    Point p;
    Arc* a;
    bool valid = true;
};

// A piece of the beach line, linked from lower to higher y. One point can own several pieces,
// since an insertion copies the arc it splits. `s1` of an arc and `s0` of the next one are the
// same segment.
struct Arc {
    Point p;
    Arc* prev = nullptr;
    Arc* next = nullptr;
    Event* e = nullptr;
    Segment* s0 = nullptr;
    Segment* s1 = nullptr;
};

// priority_queue hands out its greatest element, so the comparison is turned round to give the
// smallest x, then the smallest y. The order in y matters when the first points share an x,
// because each is then appended at the upper end.
struct PointAfter {
    bool operator()(const Point& a, const Point& b) const { return a.x == b.x ? a.y > b.y : a.x > b.x; }
};
struct EventAfter {
    bool operator()(const Event* a, const Event* b) const { return a->x > b->x; }
};

std::vector<VoronoiSegment>& outputList()
{
    static std::vector<VoronoiSegment> list;
    return list;
}

class Sweep {
public:
    explicit Sweep(const std::vector<Point>& pts)
    {
        for (const Point& p : pts) {
            points.push(p);
            X0 = std::min(X0, p.x);
            Y0 = std::min(Y0, p.y);
            X1 = std::max(X1, p.x);
            Y1 = std::max(Y1, p.y);
        }
        // The bounds start at 0, so x values from 100 to 200 give the range 0 to 200, a margin of
        // 201 / 5 = 40.2 and a box from −40.2 to 240.2.
        const double dx = (X1 - X0 + 1) / 5.0, dy = (Y1 - Y0 + 1) / 5.0;
        X0 -= dx;
        X1 += dx;
        Y0 -= dy;
        Y1 += dy;
    }

    void run()
    {
        while (!points.empty()) {
            // At equal x the event goes first, so the vanished arc is gone before the new point
            // looks for the arc it hits.
            if (!events.empty() && events.top()->x <= points.top().x)
                processEvent();
            else
                processPoint();
        }
        while (!events.empty()) processEvent();
        finishEdges();
    }

    double X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
    std::vector<std::unique_ptr<Segment>> segments;

private:
    Arc* newArc(Point p, Arc* prev = nullptr, Arc* next = nullptr)
    {
        arcs.push_back(std::make_unique<Arc>());
        Arc* a = arcs.back().get();
        a->p = p;
        a->prev = prev;
        a->next = next;
        return a;
    }
    Segment* newSegment(Point start)
    {
        segments.push_back(std::make_unique<Segment>());
        segments.back()->start = start;
        return segments.back().get();
    }

    void processPoint()
    {
        const Point p = points.top();
        points.pop();
        frontInsert(p);
    }

    void processEvent()
    {
        Event* e = events.top();
        events.pop();
        // A priority_queue cannot drop entries from its middle, so outdated events stay queued and
        // are skipped here.
        if (e->valid) {
            // The circle's centre is a Voronoi vertex: the two edges beside the vanishing arc end
            // there, and one new edge between its former neighbours begins.
            Segment* s = newSegment(e->p);
            Arc* a = e->a;
            if (a->prev) {
                a->prev->next = a->next;
                a->prev->s1 = s;
            }
            if (a->next) {
                a->next->prev = a->prev;
                a->next->s0 = s;
            }
            if (a->s0) a->s0->finish(e->p);
            if (a->s1) a->s1->finish(e->p);
            // This comes after the relinking, so that the circles are computed from the new
            // neighbours.
            if (a->prev) checkCircleEvent(a->prev, e->x);
            if (a->next) checkCircleEvent(a->next, e->x);
        }
    }

    void frontInsert(Point p)
    {
        if (!root) {
            root = newArc(p);
            return;
        }
        for (Arc* i = root; i; i = i->next) {
            Point z, zz;
            if (intersect(p, i, &z)) {
                if (i->next && !intersect(p, i->next, &zz)) {
                    // The hit arc is split: the old node keeps the lower part, this copy takes the
                    // upper part along with its upper edge, and the arc of p goes between them.
                    i->next->prev = newArc(i->p, i, i->next);
                    i->next = i->next->prev;
                } else {
                    i->next = newArc(i->p, i);
                }
                i->next->s1 = i->s1;
                i->next->prev = newArc(p, i, i->next);
                i->next = i->next->prev;
                i = i->next;
                i->prev->s1 = i->s0 = newSegment(z);
                i->next->s0 = i->s1 = newSegment(z);
                checkCircleEvent(i, p.x);
                checkCircleEvent(i->prev, p.x);
                checkCircleEvent(i->next, p.x);
                return;
            }
        }
        Arc* i = root;
        while (i->next) i = i->next;
        i->next = newArc(p, i);
        // Reached when no arc was hit, as when all arcs share the x of p. The border is then
        // horizontal and halfway: (0, 0) and (0, 4) give a segment starting at (X0, 2).
        const Point start{X0, (i->next->p.y + i->p.y) / 2};
        i->s1 = i->next->s0 = newSegment(start);
    }

    void checkCircleEvent(Arc* i, double x0)
    {
        if (i->e && i->e->x != x0) i->e->valid = false;
        i->e = nullptr;
        // An end arc cannot be squeezed out. The root therefore never leaves the list, and walks
        // may start from it.
        if (!i->prev || !i->next) return;
        double x;
        Point o;
        if (circle(i->prev->p, i->p, i->next->p, &x, &o) && x > x0) {
            eventStore.push_back(std::make_unique<Event>(Event{x, o, i}));
            i->e = eventStore.back().get();
            events.push(i->e);
        }
    }

    static bool circle(Point a, Point b, Point c, double* x, Point* o)
    {
        // Only a clockwise triple closes in on its middle arc. For (2, 0), (0, 2), (2, 4) the
        // product is −8, the centre (2, 2) and the radius 2, so the middle arc vanishes at x = 4.
        if ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) > 0) return false;
        const double A = b.x - a.x, B = b.y - a.y, C = c.x - a.x, D = c.y - a.y;
        const double E = A * (a.x + b.x) + B * (a.y + b.y), F = C * (a.x + c.x) + D * (a.y + c.y);
        const double G = 2 * (A * (c.y - b.y) - B * (c.x - b.x));
        if (G == 0) return false; // collinear
        o->x = (D * E - B * F) / G;
        o->y = (A * F - C * E) / G;
        *x = o->x + std::sqrt(std::pow(a.x - o->x, 2) + std::pow(a.y - o->y, 2));
        return true;
    }

    static bool intersect(Point p, Arc* i, Point* res)
    {
        // A focus on the sweep line has no parabola yet, and the division below would be by zero.
        if (i->p.x == p.x) return false;
        double a = 0, b = 0;
        if (i->prev) a = intersection(i->prev->p, i->p, p.x).y;
        if (i->next) b = intersection(i->p, i->next->p, p.x).y;
        // `a` and `b` bound the arc in y, and a missing neighbour leaves that side open. Focus (0,
        // 0) and p = (2, 2) give (0, 2), which is 2 away from both the focus and the sweep line.
        if ((!i->prev || a <= p.y) && (!i->next || p.y <= b)) {
            res->y = p.y;
            res->x = (i->p.x * i->p.x + (i->p.y - res->y) * (i->p.y - res->y) - p.x * p.x) / (2 * i->p.x - 2 * p.x);
            return true;
        }
        return false;
    }

    // Where the parabolas of foci p0 and p1 cross for the sweep line at x = l.
    static Point intersection(Point p0, Point p1, double l)
    {
        Point res, p = p0;
        if (p0.x == p1.x) {
            res.y = (p0.y + p1.y) / 2;
        } else if (p1.x == l) {
            res.y = p1.y;
        } else if (p0.x == l) {
            res.y = p0.y;
            p = p1;
        } else {
            const double z0 = 2 * (p0.x - l), z1 = 2 * (p1.x - l);
            const double a = 1 / z0 - 1 / z1;
            const double b = -2 * (p0.y / z0 - p1.y / z1);
            const double c = (p0.y * p0.y + p0.x * p0.x - l * l) / z0 - (p1.y * p1.y + p1.x * p1.x - l * l) / z1;
            // The order of the foci selects the root: p0 belongs to the lower arc, and swapped
            // arguments would give the other crossing.
            res.y = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
        }
        res.x = (p.x * p.x + (p.y - res.y) * (p.y - res.y) - l * l) / (2 * p.x - 2 * l);
        return res;
    }

    void finishEdges()
    {
        // A box from 0 to 10 both ways gives l = 30, so open edges end where the arcs cross for a
        // sweep line at x = 60.
        const double l = X1 + (X1 - X0) + (Y1 - Y0);
        for (Arc* i = root; i && i->next; i = i->next)
            if (i->s1) i->s1->finish(intersection(i->p, i->next->p, l * 2));
    }

    std::priority_queue<Point, std::vector<Point>, PointAfter> points;
    std::priority_queue<Event*, std::vector<Event*>, EventAfter> events;
    std::vector<std::unique_ptr<Event>> eventStore;
    std::vector<std::unique_ptr<Arc>> arcs;
    Arc* root = nullptr;
};

} // namespace

const std::vector<VoronoiSegment>& voronoi_segments()
{
    return outputList();
}

const std::vector<VoronoiSegment>& Voronoi(const float* points, int count)
{
    std::vector<VoronoiSegment>& out = outputList();
    out.clear();
    std::vector<Point> pts;
    for (int i = 0; i < count; ++i) pts.push_back({points[2 * i], points[2 * i + 1]});
    Sweep sweep(pts);
    sweep.run();
    std::printf("%f %f %f %f\n", sweep.X0, sweep.X1, sweep.Y0, sweep.Y1);
    for (const auto& s : sweep.segments) {
        out.push_back({s->start.x, s->start.y, s->end.x, s->end.y});
        std::printf("%f %f %f %f\n", s->start.x, s->start.y, s->end.x, s->end.y);
    }
    return out;
}

std::vector<float> voronoi_process1(const float* points, int count, int* segmentCount)
{
    const std::vector<VoronoiSegment>& segs = Voronoi(points, count);
    std::vector<float> out;
    out.reserve(segs.size() * 4);
    for (const VoronoiSegment& s : segs)
        out.insert(out.end(), {float(s.x1), float(s.y1), float(s.x2), float(s.y2)});
    if (segmentCount) *segmentCount = int(segs.size());
    return out;
}
