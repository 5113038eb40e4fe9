/*
 * Computes the Voronoi diagram of points by a sweep in rising y, with a beach line of half-edges
 * and a queue of vertex events. The entry points put sorted sites in place, then voronoi()
 * alternates site and vertex events and hands finished bisectors to clip_line, which cuts them to
 * the border and stores them as segments. Sweep records come from free lists and go in cleanup;
 * segments live in blocks of their own until the next run. The free functions flatten the segments
 * to four floats each, and the banded one sweeps overlapping strips in parallel, keeping the
 * result only if neighbours agree.
 */
#include "PostProcess/Additional/VoronoiDiagramGenerator.h"
#include "Foundation/Parallel.h"
#include <tuple>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
// Marks a half-edge taken off the beach line; the hash drops it on its next look-up.
Edge g_deletedEdge;
// Only the address is compared and the record is neither read nor written, so generators on
// several threads can share it.
Edge* const DELETED = &g_deletedEdge;

// Vertex and link tables start at this many entries and double when a number does not fit.
constexpr size_t kVertexTableStart = 4000;

// Gives a size that has room for index `need`, so it must exceed `need`: an empty table gets 4000
// entries for index 3999 but 8000 for index 4000.
size_t grownSize(size_t have, size_t need)
{
    size_t n = std::max(have, kVertexTableStart);
    while (n <= need) n *= 2;
    return n;
}
}

VoronoiDiagramGenerator::VoronoiDiagramGenerator() = default;

VoronoiDiagramGenerator::~VoronoiDiagramGenerator()
{
    reset();
}

void VoronoiDiagramGenerator::reset()
{
    cleanup();
    cleanupEdges();
    m_vertexAddresses.clear();
    m_vertexLinks.clear();
    m_vertexPairs.clear();
    m_pairReadPos = 0;
}

// Frees the sites and the record blocks together, because a free list can hold records of both:
// deref puts an unused site on the same list as the vertices.
void VoronoiDiagramGenerator::cleanup()
{
    std::free(sites);
    sites = nullptr;
    for (void* block : allMemoryList) std::free(block);
    allMemoryList.clear();
    ELhash.clear();
    ELhash.shrink_to_fit();
    PQhash.clear();
    PQhash.shrink_to_fit();
    ELleftend = ELrightend = nullptr;
    bottomsite = nullptr;
    sfl = efl = hfl = Freelist{};
}

void VoronoiDiagramGenerator::cleanupEdges()
{
    allEdges = nullptr;
    delaunayEdgesHead = nullptr;
    m_edgeBlocks.clear();
}

// Segments are linked by pointer, so they must not move. A block is reserved in full and a new one
// begun when it is full, so push_back never reallocates; the sizes run 256, 512, 1024 and so on.
GraphEdge* VoronoiDiagramGenerator::newGraphEdge()
{
    if (m_edgeBlocks.empty() || m_edgeBlocks.back().size() == m_edgeBlocks.back().capacity()) {
        m_edgeBlocks.emplace_back();
        m_edgeBlocks.back().reserve(m_edgeBlocks.size() < 2 ? 256 : m_edgeBlocks[m_edgeBlocks.size() - 2].capacity() * 2);
    }
    m_edgeBlocks.back().push_back(GraphEdge{});
    return &m_edgeBlocks.back().back();
}

// Runs the sweep with the heap if that is chosen. A priority that is not a number has no place in
// a heap, so PQinsert then raises m_heapUnordered, and the sweep starts over with the bucket
// lists.
bool VoronoiDiagramGenerator::generateVoronoi(const float* xValues, const float* yValues, int numPoints, float minX,
                                              float maxX, float minY, float maxY, float minDist, bool vertexLinks)
{
    m_heapActive = m_heapQueue;
    m_heapUnordered = false;
    bool ok = generateOnce(xValues, yValues, numPoints, minX, maxX, minY, maxY, minDist, vertexLinks);
    if (m_heapUnordered) {
        m_heapActive = false;
        ok = generateOnce(xValues, yValues, numPoints, minX, maxX, minY, maxY, minDist, vertexLinks);
    }
    return ok;
}

// Frees the previous run's records and results, then makes room for `count` sites, so pointers to
// earlier segments are dead afterwards. A count of 0 or less leaves `sites` null and is no
// failure.
bool VoronoiDiagramGenerator::beginRun(int count, float minDist)
{
    cleanup();
    cleanupEdges();
    minDistanceBetweenSites = minDist;
    nsites = std::max(0, count);
    siteidx = 0;
    freeinit(&sfl, sizeof(Site));
    sites = nsites ? static_cast<Site*>(std::malloc(size_t(nsites) * sizeof(Site))) : nullptr;
    if (nsites && !sites) return false;
    m_vertexAddresses.clear();
    m_vertexLinks.clear();
    m_vertexPairs.clear();
    m_pairReadPos = 0;
    return true;
}

bool VoronoiDiagramGenerator::generateOnce(const float* xValues, const float* yValues, int numPoints, float minX,
                                           float maxX, float minY, float maxY, float minDist, bool vertexLinks)
{
    if (!beginRun(numPoints, minDist)) return false;
    if (nsites == 0) return true;

    xmin = xmax = xValues[0];
    ymin = ymax = yValues[0];
    for (int i = 0; i < nsites; ++i) {
        sites[i].coord = {xValues[i], yValues[i]};
        sites[i].sitenbr = i;
        sites[i].refcnt = 0;
        if (xValues[i] < xmin)
            xmin = xValues[i];
        else if (xValues[i] > xmax)
            xmax = xValues[i];
        if (yValues[i] < ymin)
            ymin = yValues[i];
        else if (yValues[i] > ymax)
            ymax = yValues[i];
    }
    std::sort(sites, sites + nsites, [](const Site& a, const Site& b) {
        if (a.coord.y != b.coord.y) return a.coord.y < b.coord.y;
        return a.coord.x < b.coord.x;
    });
    // A site given twice adds nothing to the diagram, and its zero-length bisector has no
    // direction: keep the first of equal sites.
    int kept = 1;
    for (int i = 1; i < nsites; ++i)
        if (sites[i].coord.x != sites[kept - 1].coord.x || sites[i].coord.y != sites[kept - 1].coord.y)
            sites[kept++] = sites[i];
    nsites = kept;

    geominit();
    return sweepWithin(minX, maxX, minY, maxY, vertexLinks);
}

// Expects `sites` sorted and without repeats, and geominit done. The borders may come in either
// order. Lack of memory in the record pools arrives here as an exception and becomes false.
bool VoronoiDiagramGenerator::sweepWithin(float minX, float maxX, float minY, float maxY, bool vertexLinks)
{
    borderMinX = std::min(minX, maxX);
    borderMaxX = std::max(minX, maxX);
    borderMinY = std::min(minY, maxY);
    borderMaxY = std::max(minY, maxY);
    m_buildVertexLinks = vertexLinks;
    try {
        voronoi(vertexLinks);
    } catch (const std::bad_alloc&) {
        // Out of memory part-way: a partial diagram would be wrong, so report none.
        cleanup();
        cleanupEdges();
        m_vertexAddresses.clear();
        m_vertexLinks.clear();
        m_vertexPairs.clear();
        return false;
    }
    return true;
}

bool VoronoiDiagramGenerator::generateBand(const PointVDG* sorted, int count, int first, int last, float minX,
                                           float maxX, float minY, float maxY)
{
    m_heapActive = m_heapQueue;
    m_heapUnordered = false;
    bool ok = sweepBand(sorted, count, first, last, minX, maxX, minY, maxY);
    if (m_heapUnordered) {
        m_heapActive = false;
        ok = sweepBand(sorted, count, first, last, minX, maxX, minY, maxY);
    }
    return ok;
}

// Sweeps sites first .. last − 1 of `sorted`, which must be in sweep order without repeats, as
// nothing here sorts them. Scale and table sizes come from all `count` sites, so a position falls
// into the same hash slot as in one sweep over everything.
bool VoronoiDiagramGenerator::sweepBand(const PointVDG* sorted, int count, int first, int last, float minX,
                                        float maxX, float minY, float maxY)
{
    first = std::max(0, first);
    last = std::min(count, last);
    if (!beginRun(last - first, 0)) return false;
    if (nsites == 0) return true;
    // The box of all the sites, as the sweep over all of them finds it.
    xmin = xmax = sorted[0].x;
    ymin = ymax = sorted[0].y;
    for (int i = 0; i < count; ++i) {
        xmin = std::min(xmin, sorted[i].x);
        xmax = std::max(xmax, sorted[i].x);
        ymin = std::min(ymin, sorted[i].y);
        ymax = std::max(ymax, sorted[i].y);
    }
    for (int i = first; i < last; ++i) {
        Site& s = sites[i - first];
        s.coord = sorted[i];
        s.sitenbr = i;
        s.refcnt = 0;
    }
    // geominit takes sqrt_nsites from the band's own count, so it is replaced right after, before
    // a table or block is sized by it. With 9996 sites in all it becomes √10000 = 100.
    geominit();
    // Hash slots, queue and blocks sized for all the sites.
    sqrt_nsites = int(std::sqrt(double(float(count + 4))));
    return sweepWithin(minX, maxX, minY, maxY, false);
}

// Later sizes follow from sqrt_nsites: twice it for the hash, four times for the queue, once for a
// block of records. The added 4 keeps it at 2 even for a single site.
void VoronoiDiagramGenerator::geominit()
{
    freeinit(&efl, sizeof(Edge));
    nvertices = 0;
    nedges = 0;
    sqrt_nsites = int(std::sqrt(double(float(nsites + 4))));
    deltay = ymax - ymin;
    deltax = xmax - xmin;
}

Site* VoronoiDiagramGenerator::nextone()
{
    return siteidx < nsites ? &sites[siteidx++] : nullptr;
}

void VoronoiDiagramGenerator::freeinit(Freelist* fl, int size)
{
    fl->head = nullptr;
    fl->nodesize = size;
}

// Takes a record off the list, filling an empty list with a new block first. Records carry old
// contents, so callers must set the fields they rely on.
void* VoronoiDiagramGenerator::getfree(Freelist* fl)
{
    if (!fl->head) {
        const int n = std::max(1, sqrt_nsites);
        auto* block = static_cast<char*>(std::malloc(size_t(n) * size_t(fl->nodesize)));
        if (!block) throw std::bad_alloc();
        allMemoryList.push_back(block);
        for (int i = 0; i < n; ++i) makefree(reinterpret_cast<Freenode*>(block + size_t(i) * fl->nodesize), fl);
    }
    Freenode* t = fl->head;
    fl->head = t->nextfree;
    return t;
}

// The link is written over the start of the record itself, so nothing may read a record once it is
// given back.
void VoronoiDiagramGenerator::makefree(Freenode* curr, Freelist* fl)
{
    curr->nextfree = fl->head;
    fl->head = curr;
}

// Makes an empty beach line of two end markers without an edge, held in the first and last hash
// slots. ELleftbnd never replaces those two, so its search outwards is sure to find a half-edge.
bool VoronoiDiagramGenerator::ELinitialize()
{
    freeinit(&hfl, sizeof(Halfedge));
    ELhashsize = 2 * sqrt_nsites;
    try {
        ELhash.assign(size_t(ELhashsize), nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ELleftend = HEcreate(nullptr, 0);
    ELrightend = HEcreate(nullptr, 0);
    ELleftend->ELleft = nullptr;
    ELleftend->ELright = ELrightend;
    ELrightend->ELleft = ELleftend;
    ELrightend->ELright = nullptr;
    ELhash[0] = ELleftend;
    ELhash[size_t(ELhashsize - 1)] = ELrightend;
    return true;
}

Halfedge* VoronoiDiagramGenerator::HEcreate(Edge* e, int pm)
{
    auto* answer = static_cast<Halfedge*>(getfree(&hfl));
    answer->ELedge = e;
    answer->ELpm = char(pm);
    answer->PQnext = nullptr;
    answer->vertex = nullptr;
    answer->ELrefcnt = 0;
    answer->ELleft = answer->ELright = nullptr;
    answer->ystar = 0;
    answer->PQpos = -1;
    return answer;
}

void VoronoiDiagramGenerator::ELinsert(Halfedge* lb, Halfedge* newHe)
{
    newHe->ELleft = lb;
    newHe->ELright = lb->ELright;
    lb->ELright->ELleft = newHe;
    lb->ELright = newHe;
}

// Looks up a slot and clears it if its half-edge has left the beach line. Each slot naming such a
// half-edge holds one count, and the last to let go frees the record.
Halfedge* VoronoiDiagramGenerator::ELgethash(int b)
{
    if (b < 0 || b >= ELhashsize) return nullptr;
    Halfedge* he = ELhash[size_t(b)];
    if (!he || he->ELedge != DELETED) return he;
    ELhash[size_t(b)] = nullptr;
    if (--he->ELrefcnt == 0) makefree(reinterpret_cast<Freenode*>(he), &hfl);
    return nullptr;
}

// The range is tested before the conversion, as converting a float too large for an int is
// undefined. With 200 slots, a point a quarter of the way across gets slot 50.
int VoronoiDiagramGenerator::bucketIndex(float v, int size)
{
    if (!(v >= 0.0f)) return 0; // negative, or not a number when the extent is 0
    if (v >= float(size)) return size - 1;
    return std::min(int(v), size - 1);
}

// Finds the half-edge directly left of p. The hash gives a start nearby; from there the walk goes
// right while p lies right of the half-edges, or left until one has p on its right. The end
// markers have no edge, so they are tested before right_of is called.
Halfedge* VoronoiDiagramGenerator::ELleftbnd(const PointVDG* p)
{
    const int bucket = bucketIndex(float(ELhashsize) * ((p->x - xmin) / deltax), ELhashsize);
    Halfedge* he = ELgethash(bucket);
    if (!he) {
        for (int i = 1;; ++i) {
            if ((he = ELgethash(bucket - i))) break;
            if ((he = ELgethash(bucket + i))) break;
        }
    }
    if (he == ELleftend || (he != ELrightend && right_of(he, p))) {
        do {
            he = he->ELright;
        } while (he != ELrightend && right_of(he, p));
        he = he->ELleft;
    } else {
        do {
            he = he->ELleft;
        } while (he != ELleftend && !right_of(he, p));
    }
    // Remembers the answer for later points in this slot; the counts tell ELdelete whether a slot
    // still names the half-edge.
    if (bucket > 0 && bucket < ELhashsize - 1) {
        if (ELhash[size_t(bucket)]) --ELhash[size_t(bucket)]->ELrefcnt;
        ELhash[size_t(bucket)] = he;
        ++he->ELrefcnt;
    }
    return he;
}

void VoronoiDiagramGenerator::ELdelete(Halfedge* he)
{
    he->ELleft->ELright = he->ELright;
    he->ELright->ELleft = he->ELleft;
    he->ELedge = DELETED;
    // Only hash slots still point at a half-edge taken off the line (its count says how many);
    // with none it goes back to the free list now instead of waiting for a look-up that never
    // comes. The diagram does not depend on where records live.
    if (he->ELrefcnt == 0) makefree(reinterpret_cast<Freenode*>(he), &hfl);
}

Site* VoronoiDiagramGenerator::leftreg(Halfedge* he)
{
    if (!he->ELedge) return bottomsite;
    return he->ELpm == le ? he->ELedge->reg[le] : he->ELedge->reg[re];
}

Site* VoronoiDiagramGenerator::rightreg(Halfedge* he)
{
    if (!he->ELedge) return bottomsite;
    return he->ELpm == le ? he->ELedge->reg[re] : he->ELedge->reg[le];
}

// Writes the line equally far from both sites as a·x + b·y = c. Dividing by the larger of dx and
// dy makes one factor exactly 1, which right_of and clip_line test for, and keeps the other within
// −1 .. 1. Sites (0, 0) and (4, 2) give a = 1, b = 2/4 = 0.5 and c = 10/4 = 2.5. The sites must
// differ, or the divisor is 0.
Edge* VoronoiDiagramGenerator::bisect(Site* s1, Site* s2)
{
    auto* e = static_cast<Edge*>(getfree(&efl));
    e->reg[0] = s1;
    e->reg[1] = s2;
    ref(s1);
    ref(s2);
    e->ep[0] = e->ep[1] = nullptr;
    const float dx = s2->coord.x - s1->coord.x, dy = s2->coord.y - s1->coord.y;
    const float adx = dx > 0 ? dx : -dx, ady = dy > 0 ? dy : -dy;
    const float lin = s1->coord.x * dx + s1->coord.y * dy;
    const float sq = dx * dx + dy * dy;
    e->c = float(double(lin) + double(sq) * 0.5);
    if (adx > ady) {
        e->a = 1.0f;
        e->b = dy / dx;
        e->c /= dx;
    } else {
        e->b = 1.0f;
        e->a = dx / dy;
        e->c /= dy;
    }
    e->edgenbr = nedges++;
    out_bisector(e);
    return e;
}

void VoronoiDiagramGenerator::out_bisector(Edge* e)
{
    if (m_generateDelaunay) {
        const Site* s = e->reg[0];
        const Site* t = e->reg[1];
        if (dist(s, t) >= minDistanceBetweenSites)
            pushDelaunayGraphEdge(s->coord.x, s->coord.y, t->coord.x, t->coord.y);
    }
}

// Returns a new vertex where the half-edges meet, or null. The point solves both line equations: x
// = 3 and y = 2 give d = 1 and (3, 2). The vertex has no references yet; PQinsert takes the first.
Site* VoronoiDiagramGenerator::intersect(Halfedge* el1, Halfedge* el2)
{
    Edge* e1 = el1->ELedge;
    Edge* e2 = el2->ELedge;
    if (!e1 || !e2) return nullptr;
    if (e1->reg[1] == e2->reg[1]) return nullptr;
    const float d = e1->a * e2->b - e1->b * e2->a;
    if (-1.0e-10 < double(d) && double(d) < 1.0e-10) return nullptr;
    const float xint = (e1->c * e2->b - e2->c * e1->b) / d;
    const float yint = (e2->c * e1->a - e1->c * e2->a) / d;
    Halfedge* el;
    Edge* e;
    if (e1->reg[1]->coord.y < e2->reg[1]->coord.y ||
        (e1->reg[1]->coord.y == e2->reg[1]->coord.y && e1->reg[1]->coord.x < e2->reg[1]->coord.x)) {
        el = el1;
        e = e1;
    } else {
        el = el2;
        e = e2;
    }
    // The lines meet, but the half-edges may not: each covers one side of its upper site, `le` the
    // left and `re` the right. The edge whose upper site is swept first decides.
    const bool rightOfSite = xint >= e->reg[1]->coord.x;
    if ((rightOfSite && el->ELpm == le) || (!rightOfSite && el->ELpm == re)) return nullptr;
    auto* v = static_cast<Site*>(getfree(&sfl));
    v->refcnt = 0;
    v->coord = {xint, yint};
    v->sitenbr = 0;
    return v;
}

// Tells whether p lies right of the half-edge with the sweep at p's height. The first two tests
// settle it by the upper site alone; otherwise `above` is found for the `le` half and turned round
// for `re`.
bool VoronoiDiagramGenerator::right_of(Halfedge* el, const PointVDG* p)
{
    Edge* e = el->ELedge;
    const Site* topsite = e->reg[1];
    const bool rightOfSite = p->x > topsite->coord.x;
    if (rightOfSite && el->ELpm == le) return true;
    if (!rightOfSite && el->ELpm == re) return false;
    bool above;
    // With a = 1, cheap comparisons with straight lines come first, and `fast` says that they have
    // decided. If not, the squared form follows; dxs is not 0 there, because a = 1 means that the
    // sites differ in x.
    if (e->a == 1.0f) {
        const float dyp = p->y - topsite->coord.y, dxp = p->x - topsite->coord.x;
        bool fast = false;
        if ((!rightOfSite && e->b < 0.0f) || (rightOfSite && e->b >= 0.0f)) {
            above = dyp >= e->b * dxp;
            fast = above;
        } else {
            above = p->x + p->y * e->b > e->c;
            if (e->b < 0.0f) above = !above;
            if (!above) fast = true;
        }
        if (!fast) {
            const float dxs = topsite->coord.x - e->reg[0]->coord.x;
            above = e->b * (dxp * dxp - dyp * dyp) < dxs * dyp * (1.0f + 2.0f * dxp / dxs + e->b * e->b);
            if (e->b < 0.0f) above = !above;
        }
    } else {
        // yl is the bisector's height at p.x. The distance from there to p is compared with the
        // distance to the upper site, in squares to save the roots.
        const float yl = e->c - e->a * p->x;
        const float t1 = p->y - yl, t2 = p->x - topsite->coord.x, t3 = yl - topsite->coord.y;
        above = t1 * t1 > t2 * t2 + t3 * t3;
    }
    return el->ELpm == le ? above : !above;
}

// Sets one end and, once the other is there too, clips the edge and gives its record back, so the
// edge must not be read after its second end. The references to the vertices are kept, so those
// records stay until cleanup.
void VoronoiDiagramGenerator::endpoint(Edge* e, int lr, Site* s)
{
    e->ep[lr] = s;
    ref(s);
    if (!e->ep[re - lr]) return;
    clip_line(e);
    deref(e->reg[le]);
    deref(e->reg[re]);
    makefree(reinterpret_cast<Freenode*>(e), &efl);
}

void VoronoiDiagramGenerator::makevertex(Site* v)
{
    v->sitenbr = nvertices++;
    if (m_buildVertexLinks) insertVertexAddress(v->sitenbr, v->coord.x, v->coord.y);
}

void VoronoiDiagramGenerator::deref(Site* v)
{
    if (--v->refcnt == 0) makefree(reinterpret_cast<Freenode*>(v), &sfl);
}

float VoronoiDiagramGenerator::dist(const Site* s, const Site* t) const
{
    const float dx = s->coord.x - t->coord.x, dy = s->coord.y - t->coord.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool VoronoiDiagramGenerator::PQinitialize()
{
    PQcount = 0;
    PQmin = 0;
    PQhashsize = 4 * sqrt_nsites;
    m_heap.clear();
    m_heapSeq = 0;
    m_heapUnordered = false;
    try {
        if (m_heapActive)
            m_heap.reserve(size_t(PQhashsize));
        else
            PQhash.assign(size_t(PQhashsize), Halfedge{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Also lowers PQmin, so that an event put before the current bucket is found. PQdelete finds the
// right list through it because ystar has not changed since the insert.
int VoronoiDiagramGenerator::PQbucket(Halfedge* he)
{
    const int bucket = bucketIndex(float(PQhashsize) * ((he->ystar - ymin) / deltay), PQhashsize);
    if (bucket < PQmin) PQmin = bucket;
    return bucket;
}

// The bucket lists: a bucket holds events by priority range (the bucket grows with the priority),
// each list sorted by priority, then x, an event placed before the equal ones already there. So
// the lists take out the least (priority, x) first and, of equal ones, the latest inserted.
bool VoronoiDiagramGenerator::heapBefore(const HeapEntry& a, const HeapEntry& b)
{
    if (a.ystar != b.ystar) return a.ystar < b.ystar;
    if (a.x != b.x) return a.x < b.x;
    return a.seq > b.seq;
}

// Moves within the heap go through here to keep PQpos right, by which PQdelete finds an event
// without a search.
void VoronoiDiagramGenerator::heapPlace(size_t i, const HeapEntry& e)
{
    m_heap[i] = e;
    e.he->PQpos = int(i);
}

// The entry is held aside while parents move down into the gap. The final write also gives a newly
// added entry its PQpos.
void VoronoiDiagramGenerator::heapUp(size_t i)
{
    const HeapEntry e = m_heap[i];
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!heapBefore(e, m_heap[parent])) break;
        heapPlace(i, m_heap[parent]);
        i = parent;
    }
    heapPlace(i, e);
}

void VoronoiDiagramGenerator::heapDown(size_t i)
{
    const HeapEntry e = m_heap[i];
    const size_t n = m_heap.size();
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && heapBefore(m_heap[child + 1], m_heap[child])) ++child;
        if (!heapBefore(m_heap[child], e)) break;
        heapPlace(i, m_heap[child]);
        i = child;
    }
    heapPlace(i, e);
}

// The last entry fills the gap and may have to go either way, as it can come from another branch.
// With priorities 1, 10, 2, 11, 12, 3, removing 11 puts 3 below 10, so it must rise.
void VoronoiDiagramGenerator::heapRemoveAt(size_t i)
{
    m_heap[i].he->PQpos = -1;
    const HeapEntry last = m_heap.back();
    m_heap.pop_back();
    if (i == m_heap.size()) return;
    heapPlace(i, last);
    if (i > 0 && heapBefore(last, m_heap[(i - 1) / 2]))
        heapUp(i);
    else
        heapDown(i);
}

// Queues the event for when the sweep has passed the whole circle around v: with v at (3, 4) and a
// site at (0, 0), offset is 5 and ystar 9. An event already queued for this half-edge must be
// deleted first, as its vertex is overwritten here.
void VoronoiDiagramGenerator::PQinsert(Halfedge* he, Site* v, float offset)
{
    he->vertex = v;
    ref(v);
    he->ystar = v->coord.y + offset;
    if (m_heapActive) {
        if (std::isnan(he->ystar) || std::isnan(v->coord.x)) m_heapUnordered = true;
        m_heap.push_back({he->ystar, v->coord.x, m_heapSeq++, he});
        heapUp(m_heap.size() - 1);
        ++PQcount;
        return;
    }
    Halfedge* last = &PQhash[size_t(PQbucket(he))];
    Halfedge* next;
    while ((next = last->PQnext) != nullptr &&
           (he->ystar > next->ystar || (he->ystar == next->ystar && v->coord.x > next->vertex->coord.x)))
        last = next;
    he->PQnext = last->PQnext;
    last->PQnext = he;
    ++PQcount;
}

// Does nothing for a half-edge without an event, so callers need not check. The bucket walk has no
// end test and relies on the half-edge being in its list.
void VoronoiDiagramGenerator::PQdelete(Halfedge* he)
{
    if (!he->vertex) return;
    if (m_heapActive) {
        if (he->PQpos >= 0) heapRemoveAt(size_t(he->PQpos));
    } else {
        Halfedge* last = &PQhash[size_t(PQbucket(he))];
        while (last->PQnext != he) last = last->PQnext;
        last->PQnext = he->PQnext;
    }
    --PQcount;
    deref(he->vertex);
    he->vertex = nullptr;
}

// The queue must not be empty, or the search would run past the last bucket. It leaves PQmin at
// the first filled bucket, where PQextractmin reads, so it has to be called before that.
PointVDG VoronoiDiagramGenerator::PQ_min()
{
    if (m_heapActive) return {m_heap.front().x, m_heap.front().ystar};
    while (!PQhash[size_t(PQmin)].PQnext) ++PQmin;
    const Halfedge* first = PQhash[size_t(PQmin)].PQnext;
    return {first->vertex->coord.x, first->ystar};
}

// Leaves the vertex and the queue's reference to it with the half-edge; voronoi() uses the one and
// releases the other.
Halfedge* VoronoiDiagramGenerator::PQextractmin()
{
    --PQcount;
    if (m_heapActive) {
        Halfedge* curr = m_heap.front().he;
        heapRemoveAt(0);
        return curr;
    }
    Halfedge* curr = PQhash[size_t(PQmin)].PQnext;
    PQhash[size_t(PQmin)].PQnext = curr->PQnext;
    return curr;
}

void VoronoiDiagramGenerator::pushGraphEdge(float x1, float y1, float x2, float y2)
{
    GraphEdge* g = newGraphEdge();
    *g = {x1, y1, x2, y2, allEdges};
    allEdges = g;
}

void VoronoiDiagramGenerator::pushDelaunayGraphEdge(float x1, float y1, float x2, float y2)
{
    GraphEdge* g = newGraphEdge();
    *g = {x1, y1, x2, y2, delaunayEdgesHead};
    delaunayEdgesHead = g;
}

// Cuts the edge to the border and stores what remains. A missing end means that the edge runs on,
// so the border takes its place. The bisector a = 1, b = 0.5, c = 2.5 without ends, in a border of
// 0 .. 10, first gives (2.5, 0) and (−2.5, 10); the second then moves to x = 0, where y = 2.5 /
// 0.5 = 5.
void VoronoiDiagramGenerator::clip_line(Edge* e)
{
    const float pxmin = borderMinX, pxmax = borderMaxX, pymin = borderMinY, pymax = borderMaxY;
    if (dist(e->reg[0], e->reg[1]) < minDistanceBetweenSites) return;
    Site *s1, *s2;
    float x1, y1, x2, y2;
    bool new1 = false, new2 = false;
    if (e->a == 1.0f) {
        if (e->b >= 0.0f) {
            s1 = e->ep[1];
            s2 = e->ep[0];
        } else {
            s1 = e->ep[0];
            s2 = e->ep[1];
        }
        // new1 and new2 note that an end lies on the border instead of at a vertex, so it needs a
        // number of its own for the links.
        if (s1 && s1->coord.y > pymin) {
            y1 = s1->coord.y;
        } else {
            y1 = pymin;
            new1 = true;
        }
        if (y1 > pymax) {
            y1 = pymax;
            new1 = true;
        }
        x1 = e->c - e->b * y1;
        if (s2 && s2->coord.y < pymax) {
            y2 = s2->coord.y;
        } else {
            y2 = pymax;
            new2 = true;
        }
        if (y2 < pymin) {
            y2 = pymin;
            new2 = true;
        }
        x2 = e->c - e->b * y2;
        // This also keeps the divisions by b below sound: with b = 0 both ends have x = c, so they
        // are outside together and return here.
        if ((x1 > pxmax && x2 > pxmax) || (x1 < pxmin && x2 < pxmin)) return;
        if (x1 > pxmax) {
            x1 = pxmax;
            y1 = (e->c - x1) / e->b;
            new1 = true;
        }
        if (x1 < pxmin) {
            x1 = pxmin;
            y1 = (e->c - x1) / e->b;
            new1 = true;
        }
        if (x2 > pxmax) {
            x2 = pxmax;
            y2 = (e->c - x2) / e->b;
            new2 = true;
        }
        if (x2 < pxmin) {
            x2 = pxmin;
            y2 = (e->c - x2) / e->b;
            new2 = true;
        }
    } else {
        s1 = e->ep[0];
        s2 = e->ep[1];
        if (s1 && s1->coord.x > pxmin) {
            x1 = s1->coord.x;
        } else {
            x1 = pxmin;
            new1 = true;
        }
        if (x1 > pxmax) {
            x1 = pxmax;
            new1 = true;
        }
        y1 = e->c - e->a * x1;
        if (s2 && s2->coord.x < pxmax) {
            x2 = s2->coord.x;
        } else {
            x2 = pxmax;
            new2 = true;
        }
        if (x2 < pxmin) {
            x2 = pxmin;
            new2 = true;
        }
        y2 = e->c - e->a * x2;
        if ((y1 > pymax && y2 > pymax) || (y1 < pymin && y2 < pymin)) return;
        if (y1 > pymax) {
            y1 = pymax;
            x1 = (e->c - y1) / e->a;
            new1 = true;
        }
        if (y1 < pymin) {
            y1 = pymin;
            x1 = (e->c - y1) / e->a;
            new1 = true;
        }
        if (y2 > pymax) {
            y2 = pymax;
            x2 = (e->c - y2) / e->a;
            new2 = true;
        }
        if (y2 < pymin) {
            y2 = pymin;
            x2 = (e->c - y2) / e->a;
            new2 = true;
        }
    }
    // Rounding in the recomputed coordinate can leave an end a hair outside the rectangle.
    x1 = std::clamp(x1, pxmin, pxmax);
    x2 = std::clamp(x2, pxmin, pxmax);
    y1 = std::clamp(y1, pymin, pymax);
    y2 = std::clamp(y2, pymin, pymax);
    if (x1 == x2 && (x1 == pxmin || x1 == pxmax)) return;
    if (y1 == y2 && (y1 == pymin || y1 == pymax)) return;
    if (m_generateVoronoi) pushGraphEdge(x1, y1, x2, y2);
    if (m_buildVertexLinks) {
        int n1 = s1 ? s1->sitenbr : -1, n2 = s2 ? s2->sitenbr : -1;
        if (new1) {
            n1 = nvertices++;
            insertVertexAddress(n1, x1, y1);
        }
        if (new2) {
            n2 = nvertices++;
            insertVertexAddress(n2, x2, y2);
        }
        if (n1 >= 0 && n2 >= 0) insertVertexLink(n1, n2);
    }
}

// Takes the next site or the next vertex event, whichever comes first in y and then x. The first
// site has no earlier one to be bisected with, so it becomes bottomsite before the loop.
void VoronoiDiagramGenerator::voronoi(bool vertexLinks)
{
    if (!PQinitialize()) return;
    bottomsite = nextone();
    if (!ELinitialize()) return;
    Site* newsite = nextone();
    PointVDG newintstar{0, 0};
    for (;;) {
        if (m_heapUnordered) {
            cleanup();
            return;
        }
        if (!PQempty()) newintstar = PQ_min();
        if (newsite && (PQempty() || newsite->coord.y < newintstar.y ||
                        (newsite->coord.y == newintstar.y && newsite->coord.x < newintstar.x))) {
            // The new site splits the arc it falls on. The bisector enters as a `le` and a `re`
            // half-edge of one edge, side by side between lbnd and rbnd.
            Halfedge* lbnd = ELleftbnd(&newsite->coord);
            Halfedge* rbnd = ELright(lbnd);
            Site* bot = rightreg(lbnd);
            Edge* e = bisect(bot, newsite);
            Halfedge* bisector = HEcreate(e, le);
            ELinsert(lbnd, bisector);
            if (Site* p = intersect(lbnd, bisector)) {
                // The event queued for lbnd supposed a right neighbour it no longer has, so it
                // goes before the new one is queued.
                PQdelete(lbnd);
                PQinsert(lbnd, p, dist(p, newsite));
            }
            lbnd = bisector;
            bisector = HEcreate(e, re);
            ELinsert(lbnd, bisector);
            if (Site* p = intersect(bisector, rbnd)) PQinsert(bisector, p, dist(p, newsite));
            newsite = nextone();
        } else if (!PQempty()) {
            // The arc between lbnd and rbnd has shrunk to a vertex and vanishes. Neighbours and
            // sites are read first, since endpoint may give back the edges and ELdelete the
            // half-edges that lead to them.
            Halfedge* lbnd = PQextractmin();
            Halfedge* llbnd = ELleft(lbnd);
            Halfedge* rbnd = ELright(lbnd);
            Halfedge* rrbnd = ELright(rbnd);
            Site* bot = leftreg(lbnd);
            Site* top = rightreg(rbnd);
            Site* v = lbnd->vertex;
            // Numbered before endpoint, because clip_line uses the number for its links.
            makevertex(v);
            endpoint(lbnd->ELedge, lbnd->ELpm, v);
            endpoint(rbnd->ELedge, rbnd->ELpm, v);
            ELdelete(lbnd);
            PQdelete(rbnd);
            ELdelete(rbnd);
            // bisect gets the lower site first, as intersect and right_of take reg[1] for the
            // upper one. If the two are swapped, the half-edge that goes on is `re`.
            int pm = le;
            if (bot->coord.y > top->coord.y) {
                std::swap(bot, top);
                pm = re;
            }
            Edge* e = bisect(bot, top);
            Halfedge* bisector = HEcreate(e, pm);
            ELinsert(llbnd, bisector);
            // The new edge begins at v, at the end opposite to the half-edge that goes on. Now
            // that edges hold v, the queue's reference can be released.
            endpoint(e, re - pm, v);
            deref(v);
            if (Site* p = intersect(llbnd, bisector)) {
                PQdelete(llbnd);
                PQinsert(llbnd, p, dist(p, bot));
            }
            if (Site* p = intersect(bisector, rrbnd)) PQinsert(bisector, p, dist(p, bot));
        } else {
            break;
        }
    }
    // Edges still on the line lack an end, so endpoint has not stored them.
    for (Halfedge* lbnd = ELright(ELleftend); lbnd != ELrightend; lbnd = ELright(lbnd)) clip_line(lbnd->ELedge);
    if (vertexLinks) generateVertexLinks();
    cleanup();
}

void VoronoiDiagramGenerator::insertVertexAddress(int number, float x, float y)
{
    if (number < 0) return;
    if (size_t(number) >= m_vertexAddresses.size())
        m_vertexAddresses.resize(grownSize(m_vertexAddresses.size(), size_t(number)), VertexAddress{0, 0, false});
    m_vertexAddresses[size_t(number)] = {x, y, true};
}

// Enters each vertex in the other's row. −1 marks a free slot, and a link beyond the third is
// dropped.
void VoronoiDiagramGenerator::insertVertexLink(int a, int b)
{
    if (a < 0 || b < 0) return;
    const size_t need = size_t(std::max(a, b));
    if (need >= m_vertexLinks.size())
        m_vertexLinks.resize(grownSize(m_vertexLinks.size(), need), VertexLink{{-1, -1, -1}, 0});
    auto link = [](VertexLink& entry, int other) {
        for (int i = 0; i < 3; ++i)
            if (entry.slot[i] == -1) {
                entry.slot[i] = float(other);
                entry.count = i + 1;
                return;
            }
    };
    link(m_vertexLinks[size_t(a)], b);
    link(m_vertexLinks[size_t(b)], a);
}

// Replaces each chain of two-link vertices by one pair between the ends or junctions it joins.
// Links are used up on the way, so that a chain is not found again from its other side. A closed
// ring without a junction gives no pair.
void VoronoiDiagramGenerator::generateVertexLinks()
{
    m_vertexPairs.clear();
    m_pairReadPos = 0;
    if (m_vertexAddresses.empty()) return;
    const size_t n = std::max(m_vertexAddresses.size(), m_vertexLinks.size());
    m_vertexPairs.assign(n, VertexPair{});
    for (size_t i = 0; i < m_vertexAddresses.size() && m_vertexAddresses[i].set; ++i) {
        m_vertexPairs[i].x = m_vertexAddresses[i].x;
        m_vertexPairs[i].y = m_vertexAddresses[i].y;
    }
    auto& links = m_vertexLinks;
    auto valid = [&](float f) { return f >= 0 && size_t(f) < links.size(); };
    auto addEnd = [&](size_t owner, size_t vertex) {
        VertexPair& p = m_vertexPairs[owner];
        if (p.count < 3 && vertex < m_vertexPairs.size()) {
            p.ends[p.count][0] = m_vertexPairs[vertex].x;
            p.ends[p.count][1] = m_vertexPairs[vertex].y;
            ++p.count;
        }
    };
    auto emptySlotNaming = [&](VertexLink& l, size_t prev) {
        for (float& s : l.slot)
            if (s == float(prev)) {
                s = -1;
                return;
            }
    };
    // Listed beforehand, because the walk leaves passed vertices with one link, which would make
    // them look like ends.
    std::vector<size_t> ends, junctions;
    for (size_t i = 0; i < links.size(); ++i) {
        if (links[i].count == 1) ends.push_back(i);
        if (links[i].count == 3) junctions.push_back(i);
    }
    for (size_t start : ends) {
        if (links[start].count != 1) continue;
        links[start].count = 0;
        size_t prev = start;
        float next = links[start].slot[0];
        // A chain is at most as long as the table; the bound also ends a malformed cycle.
        for (size_t steps = 0; steps <= links.size(); ++steps) {
            if (!valid(next)) break;
            const size_t cur = size_t(next);
            VertexLink& l = links[cur];
            if (l.count == 2) {
                // Takes out the link back, so the way on is in slot 0. In the chain 5, 8, 9, 12
                // started at 5, vertex 8 keeps just 9 and vertex 9 just 12.
                if (l.slot[0] == float(prev)) {
                    l.slot[0] = l.slot[1];
                    l.slot[1] = -1;
                    l.count = 1;
                } else if (l.slot[1] == float(prev)) {
                    l.slot[1] = -1;
                    l.count = 1;
                }
                prev = cur;
                next = l.slot[0];
                continue;
            }
            addEnd(start, cur);
            // Keeps the junction from walking this chain back; the lines below do the same for an
            // end.
            if (l.count == 3) emptySlotNaming(l, prev);
            if (l.count == 1) {
                l.count = 0;
                l.slot[0] = -1;
            }
            break;
        }
    }
    // Chains that lead to an end are done, so these run between junctions. The slots are copied
    // because a chain returning to its own junction changes them during the walk.
    for (size_t j : junctions) {
        const float slots[3] = {links[j].slot[0], links[j].slot[1], links[j].slot[2]};
        for (float s : slots) {
            if (s == -1) continue;
            size_t prev = j;
            float next = s;
            for (size_t steps = 0; steps <= links.size() * 2; ++steps) {
                if (!valid(next)) break;
                const size_t cur = size_t(next);
                VertexLink& l = links[cur];
                if (l.count == 2) {
                    if (l.slot[0] == float(prev)) {
                        l.slot[0] = -1;
                        prev = cur;
                        next = l.slot[1];
                        continue;
                    }
                    if (l.slot[1] == float(prev)) {
                        l.slot[1] = -1;
                        prev = cur;
                        next = l.slot[0];
                        continue;
                    }
                }
                addEnd(j, cur);
                if (l.count == 3) emptySlotNaming(l, prev);
                break;
            }
        }
    }
}

// Uses the pairs up as it hands them out, so they can be read once per run. The far end comes
// first, then the vertex that owns the pair.
bool VoronoiDiagramGenerator::getNextVertexPair(float& x1, float& y1, float& x2, float& y2)
{
    while (m_pairReadPos < m_vertexPairs.size() && m_vertexPairs[m_pairReadPos].count == 0) ++m_pairReadPos;
    if (m_pairReadPos >= m_vertexPairs.size()) return false;
    VertexPair& p = m_vertexPairs[m_pairReadPos];
    --p.count;
    x1 = p.ends[p.count][0];
    y1 = p.ends[p.count][1];
    x2 = p.x;
    y2 = p.y;
    return true;
}

// Takes x, y pairs and returns x1, y1, x2, y2 for each segment; edgeCount counts segments, not
// floats. A failed run gives an empty result, as no points do.
std::vector<float> voronoi_process(const float* points, int count, int* edgeCount, int width, int height)
{
    std::vector<float> xs(size_t(std::max(0, count))), ys(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        xs[i] = points[i * 2];
        ys[i] = points[i * 2 + 1];
    }
    VoronoiDiagramGenerator vdg;
    std::vector<float> out;
    // Nothing here reads the vertex-link summary, so it is not built.
    if (vdg.generateVoronoi(xs.data(), ys.data(), count, 0.0f, float(width), 0.0f, float(height), 0.0f, false)) {
        size_t n = 0;
        for (const GraphEdge* g = vdg.voronoiEdges(); g; g = g->next) ++n;
        out.resize(n * 4);
        float* o = out.data();
        for (const GraphEdge* g = vdg.voronoiEdges(); g; g = g->next, o += 4) {
            o[0] = g->x1;
            o[1] = g->y1;
            o[2] = g->x2;
            o[3] = g->y2;
        }
    }
    if (edgeCount) *edgeCount = int(out.size() / 4);
    return out;
}

// Falls back to the single sweep when the bands are not used or do not agree. Banded segments come
// band after band, so their order may differ from the single sweep's.
std::vector<float> voronoi_process_bands(const float* points, int count, int* edgeCount, int width, int height)
{
    // Two bands a core: the bands' sweeps take unequal times, and a core that finishes its first
    // band early takes another instead of waiting.
    const int threads = Parallel::threadCount();
    const int bands = threads >= 2 ? 2 * threads : 1;
    // Below this many points a band's margin is most of it.
    constexpr int kFewPoints = 20000;
    std::vector<float> segs;
    if (bands >= 2 && count >= kFewPoints && voronoi_bands(points, count, width, height, bands, segs)) {
        if (edgeCount) *edgeCount = int(segs.size() / 4);
        return segs;
    }
    return voronoi_process(points, count, edgeCount, width, height);
}

namespace {

bool sweepBefore(const PointVDG& a, const PointVDG& b)
{
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
}

// Points on whole rows of the picture, as the mosaic's seeds are, put in the sweep's order by
// counting the points of each row: the seeds of a row come left to right, so one pass usually
// leaves them in order. Points equal in that order are then the same bits (no −0, no NaN), so the
// result is the comparison sort's. False, and `v` as it was, when a point is elsewhere or the
// pass leaves the points out of order.
bool sortByWholeRows(std::vector<PointVDG>& v, int height)
{
    // A row's count goes one place further on, so the running sums give where each row begins.
    // Points in rows 0, 2, 2 of 3 give 0, 1, 0, 2 and then 0, 1, 1, 3: row 2 starts at 1.
    std::vector<int> start(static_cast<size_t>(height) + 1, 0);
    for (const PointVDG& p : v) {
        if (!(p.y >= 0.0f && p.y < float(height)) || p.y != std::floor(p.y) || std::signbit(p.y) ||
            std::signbit(p.x) || std::isnan(p.x))
            return false;
        ++start[size_t(p.y) + 1];
    }
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<PointVDG> out(v.size());
    for (const PointVDG& p : v) out[size_t(start[size_t(p.y)]++)] = p;
    if (!std::is_sorted(out.begin(), out.end(), sweepBefore)) return false;
    v.swap(out);
    return true;
}

} // namespace

// Sweeps each band with a margin of sites around it and joins the results. On false `segs` is
// empty and the caller has to sweep all the points at once.
bool voronoi_bands(const float* points, int count, int width, int height, int bands, std::vector<float>& segs)
{
    segs.clear();
    if (bands < 1 || count <= 0 || height <= 0 || width <= 0) return false;
    // The sweep's order, each site once.
    std::vector<PointVDG> sorted(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) sorted[size_t(i)] = {points[2 * i], points[2 * i + 1]};
    if (!sortByWholeRows(sorted, height)) std::sort(sorted.begin(), sorted.end(), sweepBefore);
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const PointVDG& a, const PointVDG& b) { return a.x == b.x && a.y == b.y; }),
                 sorted.end());
    const int n = int(sorted.size());
    // A margin of many rows of points: the beach line at any height is made of points a few rows
    // above it, and every event within a band's own rows is decided by points within a few rows.
    const float spacing = float(std::sqrt(double(width) * double(height) / double(n)));
    // With 10000 points on 1000 × 1000 the spacing is √100 = 10 and the margin 160.
    const float margin = 16.0f * spacing;
    std::vector<float> cut(static_cast<size_t>(bands) + 1);
    for (int b = 0; b <= bands; ++b) cut[size_t(b)] = float(double(height) * b / bands);
    auto firstAtOrBelow = [&](float y) {
        return int(std::lower_bound(sorted.begin(), sorted.end(), y, [](const PointVDG& p, float v) { return p.y < v; }) -
                   sorted.begin());
    };
    // Each band's segments by the row of their upper end: its own rows, and the overlaps with its
    // neighbours to check them against each other.
    struct Segment {
        float x1, y1, x2, y2;
        bool operator<(const Segment& o) const
        {
            return std::tie(x1, y1, x2, y2) < std::tie(o.x1, o.y1, o.x2, o.y2);
        }
        bool operator==(const Segment& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
        float top() const { return std::min(y1, y2); }
    };
    struct Band {
        bool ok = false;
        std::vector<Segment> own, above, below; // upper end in its rows, in the overlap above, below
    };
    std::vector<Band> out(static_cast<size_t>(bands));
    Parallel::forRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b) {
            const float top = cut[size_t(b)], bottom = cut[size_t(b) + 1];
            // The outermost bands have no margin on their outer side. With cuts at 250 and 500 and
            // a margin of 160, a middle band reads sites with y from 90 to below 660.
            const int first = b == 0 ? 0 : firstAtOrBelow(top - margin);
            const int last = b == bands - 1 ? n : firstAtOrBelow(bottom + margin);
            VoronoiDiagramGenerator vdg;
            Band& band = out[size_t(b)];
            band.ok = vdg.generateBand(sorted.data(), n, first, last, 0.0f, float(width), 0.0f, float(height));
            if (!band.ok) continue;
            // About three edges for each site.
            band.own.reserve(size_t(last - first) * 3 + 16);
            for (const GraphEdge* g = vdg.voronoiEdges(); g; g = g->next) {
                const Segment s{g->x1, g->y1, g->x2, g->y2};
                const float t = s.top();
                // A segment starting on the seam belongs to the band below it, so none is owned
                // twice. The check uses half the margin, as nearer to the edge of its sites a band
                // knows too few neighbours.
                if ((b == 0 || t >= top) && (b == bands - 1 || t < bottom))
                    band.own.push_back(s);
                else if (b > 0 && t < top && t >= top - margin / 2)
                    band.above.push_back(s);
                else if (b < bands - 1 && t >= bottom && t < bottom + margin / 2)
                    band.below.push_back(s);
            }
        }
    });
    // Two neighbours must agree on each other's rows next to their seam.
    bool agree = true;
    for (int b = 0; b < bands && agree; ++b) agree = out[size_t(b)].ok;
    for (int b = 0; b + 1 < bands && agree; ++b) {
        const float seam = cut[size_t(b) + 1];
        std::vector<Segment> upperOwn, lowerOwn;
        for (const Segment& s : out[size_t(b)].own)
            if (s.top() >= seam - margin / 2) upperOwn.push_back(s);
        for (const Segment& s : out[size_t(b) + 1].own)
            if (s.top() < seam + margin / 2) lowerOwn.push_back(s);
        // What each band found in the other's rows is set against the owner's segments. Lists are
        // sorted because the sweeps may store segments in different orders; equality is exact, so
        // one differing coordinate rejects the whole result.
        std::vector<Segment> fromBelow = out[size_t(b) + 1].above, fromAbove = out[size_t(b)].below;
        for (auto* v : {&upperOwn, &lowerOwn, &fromBelow, &fromAbove}) std::sort(v->begin(), v->end());
        agree = upperOwn == fromBelow && lowerOwn == fromAbove;
    }
    if (!agree) return false;
    // Band after band, each band's segments copied on its own core.
    std::vector<size_t> at(static_cast<size_t>(bands) + 1, 0);
    // Running sums give each band its own stretch of `segs`, so the threads write without a lock.
    for (int b = 0; b < bands; ++b) at[size_t(b) + 1] = at[size_t(b)] + out[size_t(b)].own.size() * 4;
    segs.resize(at.back());
    Parallel::forRanges(bands, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b)
            for (size_t i = 0; i < out[size_t(b)].own.size(); ++i) {
                const Segment& s = out[size_t(b)].own[i];
                float* d = segs.data() + at[size_t(b)] + i * 4;
                d[0] = s.x1;
                d[1] = s.y1;
                d[2] = s.x2;
                d[3] = s.y2;
            }
    });
    return true;
}
