// Frame pieces: four corners and four edges per frame, and a 176 × 132 thumbnail.
//
// Each frame is one moulding described across its width (d = 0 at the outer edge, 1 at the
// picture) and along its length (a, in pixels). Everything along the length repeats every P
// pixels, and an edge piece is 4P long: the frame code lays edge tiles with a quarter of their
// length faded over the tile before, so the content must repeat both over the whole piece and
// over three quarters of it, which a period of a quarter of the piece gives. Corners are square
// T × T and mitred; "ul" is T wide, which sets the drawn border thickness.
#include "Artwork.h"
#include <QPainter>

namespace art {
namespace {

// One point of a moulding before lighting. shade works from the differences in height between
// neighbours, not from the height itself, so raising a whole frame by a constant changes nothing;
// albedo gives the colour, spec adds the highlight and alpha passes straight through.
struct Sample {
    RGBf albedo;
    float height = 0; // in pixels, for the shading
    float alpha = 1;
    float spec = 0;
};

// a: along the moulding in pixels (0..P), d: across, 0 outer edge .. 1 picture side, vertical:
// whether the piece is a left or right edge.
using Moulding = std::function<Sample(float a, float d, bool vertical)>;

// gallery and frame together form the file names and the grain seed, so a pair can stand for one
// frame only.
struct FrameSpec {
    int gallery, frame;
    int T, P;
    bool alpha; // drawn over the picture: pieces with transparency
    Moulding moulding;
    float grain;
};

// ---- Profiles and ornaments (heights 0..1 over a band's local t in 0..1).

inline float band(float d, float d0, float d1) { return (d < d0 || d >= d1) ? -1.0f : (d - d0) / (d1 - d0); }
// Half a sine wave: 0 at both sides of the band and 1 at t = 0.5. Ornaments multiply by it to fade
// out before the next band begins.
inline float roundP(float t) { return std::sin(kPi * t); }
// Position along the moulding counted in cells, k to a period: with P = 256 and k = 16, a = 40
// gives 2.5. For a pattern to close at a = P, k has to be a whole number, and noise must get the
// same k as its px, so that its octaves wrap at k, 2k, 4k and so on.
inline float along(float a, int P, int k) { return a * k / P; }

// Each cell holds the upper half of a ball stretched to fill it: f and t are mapped to -1..1 and
// the height is the root of 1 - r2. In the corners of the cell r2 passes 1, and the max keeps the
// root from a negative number there.
inline float beads(float a, float t, int P, int k)
{
    float f = fract(along(a, P, k));
    float r2 = (2 * f - 1) * (2 * f - 1) + (2 * t - 1) * (2 * t - 1);
    return std::sqrt(std::max(0.0f, 1 - r2));
}
// The t * 1.2 in the phase slants the strands, which shift by 1.2 cells from one side of the band
// to the other. t must stay within 0..1: beyond that the sine turns negative and its root is not a
// number.
inline float rope(float a, float t, int P, int k)
{
    return (0.55f + 0.45f * std::sin(2 * kPi * (along(a, P, k) + t * 1.2f))) * std::pow(roundP(t), 0.5f);
}
inline float leaves(float a, float t, int P, int k)
{
    float f = fract(along(a, P, k));
    float egg = std::max(0.0f, 1 - std::pow((2 * f - 1) / 0.75f, 2.0f) - std::pow((2 * t - 1) / 0.85f, 2.0f));
    float dart = std::max(0.0f, 1 - std::fabs(f) * 14) * (1 - std::fabs(2 * t - 1));
    return std::sqrt(egg) * 0.9f + dart * 0.6f;
}
// Two waves fit in a cell, so k = 6 shows twelve in a period, and 2 * f grows by a whole 2 over a
// cell, which leaves no jump at its end. The inner sine moves the phase by up to 0.35 of a wave
// across the band and so bends straight ridges into curves.
inline float scroll(float a, float t, int P, int k)
{
    float f = fract(along(a, P, k));
    return (0.5f + 0.5f * std::sin(2 * kPi * (2 * f + 0.35f * std::sin(2 * kPi * t)))) * roundP(t);
}
// Distances are measured in pixels, not in cell units, so the flower stays round whatever the
// proportions of the cell; bandPx must therefore be the real width of the band. With P = 256, k =
// 4 and a band of 247 pixels the cell is 64 long and the radius 32. The last term adds a boss out
// to a third of the radius, which brings the very centre to about 1.5.
inline float rosettes(float a, float t, int P, int k, float bandPx)
{
    float f = fract(along(a, P, k));
    float len = float(P) / k;
    float dx = (f - 0.5f) * len, dy = (t - 0.5f) * bandPx;
    float rr = std::sqrt(dx * dx + dy * dy) / (0.5f * std::min(len, bandPx));
    float petals = 0.6f + 0.4f * std::cos(6 * std::atan2(dy, dx));
    return std::max(0.0f, 1 - rr) * petals + std::max(0.0f, 1 - rr * 3) * 0.5f;
}

// ---- Materials.

RGBf wood(RGBf base, float a, float dpx, int P, uint32_t seed, float ring = 9)
{
    // The warp moves the stripes by up to 2.2 times their spacing, ring pixels, so the grain
    // wanders instead of running in parallel lines. The fibre noise has cells 4 pixels long and
    // 1.5 wide, and seed + 1 keeps it from following the warp. Together they put the brightness
    // between 0.7 and 1.1 of base.
    float warp = fbm(along(a, P, 4), dpx / 28, seed, 3, 4);
    float stripe = 0.5f + 0.5f * std::sin(2 * kPi * (dpx / ring + 2.2f * warp));
    float fibre = fbm(along(a, P, P / 4), dpx / 1.5f, seed + 1, 2, P / 4);
    return base * (0.7f + 0.2f * stripe + 0.2f * fibre);
}
RGBf brushed(RGBf base, float a, float dpx, int P, uint32_t seed)
{
    float fibre = fbm(along(a, P, P / 32), dpx * 1.5f, seed, 3, P / 32);
    return base * (0.86f + 0.16f * fibre);
}
RGBf gilt(RGBf base, float a, float dpx, int P, uint32_t seed, float relief, float patina = 0)
{
    // relief decides how much gold is left: at 0.05 or less only the red shows, at 0.25 half of
    // each, from 0.45 on the gold alone. patina scales the dirt, so its default of 0 gives none.
    float speck = fbm(along(a, P, P / 4), dpx / 4, seed, 2, P / 4);
    RGBf c = base * (0.85f + 0.22f * speck);
    // Worn gold shows the red bole and dark dirt in the recesses.
    c = mix(rgb(0.42f, 0.2f, 0.12f), c, smoothstep(0.05f, 0.45f, relief));
    float dirt = smoothstep(0.5f, 0.8f, fbm(along(a, P, 8), dpx / 20, seed + 3, 3, 8));
    return mix(c, rgb(0.18f, 0.16f, 0.1f), patina * dirt);
}
RGBf paper(RGBf base, float a, float dpx, int P, uint32_t seed, float amount = 0.04f)
{
    return base * (1 - amount + amount * fbm(along(a, P, P / 8), dpx / 8, seed, 3, P / 8));
}
RGBf linen(RGBf base, float a, float dpx)
{
    float wx = std::sin(2 * kPi * a / 4), wy = std::sin(2 * kPi * dpx / 4);
    return base * (0.92f + 0.08f * (wx * wy > 0 ? std::fabs(wx) : std::fabs(wy)));
}

// ---- Moulding builders.

struct Band {
    using Relief = std::function<float(float a, float t)>;
    using Material = std::function<RGBf(float a, float dpx, float t, float relief)>;
    Band(float d0, float d1, Relief relief, float amp, float base, Material material, float spec = 0)
        : d0(d0), d1(d1), relief(std::move(relief)), amp(amp), base(base), material(std::move(material)), spec(spec)
    {
    }
    float d0, d1;
    Relief relief; // 0..1
    // With T = 300, a base of 0.1 and an amp of 0.06, the band is 30 pixels high where relief is 0
    // and 48 where it is 1.
    float amp;     // relief height as a fraction of T
    float base;    // base height as a fraction of T
    Material material;
    float spec;
};

// Joins bands into one moulding. The list is copied into the returned function, which outlives
// this call. The first band that contains d wins; a band includes d0 but not d1, so neighbours can
// share a limit such as 0.12 without both claiming it. A d outside every band gives a black point
// of height 0, so a list has to cover 0 to 1 without gaps.
Moulding bands(int T, std::vector<Band> list)
{
    return [T, list](float a, float d, bool) {
        for (const Band& b : list) {
            float t = band(d, b.d0, b.d1);
            if (t < 0) continue;
            float r = b.relief ? b.relief(a, t) : 0;
            Sample s;
            s.height = (b.base + b.amp * r) * T;
            // The material gets the distance in pixels from the outer edge, not from the start of
            // the band, so its texture keeps one scale however wide the band is.
            s.albedo = b.material(a, d * T, t, r);
            s.spec = b.spec;
            return s;
        }
        Sample s;
        s.albedo = gray(0);
        return s;
    };
}

// An empty function, which bands reads as relief 0: the band lies level at its base height
// whatever amp says.
auto flatR = std::function<float(float, float)>();
std::function<float(float, float)> roundR() { return [](float, float t) { return roundP(t); }; }
std::function<float(float, float)> rampIn() { return [](float, float t) { return t; }; }
std::function<float(float, float)> rampOut() { return [](float, float t) { return 1 - t; }; }
std::function<float(float, float)> coveR() { return [](float, float t) { return 1 - roundP(t); }; }

// The makers ending in M capture colour, period and seed by value and return a material for a
// Band. woodM, metalM and flatM ignore the relief; giltM and paintM use it to place the wear.
auto woodM(RGBf base, int P, uint32_t seed, float ring = 9)
{
    return [=](float a, float dpx, float, float) { return wood(base, a, dpx, P, seed, ring); };
}
auto metalM(RGBf base, int P, uint32_t seed)
{
    return [=](float a, float dpx, float, float) { return brushed(base, a, dpx, P, seed); };
}
auto giltM(RGBf base, int P, uint32_t seed, float patina = 0)
{
    return [=](float a, float dpx, float, float r) { return gilt(base, a, dpx, P, seed, r, patina); };
}
auto flatM(RGBf base, int P, uint32_t seed, float amount = 0.04f)
{
    return [=](float a, float dpx, float, float) { return paper(base, a, dpx, P, seed, amount); };
}
// Bare wood starts to show once wear passes 1 - distress and is complete 0.05 later. Raised parts
// wear first: with distress 0.25 the limit is 0.75, which takes a noise of 0.75 in a hollow but
// only 0.5 on a crest, where r = 1 adds 0.25.
auto paintM(RGBf paint, RGBf woodBase, int P, uint32_t seed, float distress)
{
    return [=](float a, float dpx, float, float r) {
        float wear = fbm(along(a, P, 8), dpx / 18, seed + 5, 4, 8) + 0.25f * r;
        RGBf p = paper(paint, a, dpx, P, seed, 0.06f);
        return mix(p, wood(woodBase, a, dpx, P, seed), smoothstep(1 - distress, 1.05f - distress, wear));
    };
}

const RGBf kGold = rgb(0.86f, 0.68f, 0.3f), kOldGold = rgb(0.7f, 0.55f, 0.25f), kSilver = rgb(0.8f, 0.81f, 0.82f);
const RGBf kMatWhite = rgb(0.96f, 0.95f, 0.92f), kCore = rgb(0.99f, 0.98f, 0.96f);

// The edge of an overlay frame: opaque from the outer edge to a ragged line, then transparent.
struct RaggedEdge {
    // base is the middle depth of the line and amp its full swing, half to each side, both as
    // fractions of T. soft is half the width of the change from opaque to transparent.
    float base, amp, soft;
    int k; // roughness cells per period
    uint32_t seed;
    float at(float a, int P) const { return base + amp * (fbm(along(a, P, k), 0.5f, seed, 5, k) - 0.5f); }
};

Moulding overlayEdge(int T, int P, RaggedEdge edge, RGBf color, float fibres, RGBf fibreColor, float shadow,
                     float holes = 0)
{
    return [=](float a, float d, bool vertical) {
        float av = vertical ? a + P * 0.37f : a;
        float e = edge.at(av, P);
        Sample s;
        float inside = 1 - smoothstep(e - edge.soft, e + edge.soft, d);
        float fringe = 0;
        if (fibres > 0) {
            // Torn fibres: a lighter fringe just inside the tear.
            float fn = fbm(along(av, P, P / 2), d * T / 2, edge.seed + 7, 2, P / 2);
            fringe = smoothstep(e - fibres, e, d) * inside * (0.6f + 0.4f * fn);
        }
        float n = fbm(along(av, P, P / 8), d * T / 8, edge.seed + 9, 3, P / 8);
        s.albedo = mix(color * (0.92f + 0.08f * n), fibreColor, fringe);
        float a1 = inside;
        // Holes open where the noise passes 0.62 and reach full depth at 0.7. The last factor
        // keeps them off the outer edge, with no effect at d = 0 and all of it from d = 0.3 on.
        // They lower a1 but not inside, so the shadow below does not fill them.
        if (holes > 0) a1 *= 1 - holes * smoothstep(0.62f, 0.7f, fbm(along(av, P, 16), d * T / 16, edge.seed + 11, 3, 16)) *
                                     smoothstep(0.0f, 0.3f, d);
        // A soft shadow thrown on the picture beyond the edge.
        float sh = shadow * (1 - smoothstep(e, e + 0.12f, d)) * (1 - inside);
        // A pixel can hold both sheet and shadow, so the stronger opacity is kept and the colour
        // moves to black by the shadow's share. Beyond the tear a1 is 0: with sh = 0.35 the share
        // is 1, giving black at 35 percent.
        if (sh > a1) {
            s.albedo = mix(s.albedo, gray(0.0f), (sh - a1) / std::max(sh, 1e-3f));
            a1 = sh;
        }
        s.alpha = a1;
        s.height = inside * T * 0.03f * (1 - smoothstep(e - 0.05f, e, d));
        return s;
    };
}

std::vector<FrameSpec> frameSpecs()
{
    std::vector<FrameSpec> f;
    const int P = 256;
    // The width is written both here and in the call that builds the moulding, and the two must
    // agree: otherwise heights and textures come out at the wrong scale. The bands of one frame
    // get different seeds, so neighbours in the same material do not show the same pattern.
    auto add = [&](int g, int n, int T, int period, bool alpha, Moulding m, float grain = 0.02f) {
        f.push_back({g, n, T, period, alpha, std::move(m), grain});
    };

    // ---- Classic: woods, metals and gilt.
    {
        RGBf walnut = rgb(0.36f, 0.22f, 0.13f);
        // In pixels: a round bead up to 36, a slope up to 240 that climbs from 24 to 39 high, a
        // gilt bead up to 270 and a dark lip that falls from 18 to 0 at the picture. The jumps in
        // height between bands are what shade turns into the lines that part them.
        add(1, 1, 300, P, false, bands(300, {{0, 0.12f, roundR(), 0.06f, 0.1f, woodM(walnut, P, 11)},
                                              {0.12f, 0.8f, rampIn(), 0.05f, 0.08f, woodM(walnut, P, 12)},
                                              {0.8f, 0.9f, roundR(), 0.03f, 0.12f, giltM(kGold, P, 13), 0.6f},
                                              {0.9f, 1, rampOut(), 0.06f, 0.0f, woodM(walnut * 0.5f, P, 14)}}));
        RGBf oak = rgb(0.72f, 0.55f, 0.33f);
        add(1, 2, 260, P, false, bands(260, {{0, 0.15f, roundR(), 0.05f, 0.1f, woodM(oak, P, 21, 14)},
                                              {0.15f, 1, rampIn(), 0.08f, 0.05f, woodM(oak, P, 22, 14)}}));
        add(1, 3, 360, P, false, bands(360, {{0, 0.12f, roundR(), 0.05f, 0.12f, giltM(kGold, P, 31), 0.7f},
                                              {0.12f, 0.3f, [=](float a, float t) { return beads(a, t, P, 24); }, 0.05f, 0.1f, giltM(kGold, P, 32), 0.7f},
                                              {0.3f, 0.75f, [=](float a, float t) { return scroll(a, t, P, 6); }, 0.08f, 0.08f, giltM(kGold, P, 33, 0.3f), 0.6f},
                                              {0.75f, 0.85f, [=](float a, float t) { return rope(a, t, P, 32); }, 0.04f, 0.08f, giltM(kGold, P, 34), 0.7f},
                                              {0.85f, 1, rampIn(), 0.04f, 0.04f, giltM(kGold, P, 35), 0.7f}}));
        add(1, 4, 240, P, false, bands(240, {{0, 0.2f, roundR(), 0.06f, 0.08f, metalM(kSilver, P, 41), 0.9f},
                                              {0.2f, 0.85f, flatR, 0, 0.08f, metalM(kSilver * 0.95f, P, 42), 0.9f},
                                              {0.85f, 1, rampOut(), 0.06f, 0.02f, metalM(kSilver * 0.8f, P, 43), 0.9f}}));
        RGBf lacquer = rgb(0.06f, 0.06f, 0.07f);
        add(1, 6, 280, P, false, bands(280, {{0, 0.85f, roundR(), 0.05f, 0.06f, flatM(lacquer, P, 61, 0.1f), 0.5f},
                                              {0.85f, 0.93f, roundR(), 0.03f, 0.08f, giltM(kGold, P, 62), 0.7f},
                                              {0.93f, 1, rampOut(), 0.04f, 0.02f, flatM(lacquer, P, 63), 0.5f}}));
        RGBf mahogany = rgb(0.45f, 0.16f, 0.1f);
        add(1, 7, 300, P, false, bands(300, {{0, 1, roundR(), 0.12f, 0.0f, woodM(mahogany, P, 71, 11), 0.15f}}));
        add(1, 8, 340, P, false, bands(340, {{0, 0.1f, roundR(), 0.04f, 0.1f, giltM(kOldGold, P, 81, 0.5f), 0.5f},
                                              {0.1f, 0.22f, [=](float a, float t) { return beads(a, t, P, 20); }, 0.05f, 0.08f, giltM(kOldGold, P, 82, 0.6f), 0.5f},
                                              {0.22f, 0.8f, coveR(), 0.08f, 0.02f, giltM(kOldGold, P, 83, 0.7f), 0.4f},
                                              {0.8f, 1, [=](float a, float t) { return leaves(a, t, P, 16); }, 0.06f, 0.04f, giltM(kOldGold, P, 84, 0.6f), 0.5f}}));
        RGBf whitePaint = rgb(0.93f, 0.92f, 0.88f);
        add(1, 9, 260, P, false, bands(260, {{0, 0.2f, roundR(), 0.06f, 0.08f, paintM(whitePaint, rgb(0.6f, 0.45f, 0.3f), P, 91, 0.25f)},
                                              {0.2f, 1, rampIn(), 0.06f, 0.04f, paintM(whitePaint, rgb(0.6f, 0.45f, 0.3f), P, 92, 0.2f)}}));
        RGBf pewter = rgb(0.45f, 0.46f, 0.48f);
        add(1, 10, 240, P, false, bands(240, {{0, 0.3f, roundR(), 0.07f, 0.06f, metalM(pewter, P, 101), 0.7f},
                                               {0.3f, 1, [=](float a, float t) { return t + 0.15f * fbm(along(a, P, 32), t * 8, 102, 2, 32); }, 0.05f, 0.02f, metalM(pewter, P, 103), 0.7f}}));
        RGBf cherry = rgb(0.55f, 0.25f, 0.15f);
        add(1, 12, 360, P, false, bands(360, {{0, 0.1f, roundR(), 0.04f, 0.1f, woodM(cherry, P, 121)},
                                               {0.1f, 0.82f, flatR, 0, 0.08f, woodM(cherry, P, 122, 12)},
                                               {0.82f, 0.9f, roundR(), 0.03f, 0.1f, giltM(kGold, P, 123), 0.7f},
                                               {0.9f, 1, rampOut(), 0.05f, 0.02f, woodM(cherry * 0.8f, P, 124)}}));
        RGBf ebony = rgb(0.1f, 0.08f, 0.07f);
        add(1, 13, 300, P, false, bands(300, {{0, 0.78f, roundR(), 0.07f, 0.06f, woodM(ebony, P, 131, 6), 0.3f},
                                               {0.78f, 0.86f, roundR(), 0.03f, 0.08f, metalM(kSilver, P, 132), 0.9f},
                                               {0.86f, 1, rampOut(), 0.05f, 0.02f, woodM(ebony, P, 133, 6), 0.3f}}));
        RGBf brass = rgb(0.8f, 0.65f, 0.35f);
        add(1, 14, 200, P, false, bands(200, {{0, 0.5f, roundR(), 0.08f, 0.04f, metalM(brass, P, 141), 0.9f},
                                               {0.5f, 1, rampIn(), 0.06f, 0.02f, metalM(brass * 0.9f, P, 142), 0.9f}}));
    }

    // ---- Art: painted and carved frames, mats.
    {
        RGBf black = gray(0.07f);
        // The mat lies at 0.02 of T and the wood beside it ends at 0.1, a drop from 34 to about 7
        // pixels. On the top and left pieces that step faces away from the light, so shade draws a
        // dark line there, like the shadow of the wood on the mat.
        add(2, 1, 340, P, false, bands(340, {{0, 0.15f, roundR(), 0.05f, 0.1f, woodM(black, P, 211, 6), 0.3f},
                                              {0.15f, 0.93f, flatR, 0, 0.02f, flatM(kMatWhite, P, 212)},
                                              {0.93f, 1, rampOut(), 0.02f, 0.0f, flatM(kCore, P, 213)}}));
        RGBf oak = rgb(0.72f, 0.55f, 0.33f);
        add(2, 2, 360, P, false, bands(360, {{0, 0.12f, roundR(), 0.05f, 0.1f, woodM(oak, P, 221, 14)},
                                              {0.12f, 0.7f, flatR, 0, 0.03f, flatM(rgb(0.93f, 0.89f, 0.8f), P, 222)},
                                              {0.7f, 0.74f, rampOut(), 0.01f, 0.02f, flatM(kCore, P, 223)},
                                              {0.74f, 0.95f, flatR, 0, 0.015f, flatM(rgb(0.22f, 0.3f, 0.25f), P, 224)},
                                              {0.95f, 1, rampOut(), 0.01f, 0.0f, flatM(kCore, P, 225)}}));
        // 0.65 * 380 is the width in pixels of the band it stands in, 0.2 to 0.85. If those limits
        // or T change, it has to follow, or the rosettes come out stretched.
        add(2, 3, 380, P, false, bands(380, {{0, 0.2f, [=](float a, float t) { return rope(a, t, P, 24); }, 0.06f, 0.1f, giltM(kGold, P, 231), 0.7f},
                                              {0.2f, 0.85f, [=](float a, float t) { return 0.6f * rosettes(a, t, P, 4, 0.65f * 380) + 0.4f * scroll(a, t, P, 8); }, 0.1f, 0.06f, giltM(kGold, P, 232, 0.3f), 0.6f},
                                              {0.85f, 1, [=](float a, float t) { return beads(a, t, P, 32); }, 0.04f, 0.04f, giltM(kGold, P, 233), 0.7f}}));
        add(2, 4, 280, P, false, bands(280, {{0, 1, roundR(), 0.1f, 0.0f, paintM(rgb(0.22f, 0.36f, 0.55f), rgb(0.65f, 0.5f, 0.33f), P, 241, 0.35f)}}));
        RGBf red = rgb(0.6f, 0.08f, 0.06f);
        add(2, 5, 320, P, false, bands(320, {{0, 0.3f, roundR(), 0.06f, 0.08f, flatM(red, P, 251, 0.08f), 0.4f},
                                              {0.3f, 0.7f, [=](float a, float t) { return leaves(a, t, P, 12); }, 0.07f, 0.05f, flatM(red * 0.9f, P, 252, 0.08f), 0.4f},
                                              {0.7f, 1, rampIn(), 0.05f, 0.03f, flatM(red, P, 253, 0.08f), 0.4f}}));
        add(2, 6, 320, P, false, bands(320, {{0, 0.25f, [=](float a, float t) { return rope(a, t, P, 20); }, 0.06f, 0.08f,
                                               [=](float a, float dpx, float, float r) { return mix(rgb(0.3f, 0.5f, 0.42f), rgb(0.62f, 0.42f, 0.25f), smoothstep(0.6f, 0.95f, r) * fbm(along(a, P, 16), dpx / 10, 261, 2, 16) * 1.5f); }, 0.3f},
                                              {0.25f, 1, [=](float a, float t) { return leaves(a, t, P, 10) * roundP(t); }, 0.09f, 0.04f,
                                               [=](float a, float dpx, float, float r) { return mix(rgb(0.3f, 0.52f, 0.44f), rgb(0.64f, 0.44f, 0.26f), smoothstep(0.5f, 0.9f, r) * fbm(along(a, P, 16), dpx / 10, 262, 2, 16) * 1.5f); }, 0.3f}}));
        add(2, 7, 340, P, false, bands(340, {{0, 0.12f, roundR(), 0.05f, 0.1f, woodM(black, P, 271, 6), 0.3f},
                                              {0.12f, 0.84f, flatR, 0, 0.02f, flatM(gray(0.08f), P, 272)},
                                              {0.84f, 0.87f, flatR, 0, 0.02f, giltM(kGold, P, 273), 0.5f},
                                              {0.87f, 0.95f, flatR, 0, 0.02f, flatM(gray(0.08f), P, 274)},
                                              {0.95f, 1, rampOut(), 0.02f, 0.0f, flatM(kCore, P, 275)}}));
        add(2, 8, 340, P, false, bands(340, {{0, 0.1f, roundR(), 0.05f, 0.08f, metalM(kSilver, P, 281), 0.9f},
                                              {0.1f, 0.93f, flatR, 0, 0.02f, [](float a, float dpx, float, float) { return linen(rgb(0.7f, 0.7f, 0.68f), a, dpx); }},
                                              {0.93f, 1, rampOut(), 0.02f, 0.0f, flatM(kCore, P, 283)}}));
        add(2, 9, 360, P, false, bands(360, {{0, 0.15f, roundR(), 0.05f, 0.1f, giltM(kSilver, P, 291), 0.9f},
                                              {0.15f, 0.75f, [=](float a, float t) { return scroll(a, t, P, 6) * 0.7f + 0.3f * beads(a, t, P, 12); }, 0.09f, 0.06f, giltM(kSilver, P, 292, 0.4f), 0.8f},
                                              {0.75f, 1, [=](float a, float t) { return leaves(a, t, P, 16); }, 0.06f, 0.03f, giltM(kSilver, P, 293, 0.3f), 0.8f}}));
        add(2, 10, 300, P, false, bands(300, {{0, 1, [=](float a, float t) { return 0.3f * roundP(t) + 0.7f * fbm(along(a, P, 4), t * 6, 2101, 4, 4); }, 0.06f, 0.0f,
                                                [=](float a, float dpx, float, float) {
                                                    RGBf c = wood(rgb(0.52f, 0.48f, 0.43f), a, dpx, P, 2102, 5);
                                                    // With the larger edge first, smoothstep falls
                                                    // instead of rising: 1 where the noise is exactly
                                                    // 0.5, a half at 0.0075 from it and 0 from 0.015 on.
                                                    // The places where smooth noise crosses 0.5 form
                                                    // thin winding lines, and those are the cracks.
                                                    float crack = smoothstep(0.015f, 0.0f, std::fabs(fbm(along(a, P, 2), dpx / 40, 2103, 3, 2) - 0.5f));
                                                    return mix(c, gray(0.15f), crack);
                                                }}}));
        add(2, 11, 300, P, false, bands(300, {{0, 1, roundR(), 0.08f, 0.0f,
                                                [=](float a, float dpx, float, float) {
                                                    RGBf c = paper(rgb(0.2f, 0.5f, 0.5f), a, dpx, P, 2111, 0.08f);
                                                    float crack = smoothstep(0.02f, 0.0f, std::fabs(fbm(along(a, P, 16), dpx / 14, 2112, 3, 16) - 0.5f));
                                                    return mix(c, rgb(0.35f, 0.25f, 0.15f), crack);
                                                }, 0.2f}}));
        RGBf ochre = rgb(0.75f, 0.55f, 0.2f);
        add(2, 12, 320, P, false, bands(320, {{0, 0.3f, [=](float a, float t) { return rope(a, t, P, 16); }, 0.07f, 0.06f, flatM(ochre, P, 2121, 0.1f), 0.2f},
                                               {0.3f, 0.7f, coveR(), 0.05f, 0.03f, flatM(ochre * 0.9f, P, 2122, 0.1f), 0.2f},
                                               {0.7f, 1, [=](float a, float t) { return rope(a, 1 - t, P, 24); }, 0.05f, 0.03f, flatM(ochre, P, 2123, 0.1f), 0.2f}}));
        add(2, 13, 360, P, false, bands(360, {{0, 0.1f, roundR(), 0.04f, 0.1f, woodM(black, P, 2131, 6), 0.3f},
                                               {0.1f, 0.74f, flatR, 0, 0.03f, flatM(rgb(0.45f, 0.1f, 0.15f), P, 2132)},
                                               {0.74f, 0.78f, rampOut(), 0.01f, 0.02f, flatM(kCore, P, 2133)},
                                               {0.78f, 0.95f, flatR, 0, 0.015f, flatM(kMatWhite, P, 2134)},
                                               {0.95f, 1, rampOut(), 0.01f, 0.0f, flatM(kCore, P, 2135)}}));
        add(2, 14, 260, P, false, bands(260, {{0, 1, [=](float a, float t) {
                                                    float f = fract(along(a, P, 2));
                                                    // Two joints in a period, each a narrow bump at f =
                                                    // 0.5, which is a = 64 and 192. With the factor 30
                                                    // and a cell of 128 pixels the bump falls to about
                                                    // 0.37 some 4 pixels from its centre; the dark ring
                                                    // below uses 40 and is narrower.
                                                    float node = std::exp(-std::pow((f - 0.5f) * 30, 2.0f));
                                                    return roundP(t) * (0.85f + 0.15f * node) + 0.1f * node;
                                                }, 0.12f, 0.0f,
                                                [=](float a, float dpx, float, float) {
                                                    float f = fract(along(a, P, 2));
                                                    float node = std::exp(-std::pow((f - 0.5f) * 40, 2.0f));
                                                    RGBf c = brushed(rgb(0.8f, 0.68f, 0.42f), a, dpx, P, 2141);
                                                    return mix(c, rgb(0.5f, 0.38f, 0.2f), node);
                                                }, 0.3f}}));
        add(2, 15, 380, P, false, bands(380, {{0, 0.12f, roundR(), 0.05f, 0.1f, giltM(kGold, P, 2151), 0.7f},
                                               {0.12f, 0.82f, [=](float a, float t) { return rosettes(a, t, P, 6, 0.7f * 380); }, 0.1f, 0.04f, giltM(kGold, P, 2152, 0.35f), 0.6f},
                                               {0.82f, 1, [=](float a, float t) { return beads(a, t, P, 28); }, 0.05f, 0.03f, giltM(kGold, P, 2153), 0.7f}}));
        add(2, 16, 220, P, false, bands(220, {{0, 0.88f, flatR, 0, 0.06f, flatM(gray(0.95f), P, 2161, 0.02f)},
                                               {0.88f, 1, rampOut(), 0.08f, 0.0f, flatM(gray(0.8f), P, 2162, 0.02f)}}));
    }

    // ---- Photo borders: instant print, film strip, print with a keyline.
    {
        // Without bands the function scales d by itself, so the 64 inside has to follow the T
        // given to add. The height stays 0, which leaves shade no slope to light, and the look
        // comes from albedo alone. The darker rim past 0.95 is the last three pixels.
        add(3, 1, 64, 64, false, [](float a, float d, bool) {
            Sample s;
            s.albedo = paper(rgb(0.95f, 0.94f, 0.9f), a, d * 64, 64, 311, 0.03f) * (d > 0.95f ? 0.85f : 1.0f);
            return s;
        }, 0.01f);
        add(3, 2, 48, 48, false, [](float a, float d, bool vertical) {
            Sample s;
            s.albedo = gray(0.06f);
            if (!vertical) {
                // Sprocket holes along the long edges, one per period.
                float f = fract(a / 48), t = band(d, 0.14f, 0.38f);
                if (t >= 0) {
                    float dx = std::fabs(f - 0.5f) / 0.22f, dy = std::fabs(t - 0.5f) / 0.5f;
                    float r = std::pow(std::pow(dx, 4.0f) + std::pow(dy, 4.0f), 0.25f);
                    s.albedo = mix(rgb(0.92f, 0.9f, 0.84f), s.albedo, smoothstep(0.92f, 1.0f, r));
                }
            }
            if (d > 0.92f) s.albedo = gray(0.02f);
            return s;
        }, 0.015f);
        add(3, 6, 40, 64, false, [](float a, float d, bool) {
            Sample s;
            s.albedo = paper(rgb(0.97f, 0.96f, 0.93f), a, d * 40, 64, 361, 0.02f);
            float t = band(d, 0.8f, 0.86f);
            if (t >= 0) s.albedo = gray(0.05f);
            return s;
        }, 0.01f);
    }

    // ---- Grunge & analog: drawn over the picture's edges, with transparency.
    {
        const RGBf paperWhite = rgb(0.96f, 0.95f, 0.92f), ink = gray(0.05f);
        // The braces hold base, amp, soft, k and seed of the RaggedEdge. At T = 280 this tear
        // wanders between about 69 and 167 pixels from the outer edge.
        add(4, 1, 280, P, true, overlayEdge(280, P, {0.42f, 0.35f, 0.01f, 6, 411}, paperWhite, 0.06f, gray(1.0f), 0.35f));
        add(4, 2, 280, P, true, overlayEdge(280, P, {0.45f, 0.5f, 0.04f, 10, 421}, ink, 0, ink, 0, 0.8f));
        add(4, 3, 280, P, true, [=](float a, float d, bool vertical) {
            float av = vertical ? a + 97 : a;
            float e = 0.4f + 0.25f * (fbm(along(av, P, 4), 0.5f, 431, 3, 4) - 0.5f);
            float bristle = fbm(along(av, P, 2), d * 280 / 3, 432, 3, 2);
            Sample s;
            s.albedo = ink * (0.8f + 0.4f * bristle);
            s.alpha = (1 - smoothstep(e - 0.15f, e + 0.15f, d + 0.3f * (bristle - 0.5f))) *
                      (0.75f + 0.25f * smoothstep(0.3f, 0.6f, bristle));
            return s;
        });
        add(4, 4, 280, P, true, [=](float a, float d, bool vertical) {
            float av = vertical ? a + 53 : a;
            float n = fbm(along(av, P, 4), d * 4, 441, 4, 4);
            // The noise shifts d by up to 0.15 either way, and both colour and opacity follow the
            // shifted value, so they fade in step. At the picture side e is still about 0.85 or
            // more, where alpha reaches 0, and no hard inner border shows.
            float e = d + 0.3f * (n - 0.5f);
            Sample s;
            s.albedo = mix(rgb(0.08f, 0.03f, 0.02f), rgb(0.98f, 0.55f, 0.12f), smoothstep(0.05f, 0.5f, e));
            s.alpha = 1 - smoothstep(0.2f, 0.85f, e);
            return s;
        });
        add(4, 5, 280, P, true, overlayEdge(280, P, {0.3f, 0.25f, 0.03f, 12, 451}, rgb(0.93f, 0.92f, 0.88f), 0, gray(1.0f), 0, 0.5f));
        add(4, 6, 280, P, true, overlayEdge(280, P, {0.22f, 0.1f, 0.005f, 20, 461}, gray(0.02f), 0, gray(0.02f), 0.2f));
        add(4, 7, 280, P, true, [=](float a, float d, bool vertical) {
            float av = vertical ? a + 31 : a;
            float n = fbm(along(av, P, 8), d * 6, 471, 4, 8);
            Sample s;
            s.albedo = rgb(0.1f, 0.07f, 0.05f);
            s.alpha = std::pow(clamp01(1 - d), 1.6f) * (0.55f + 0.45f * n);
            return s;
        });
        add(4, 9, 280, P, true, overlayEdge(280, P, {0.4f, 0.35f, 0.01f, 7, 491}, gray(0.08f), 0.05f, gray(0.85f), 0.3f));
        add(4, 10, 48, 64, true, overlayEdge(48, 64, {0.5f, 0.35f, 0.02f, 16, 4101}, ink, 0, ink, 0, 0.6f));
        add(4, 11, 64, 64, true, overlayEdge(64, 64, {0.5f, 0.4f, 0.02f, 8, 4111}, rgb(0.97f, 0.96f, 0.93f), 0.08f, gray(1.0f), 0.2f, 0.4f));
    }
    return f;
}

// ---- Pieces from a moulding.

struct Field {
    int P = 0, T = 0;
    std::vector<Sample> s;
    // i wraps and j is clamped. shade can so ask for neighbours past either end, i = -1 reading
    // sample P - 1, and pieces longer than P simply read on. The T samples of one i lie next to
    // each other.
    const Sample& at(int i, int j) const { return s[size_t(pmod(i, P)) * T + std::clamp(j, 0, T - 1)]; }
};

Field buildField(const FrameSpec& spec, bool vertical)
{
    Field f;
    f.P = spec.P;
    f.T = spec.T;
    f.s.resize(size_t(spec.P) * spec.T);
    uint32_t seed = uint32_t(spec.gallery * 1000 + spec.frame) * 7 + (vertical ? 3 : 0);
    for (int i = 0; i < spec.P; ++i)
        for (int j = 0; j < spec.T; ++j) {
            // Sampling at pixel centres keeps d strictly between 0 and 1: for T = 300 it runs from
            // about 0.0017 to 0.9983, so the last band's open upper limit is not reached.
            Sample s = spec.moulding(i + 0.5f, (j + 0.5f) / spec.T, vertical);
            // The grain is stored with the period, so it repeats with the pattern and leaves no
            // seam.
            float n = (rnd(i, j, seed) - 0.5f) * 2 * spec.grain;
            s.albedo = s.albedo + gray(n);
            f.s[size_t(i) * spec.T + j] = s;
        }
    return f;
}

enum Side { Top, Bottom, Left, Right };

// The shaded colour of the moulding at (i along, j across) seen on a given side, lit from the
// upper left.
QRgb shade(const Field& f, int i, int j, Side side)
{
    const Sample& s = f.at(i, j);
    // Slopes in pixels of height per pixel, along and across. At the outer and inner edges the
    // clamp repeats the border sample, so the slope across comes out at half its size there.
    float dA = (f.at(i + 1, j).height - f.at(i - 1, j).height) * 0.5f;
    float dD = (f.at(i, j + 1).height - f.at(i, j - 1).height) * 0.5f;
    float gx = 0, gy = 0;
    // Turns the slopes into image x and y. dD is positive where the surface rises towards the
    // picture, which lies downwards from a top piece, upwards from a bottom one, to the right of a
    // left one and to the left of a right one; hence the signs.
    switch (side) {
    case Top: gx = dA; gy = dD; break;
    case Bottom: gx = dA; gy = -dD; break;
    case Left: gx = dD; gy = dA; break;
    case Right: gx = -dD; gy = dA; break;
    }
    float nx = -gx, ny = -gy, nz = 1, len = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= len; ny /= len; nz /= len;
    const float lx = -0.5f, ly = -0.6f, lz = 0.62f;
    float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    float diffuse = std::max(0.0f, (nx * lx + ny * ly + nz * lz) / ll);
    // Dividing by the light on a level surface brings that surface to 0.3 + 0.7 = 1, so flat parts
    // keep their albedo. A face turned away falls to 0.3, and one that faces the light reaches
    // about 1.43, where toByte clips what passes 1.
    float shadeF = 0.3f + 0.7f * diffuse / (lz / ll);
    float hx = lx / ll, hy = ly / ll, hz = lz / ll + 1, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    float sp = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 30.0f) * s.spec;
    RGBf c = s.albedo * shadeF + gray(sp * 0.9f);
    return qRgba(toByte(c.r), toByte(c.g), toByte(c.b), toByte(s.alpha));
}

// The pixels start out unset, so the caller has to write all of them. This format keeps colour not
// multiplied by alpha, which is how shade returns it.
QImage newPiece(int w, int h) { return QImage(w, h, QImage::Format_ARGB32); }

struct Pieces {
    QImage ul, u, ur, l, r, dl, d, dr;
};

// Builds the two sample fields, then draws the edges and corners from them. Each side is shaded
// for itself instead of flipping another piece, as a flipped image would carry its light to the
// wrong side. With T = 300 and P = 256 the top piece is 1024 × 300 and the left one 300 × 1024.
Pieces drawPieces(const FrameSpec& spec)
{
    Field hf = buildField(spec, false), vf = buildField(spec, true);
    const int T = spec.T, L = 4 * spec.P;
    Pieces p;
    p.u = newPiece(L, T);
    p.d = newPiece(L, T);
    for (int y = 0; y < T; ++y) {
        auto* lu = reinterpret_cast<QRgb*>(p.u.scanLine(y));
        auto* ld = reinterpret_cast<QRgb*>(p.d.scanLine(y));
        for (int x = 0; x < L; ++x) {
            lu[x] = shade(hf, x, y, Top);
            ld[x] = shade(hf, x, T - 1 - y, Bottom);
        }
    }
    p.l = newPiece(T, L);
    p.r = newPiece(T, L);
    for (int y = 0; y < L; ++y) {
        auto* ll = reinterpret_cast<QRgb*>(p.l.scanLine(y));
        auto* lr = reinterpret_cast<QRgb*>(p.r.scanLine(y));
        for (int x = 0; x < T; ++x) {
            ll[x] = shade(vf, y, x, Left);
            lr[x] = shade(vf, y, T - 1 - x, Right);
        }
    }
    // Corners: a mitre on the diagonal for solid mouldings; the union of both edges for frames
    // laid over the picture, whose ragged edges would show a seam along a mitre.
    auto corner = [&](bool top, bool left) {
        QImage img = newPiece(T, T);
        for (int y = 0; y < T; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < T; ++x) {
                int jh = top ? y : T - 1 - y;  // depth into the horizontal edge
                int jv = left ? x : T - 1 - x; // depth into the vertical edge
                QRgb hc = shade(hf, x, jh, top ? Top : Bottom);
                QRgb vc = shade(vf, y, jv, left ? Left : Right);
                QRgb c;
                if (spec.alpha) {
                    c = qAlpha(hc) >= qAlpha(vc) ? hc : vc;
                } else {
                    // The nearer outer edge decides. At x = 10, y = 4 of the upper left corner jh
                    // is 4 and jv is 10, so the top moulding shows.
                    c = jh <= jv ? hc : vc;
                    // Pixels on the diagonal lose a quarter of their brightness to mark the joint,
                    // apart from the innermost one at the picture's corner.
                    if (std::abs(jh - jv) == 0 && jh < T - 1)
                        c = qRgba(qRed(c) * 3 / 4, qGreen(c) * 3 / 4, qBlue(c) * 3 / 4, qAlpha(c));
                }
                line[x] = c;
            }
        }
        return img;
    };
    p.ul = corner(true, true);
    p.ur = corner(true, false);
    p.dl = corner(false, true);
    p.dr = corner(false, false);
    return p;
}

// Our own sample photograph for the thumbnails: a lake under hills at dusk.
QImage samplePhoto(int w, int h)
{
    // Painted from back to front: sky, sun, ridge, hill, water. Each later layer overwrites what
    // lies below its line, so the order matters.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        float v = (y + 0.5f) / h;
        for (int x = 0; x < w; ++x) {
            float u = (x + 0.5f) / w;
            RGBf c = mix(rgb(0.35f, 0.55f, 0.85f), rgb(0.98f, 0.78f, 0.55f), smoothstep(0.0f, 0.55f, v));
            float sx = (u - 0.7f) * w / h, sy = v - 0.38f;
            c = c + rgb(1.0f, 0.8f, 0.5f) * std::exp(-(sx * sx + sy * sy) * 250);
            float ridge = 0.42f + 0.1f * fbm(u * 4, 0.5f, 5, 4);
            if (v > ridge) c = mix(rgb(0.3f, 0.35f, 0.45f), rgb(0.2f, 0.3f, 0.25f), smoothstep(ridge, ridge + 0.15f, v));
            float hill = 0.56f + 0.08f * fbm(u * 3 + 7, 0.5f, 6, 4);
            if (v > hill) c = mix(rgb(0.25f, 0.45f, 0.2f), rgb(0.15f, 0.3f, 0.12f), smoothstep(hill, 1.0f, v));
            if (v > 0.72f) {
                float ref = 0.5f + 0.5f * std::sin(v * 180 + 3 * fbm(u * 10, v * 20, 7, 2));
                c = mix(rgb(0.3f, 0.45f, 0.7f), rgb(0.85f, 0.75f, 0.6f), 0.3f + 0.2f * ref);
            }
            line[x] = qRgb(toByte(c.r), toByte(c.g), toByte(c.b));
        }
    }
    return img;
}

QImage thumbnail(const FrameSpec& spec, const Pieces& p)
{
    const int W = 176, H = 132;
    QImage img = samplePhoto(W, H);
    QPainter g(&img);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    // The border is a twentieth of T, held between 12 and 16 pixels so that narrow frames still
    // show: T = 300 gives 15, T = 380 would give 19 and gets 16, T = 48 gets 12.
    float C = std::clamp(spec.T / 20.0f, 12.0f, 16.0f);
    float s = C / spec.T, tw = p.u.width() * s, th = p.l.height() * s;
    for (float x = 0; x < W; x += tw) {
        g.drawImage(QRectF(x, 0, tw, C), p.u);
        g.drawImage(QRectF(x, H - C, tw, C), p.d);
    }
    for (float y = 0; y < H; y += th) {
        g.drawImage(QRectF(0, y, C, th), p.l);
        g.drawImage(QRectF(W - C, y, C, th), p.r);
    }
    // The corners go last because the edge tiles run the whole length beneath them.
    g.drawImage(QRectF(0, 0, C, C), p.ul);
    g.drawImage(QRectF(W - C, 0, C, C), p.ur);
    g.drawImage(QRectF(0, H - C, C, C), p.dl);
    g.drawImage(QRectF(W - C, H - C, C, C), p.dr);
    return img;
}

} // namespace

// Adds one job per frame. Each job holds the shared pointer, so the specs stay alive after this
// function returns. The jobs only read them, so several threads can use the list at once.
void addFrameJobs(std::vector<Job>& jobs)
{
    auto specs = std::make_shared<std::vector<FrameSpec>>(frameSpecs());
    for (size_t i = 0; i < specs->size(); ++i) {
        const FrameSpec& spec = (*specs)[i];
        QString base = QStringLiteral("f%1_g%2_").arg(spec.frame).arg(spec.gallery);
        jobs.push_back({base, [specs, i, base](const QString& dir) {
                            const FrameSpec& spec = (*specs)[i];
                            Pieces p = drawPieces(spec);
                            // JPEG has no alpha channel, so frames with transparency need PNG;
                            // savePicture picks the format by this extension.
                            QString ext = spec.alpha ? ".png" : ".jpg";
                            bool ok = true;
                            const std::pair<const char*, const QImage*> parts[] = {
                                {"ul", &p.ul}, {"u", &p.u}, {"ur", &p.ur}, {"l", &p.l},
                                {"r", &p.r},   {"dl", &p.dl}, {"d", &p.d}, {"dr", &p.dr}};
                            // The save stands before the && ok, so one failed piece does not keep
                            // the others from being written, while ok still ends up false. Frame 1
                            // of gallery 2 gives names such as f1_g2_ul.jpg.
                            for (auto& [suffix, img] : parts) ok = savePicture(*img, dir + "/" + base + suffix + ext) && ok;
                            ok = savePicture(thumbnail(spec, p), dir + "/" + base + "preview.jpg") && ok;
                            return ok;
                        }});
    }
}

} // namespace art
