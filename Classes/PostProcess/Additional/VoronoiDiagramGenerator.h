#pragma once
// The Voronoi diagram of a set of sites by a sweep line moving through increasing y, in single
// precision. Every Voronoi edge is reported clipped to a rectangle, as a list of segments, newest
// first; on request also the Delaunay edges and a summary of how the diagram's vertices link up.
//
// Small records come from free lists that allocate in blocks of about √n records; the beach line
// is a doubly linked list of half-edges found through a hash by x, and pending vertices wait in
// buckets by y. Together a sweep over n sites costs close to n log n.
#include <cstddef>
#include <cstdint>
#include <vector>

struct PointVDG {
    float x, y;
};

struct Site {
    PointVDG coord;
    int sitenbr; // input index for a site, creation index for a vertex
    int refcnt;
};

struct Edge {
    float a, b, c; // a·x + b·y = c, with a = 1 or b = 1
    Site* ep[2];
    Site* reg[2];
    int edgenbr;
};

struct Halfedge {
    Halfedge* ELleft;
    Halfedge* ELright;
    Edge* ELedge;
    int ELrefcnt;
    char ELpm;
    Site* vertex;
    float ystar;
    Halfedge* PQnext;
    int PQpos; // place in the event heap, -1 when not queued there
};

struct Freenode {
    Freenode* nextfree;
};

struct Freelist {
    Freenode* head;
    int nodesize;
};

struct GraphEdge {
    float x1, y1, x2, y2;
    GraphEdge* next;
};

class VoronoiDiagramGenerator {
public:
    VoronoiDiagramGenerator();
    ~VoronoiDiagramGenerator();
    VoronoiDiagramGenerator(const VoronoiDiagramGenerator&) = delete;
    VoronoiDiagramGenerator& operator=(const VoronoiDiagramGenerator&) = delete;

    void setGenerateVoronoi(bool on) { m_generateVoronoi = on; }
    void setGenerateDelaunay(bool on) { m_generateDelaunay = on; }
    // The pending vertices wait in a heap ordered as the bucket lists order them (by priority,
    // then x, the later of two equal ones first), which takes them out in the same order without
    // walking the lists. Off: the bucket lists themselves, kept as the reference; a sweep that
    // meets a priority that is not a number redoes itself with them (such a key orders nothing).
    void setHeapQueue(bool on) { m_heapQueue = on; }

    // Answers false only when memory runs out (then there is no output). The bounds may come in
    // either order.
    // With `vertexLinks`, the vertex tables and their summary are built too.
    bool generateVoronoi(const float* xValues, const float* yValues, int numPoints, float minX, float maxX, float minY,
                         float maxY, float minDist = 0, bool vertexLinks = false);

    // The sweep over the sites first .. last - 1 of `sorted` (all `count` sites in the sweep's order:
    // by y, then x, none twice), with the box, the beach-line hash, the event queue and the blocks
    // of the sweep over all of them. Away from the band's ends every event is the one that sweep
    // meets, from the same records: the beach line there is made of nearby sites only. No
    // vertex links.
    bool generateBand(const PointVDG* sorted, int count, int first, int last, float minX, float maxX, float minY,
                      float maxY);

    // Heads of the output lists; walk them through `next`.
    const GraphEdge* voronoiEdges() const { return allEdges; }
    const GraphEdge* delaunayEdges() const { return delaunayEdgesHead; }

    // The next (end point, vertex) pair of the vertex-link summary; false when none is left.
    bool getNextVertexPair(float& x1, float& y1, float& x2, float& y2);

private:
    static constexpr int le = 0, re = 1;

    void reset();
    void cleanup();
    void cleanupEdges();
    void geominit();
    Site* nextone();
    void freeinit(Freelist* fl, int size);
    void* getfree(Freelist* fl);
    void makefree(Freenode* curr, Freelist* fl);
    bool ELinitialize();
    Halfedge* HEcreate(Edge* e, int pm);
    void ELinsert(Halfedge* lb, Halfedge* newHe);
    Halfedge* ELgethash(int b);
    Halfedge* ELleftbnd(const PointVDG* p);
    void ELdelete(Halfedge* he);
    Halfedge* ELright(Halfedge* he) { return he->ELright; }
    Halfedge* ELleft(Halfedge* he) { return he->ELleft; }
    Site* leftreg(Halfedge* he);
    Site* rightreg(Halfedge* he);
    Edge* bisect(Site* s1, Site* s2);
    Site* intersect(Halfedge* el1, Halfedge* el2);
    bool right_of(Halfedge* el, const PointVDG* p);
    void endpoint(Edge* e, int lr, Site* s);
    void makevertex(Site* v);
    void ref(Site* v) { ++v->refcnt; }
    void deref(Site* v);
    float dist(const Site* s, const Site* t) const;
    void clip_line(Edge* e);
    void pushGraphEdge(float x1, float y1, float x2, float y2);
    void pushDelaunayGraphEdge(float x1, float y1, float x2, float y2);
    void out_bisector(Edge* e);
    bool PQinitialize();
    int PQbucket(Halfedge* he);
    void PQinsert(Halfedge* he, Site* v, float offset);
    void PQdelete(Halfedge* he);
    bool PQempty() const { return PQcount == 0; }
    // The event heap: keys copied out of the half-edges so that sifting stays in one array.
    struct HeapEntry {
        float ystar, x;
        uint32_t seq;
        Halfedge* he;
    };
    static bool heapBefore(const HeapEntry& a, const HeapEntry& b);
    void heapPlace(size_t i, const HeapEntry& e);
    void heapUp(size_t i);
    void heapDown(size_t i);
    void heapRemoveAt(size_t i);
    PointVDG PQ_min();
    Halfedge* PQextractmin();
    void insertVertexAddress(int number, float x, float y);
    void insertVertexLink(int a, int b);
    void generateVertexLinks();
    void voronoi(bool vertexLinks);
    bool sweepBand(const PointVDG* sorted, int count, int first, int last, float minX, float maxX, float minY,
                   float maxY);
    // Releases the last run and makes room for `count` sites; false when there is none.
    bool beginRun(int count, float minDist);
    // The sweep over the sites set up, clipped to the box given; false when memory ran out.
    bool sweepWithin(float minX, float maxX, float minY, float maxY, bool vertexLinks);
    bool generateOnce(const float* xValues, const float* yValues, int numPoints, float minX, float maxX, float minY,
                      float maxY, float minDist, bool vertexLinks);
    // Bucket of `v` in 0..size − 1; a zero extent (v not a number) counts as 0.
    static int bucketIndex(float v, int size);

    // Sites and sweep state.
    Site* sites = nullptr;
    int nsites = 0, siteidx = 0, sqrt_nsites = 0;
    int nvertices = 0, nedges = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0, deltax = 0, deltay = 0;
    Site* bottomsite = nullptr;
    Freelist sfl{}, efl{}, hfl{};
    std::vector<void*> allMemoryList;

    Halfedge* ELleftend = nullptr;
    Halfedge* ELrightend = nullptr;
    int ELhashsize = 0;
    std::vector<Halfedge*> ELhash;

    std::vector<Halfedge> PQhash;
    int PQhashsize = 0, PQcount = 0, PQmin = 0;
    bool m_heapQueue = true, m_heapActive = false, m_heapUnordered = false;
    std::vector<HeapEntry> m_heap;
    uint32_t m_heapSeq = 0;

    float borderMinX = 0, borderMaxX = 0, borderMinY = 0, borderMaxY = 0;
    float minDistanceBetweenSites = 0;
    bool m_generateVoronoi = true, m_generateDelaunay = false;
    bool m_buildVertexLinks = false;

    // Output: segments in blocks, linked newest first.
    GraphEdge* allEdges = nullptr;
    GraphEdge* delaunayEdgesHead = nullptr;
    std::vector<std::vector<GraphEdge>> m_edgeBlocks;
    GraphEdge* newGraphEdge();

    // Vertex-link summary. Vertex coordinates are kept by value: the records themselves return to
    // the free list and are reused during the sweep.
    struct VertexAddress {
        float x, y;
        bool set;
    };
    struct VertexLink {
        float slot[3];
        int count;
    };
    struct VertexPair {
        float x, y;
        float ends[3][2];
        int count;
    };
    std::vector<VertexAddress> m_vertexAddresses;
    std::vector<VertexLink> m_vertexLinks;
    std::vector<VertexPair> m_vertexPairs;
    size_t m_pairReadPos = 0;
};

// The Voronoi edges of `count` points (x, y pairs) clipped to 0..width × 0..height, as groups of
// four floats (x1, y1, x2, y2) in the generator's list order.
std::vector<float> voronoi_process(const float* points, int count, int* edgeCount, int width, int height);
// The same edges in another order: for many points, swept in bands of rows on every core, each
// band with a margin of points beyond its rows; where two bands' overlaps disagree, the one sweep.
std::vector<float> voronoi_process_bands(const float* points, int count, int* edgeCount, int width, int height);
// The band sweep itself with `bands` bands: false when two neighbours disagree next to their seam
// or memory runs out, and then `segs` is not to be read.
bool voronoi_bands(const float* points, int count, int width, int height, int bands, std::vector<float>& segs);
