// Overlays and textures of the effects, the sketch papers, the brush masks and the tone gradient.
// Each overlay is drawn for the blend that uses it: white where it must leave the picture alone
// under multiply, black under screen, mid-grey under overlay, soft light and hard light.
#include "Artwork.h"
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace art {
namespace {

// The default design size. Line widths and radii in the details are given in pixels at an
// overlay's design size and multiplied by a scale for other sizes.
constexpr int kFullW = 3000, kFullH = 2000;
// The longer side of a small copy, whichever way the picture is turned, so it is not always the
// width.
constexpr int kSmallW = 1200;
// Used by pictureNoise and by the distance and angle formulas for every overlay that calls them,
// whatever size that overlay is drawn at. An overlay with other proportions has to choose its own
// noise factors, as pf_old_paper does.
constexpr float kAspect = float(kFullW) / kFullH;

using Field = std::function<RGBf(float u, float v)>;
using PixelMul = std::function<float(int x, int y, float scale)>;
using Details = std::function<void(QPainter& p, int w, int h, float scale)>;

// The recipe for one picture. The field works in fractions of the picture and so fits any size,
// while pixelMul and details work in output pixels and get a scale to convert design pixels. An
// empty pixelMul or details skips that stage in drawOverlay.
struct Overlay {
    Overlay(QString name, QString ext, Field field, float grain, PixelMul pixelMul = {}, Details details = {},
            int w = kFullW, int h = kFullH, bool small = true)
        : name(std::move(name)), ext(std::move(ext)), field(std::move(field)), grain(grain),
          pixelMul(std::move(pixelMul)), details(std::move(details)), w(w), h(h), small(small)
    {
    }
    QString name;
    QString ext;
    Field field;
    float grain;
    PixelMul pixelMul;
    Details details;
    // The size at which scale is 1. The full picture is written at exactly this size.
    int w, h;
    // Whether addOverlay also writes a reduced copy with _small in its name.
    bool small;
};

// Elliptic radius: 1 at the middle of each edge, √2 in the corners.
inline float radius(float u, float v)
{
    // Moves the origin to the centre and stretches each axis to -1..1. At u = 1, v = 0.5 the
    // radius is 1, and at u = v = 1 it is 1.41, so a fade that ends at 1.45 is not quite complete
    // even in the corners.
    float x = (u - 0.5f) * 2, y = (v - 0.5f) * 2;
    return std::sqrt(x * x + y * y);
}
// A rounded-rectangle radius (superellipse of the given power).
inline float squircle(float u, float v, float power)
{
    // The absolute values matter: pow of a negative base with a fractional power gives NaN.
    float x = std::fabs((u - 0.5f) * 2), y = std::fabs((v - 0.5f) * 2);
    // Power 2 gives the same ellipse as radius, and higher powers follow the picture's rectangle
    // more closely. The middle of an edge stays at 1, while a corner gives 2^(1/power): about 1.19
    // for power 4 and 1.12 for power 6.
    return std::pow(std::pow(x, power) + std::pow(y, power), 1.0f / power);
}
// Noise over the picture in aspect-correct units: `scale` cells along the height.
inline float pictureNoise(float u, float v, float scale, uint32_t seed, int octaves = 4)
{
    // Stretching u by the aspect keeps the cells square on a 3:2 picture: scale 4 gives 6 cells
    // across and 4 down. The coordinates are fractions of the picture, so the full and small
    // copies show the same clouds. Callers subtract 0.5 to swing around zero.
    return fbm(u * kAspect * scale, v * scale, seed, octaves);
}

// Builds the picture in a fixed order: smooth field, per-pixel pattern, painted details, then
// grain. Grain comes last so that it covers the painted details as well as the background.
QImage drawOverlay(const Overlay& o, int w, int h, int sub, uint32_t seed)
{
    QImage img = renderField(w, h, sub, o.field);
    // Output size relative to the design size, taken on the longer sides: a 1200x800 copy of a
    // 3000x2000 overlay gets 0.4, so a 5-pixel line becomes 2 pixels.
    float scale = float(std::max(w, h)) / float(std::max(o.w, o.h));
    if (o.pixelMul) {
        for (int y = 0; y < h; ++y) {
            // Reading the row as QRgb needs renderField to return an image with 32 bits per pixel.
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                float m = o.pixelMul(x, y, scale);
                QRgb p = line[x];
                // The channels are brought to 0..1 for the multiplication because toByte takes
                // values in that range. qRgb makes the pixel opaque.
                line[x] = qRgb(toByte(qRed(p) / 255.0f * m), toByte(qGreen(p) / 255.0f * m), toByte(qBlue(p) / 255.0f * m));
            }
        }
    }
    if (o.details) {
        // The painter lives in this block so that it has finished with the image before addGrain
        // changes the pixels.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        o.details(p, w, h, scale);
    }
    addGrain(img, o.grain, seed);
    return img;
}

// Queues the work without drawing anything. The job holds its own copy of the overlay, because it
// runs after this function has returned.
void addOverlay(std::vector<Job>& jobs, Overlay o)
{
    jobs.push_back({o.name, [o](const QString& dir) {
                        // The seed comes from the name, so each overlay keeps its grain from run
                        // to run with the same Qt build, and both sizes share it. Renaming an
                        // overlay changes its grain, and Qt does not promise equal hashes between
                        // its versions.
                        uint32_t seed = uint32_t(qHash(o.name));
                        bool ok = savePicture(drawOverlay(o, o.w, o.h, 4, seed), dir + "/" + o.name + "." + o.ext);
                        if (o.small) {
                            // The longer side becomes 1200 and the other follows in proportion:
                            // 3000x2000 gives 1200x800. Multiplying before dividing keeps the
                            // integer result from losing the fraction early.
                            int sw = o.w >= o.h ? kSmallW : kSmallW * o.w / o.h;
                            int sh = o.w >= o.h ? kSmallW * o.h / o.w : kSmallW;
                            // The save stands to the left of && so that the small copy is still
                            // written when the full one has failed. The job reports success when
                            // both were saved.
                            ok = savePicture(drawOverlay(o, sw, sh, 2, seed), dir + "/" + o.name + "_small." + o.ext) && ok;
                        }
                        return ok;
                    }});
}

// ---- Details drawn at full resolution.

QColor qc(RGBf c, float a = 1) { return QColor::fromRgbF(clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(a)); }

// Draws long, nearly vertical hairlines. Positions follow w and h and the generator restarts from
// the same seed, so the small copy has its scratches in the same places as the full one. The other
// detail painters with a seed work the same way.
void scratches(QPainter& p, int w, int h, float scale, uint64_t seed, int count, RGBf color, float alpha)
{
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        // A scratch may start above the top edge or run past the bottom, where the painter clips
        // it, so that not every line has both ends in view.
        float x = rng.range(0, w), y0 = rng.range(-0.2f, 0.8f) * h, len = rng.range(0.1f, 0.9f) * h;
        float drift = rng.range(-0.03f, 0.03f) * len;
        QPainterPath path;
        path.moveTo(x, y0);
        // The two control points lean to opposite sides of the start, which gives the line a
        // slight S-bend instead of a ruler-straight run.
        path.cubicTo(x + drift * 0.3f, y0 + len * 0.33f, x - drift * 0.4f, y0 + len * 0.66f, x + drift, y0 + len);
        // The lower limit keeps thin lines visible in small copies: 0.8 at scale 0.4 would be 0.32
        // pixels and is raised to 0.6.
        p.setPen(QPen(qc(color, alpha * rng.range(0.4f, 1.0f)), std::max(0.6f, rng.range(0.8f, 2.5f) * scale)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// Scatters small filled ellipses. maxRadius is in design pixels and should be above 0.5, the lower
// end of the random range.
void specks(QPainter& p, int w, int h, float scale, uint64_t seed, int count, RGBf color, float maxRadius)
{
    Rng rng(seed);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Radii below 0.7 pixels are raised to it, so that the finest specks do not vanish in a
        // small copy.
        float x = rng.range(0, w), y = rng.range(0, h), r = std::max(0.7f, rng.range(0.5f, maxRadius) * scale);
        p.setBrush(qc(color, rng.range(0.5f, 1.0f)));
        p.drawEllipse(QPointF(x, y), r, r * rng.range(0.6f, 1.0f));
    }
}

// Paints blurred discs of light, with radii given in design pixels. The list of colours must not
// be empty, since its size is the divisor when a colour is picked.
void softSpots(QPainter& p, int w, int h, float scale, uint64_t seed, int count, const std::vector<RGBf>& colors,
               float minR, float maxR, float alpha)
{
    Rng rng(seed);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        float x = rng.range(0, w), y = rng.range(0, h), r = rng.range(minR, maxR) * scale;
        RGBf c = colors[rng.next() % colors.size()];
        QRadialGradient g(QPointF(x, y), r);
        float a = alpha * rng.range(0.5f, 1.0f);
        g.setColorAt(0, qc(c, a));
        // Still at 70% of the opacity a little past half way, so the spot has a broad body and
        // most of the fade happens in the outer part.
        g.setColorAt(0.55, qc(c, a * 0.7f));
        // Fully transparent at the rim, so the edge of the ellipse drawn below does not show.
        g.setColorAt(1, qc(c, 0));
        p.setBrush(g);
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

// Draws stain outlines, slightly flattened by up to 20% in height. The clear brush leaves the
// inside unpainted.
void rings(QPainter& p, int w, int h, float scale, uint64_t seed, int count, RGBf color, float alpha)
{
    Rng rng(seed);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < count; ++i) {
        float x = rng.range(0, w), y = rng.range(0, h), r = rng.range(60, 260) * scale;
        p.setPen(QPen(qc(color, alpha), rng.range(3, 9) * scale));
        p.drawEllipse(QPointF(x, y), r, r * rng.range(0.8f, 1.0f));
    }
}

// Each crack is a random walk: the direction drifts from step to step instead of being chosen
// anew, so the line wanders but keeps a general course.
void cracks(QPainter& p, int w, int h, float scale, uint64_t seed, int count, RGBf color, float alpha)
{
    Rng rng(seed);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        float x = rng.range(0, w), y = rng.range(0, h), angle = rng.range(0, 2 * kPi);
        path.moveTo(x, y);
        // Between 8 and 27 segments of 8 to 30 design pixels, so a crack's path is between 64 and
        // 810 pixels long at full size.
        int steps = 8 + int(rng.next() % 20);
        for (int s = 0; s < steps; ++s) {
            // A turn of at most 0.7 radians, about 40 degrees, gives sharp kinks without doubling
            // back in one step.
            angle += rng.range(-0.7f, 0.7f);
            float len = rng.range(8, 30) * scale;
            x += std::cos(angle) * len;
            y += std::sin(angle) * len;
            path.lineTo(x, y);
        }
        p.setPen(QPen(qc(color, alpha), std::max(0.7f, rng.range(1.0f, 2.5f) * scale)));
        p.drawPath(path);
    }
}

// Draws folds across the whole sheet, each as a grey line with a white line beside it, which reads
// as a shadow and a lit edge.
void creases(QPainter& p, int w, int h, float scale, uint64_t seed, int count)
{
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        // The first choice runs from the top to the bottom. The ends may lie up to a tenth of the
        // picture outside, so that folds can reach its borders.
        QPointF a(rng.range(-0.1f, 1.1f) * w, rng.range(-0.1f, 0.2f) * h), b(rng.range(-0.1f, 1.1f) * w, rng.range(0.8f, 1.1f) * h);
        // About half of the folds are replaced by ones running from left to right.
        if (rng.uniform() < 0.5f) {
            a = QPointF(rng.range(-0.1f, 0.2f) * w, rng.range(0, 1) * h);
            b = QPointF(rng.range(0.8f, 1.1f) * w, rng.range(0, 1) * h);
        }
        // The shift scales with the line widths, so shadow and highlight keep their overlap at
        // both sizes. The white line is drawn second and covers part of the grey one.
        QPointF off(2.5f * scale, 1.5f * scale);
        p.setPen(QPen(qc(gray(0.55f), 0.35f), 3 * scale));
        p.drawLine(a, b);
        p.setPen(QPen(qc(gray(1.0f), 0.6f), 2 * scale));
        p.drawLine(a + off, b + off);
    }
}

// ---- Sketch papers: pencil hatching that tiles seamlessly.

struct HatchFamily {
    // For {1, 0} the position across is x, which gives vertical lines; for {1, 1} it is x + y,
    // which gives diagonals. Whole numbers are needed for the tile to wrap.
    int dx, dy;     // direction across the lines
    int spacing;    // pixels between lines; divides the tile size
    float strength; // darkness of a full line
    // The distance from the centre at which the darkness has fallen to about 37%, in the same
    // units as the spacing.
    float width;    // line half-width in pixels
};

// Draws one square tile whose opposite edges match. For that, n must be a multiple of 64, the
// largest noise cell, and of every spacing, because each noise call gets its period as a whole
// number of cells or lines.
QImage hatchPaper(int n, const std::vector<HatchFamily>& families, uint32_t seed)
{
    QImage img(n, n, QImage::Format_RGB32);
    for (int y = 0; y < n; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < n; ++x) {
            float dark = 0;
            // Each family moves the seed on, so crossing families have unrelated wobble, pressure
            // and gaps.
            uint32_t fs = seed;
            for (const HatchFamily& f : families) {
                fs += 7919;
                // A step of n in x or y changes both sums by a multiple of n, so the remainder is
                // the same on either side of the tile's edge.
                int across = pmod(f.dx * x + f.dy * y, n), along = pmod(-f.dy * x + f.dx * y, n);
                // A slow periodic wobble keeps the lines hand-drawn without breaking the tiling.
                float wob = (fbm(x / 64.0f, y / 64.0f, fs, 2, n / 64, n / 64) - 0.5f) * f.spacing * 0.8f;
                // The wobble can be negative, and fmod keeps the sign of its argument, so n is
                // added first. With n = 1024, across = 1 and a wobble of -3 give 1022, which
                // belongs to the last line and joins up over the seam.
                float s = std::fmod(across + wob + n, float(n));
                int lines = n / f.spacing;
                int k = int(s / f.spacing);
                float dist = std::fabs(s - (k + 0.5f) * f.spacing);
                // The line number is the second noise coordinate, so each line has its own
                // pressure along its length. The period of `lines` lets the last line blend into
                // the first.
                float pressure = 0.35f + 0.65f * vnoise(along / 64.0f, float(k), fs + 1, n / 64, lines);
                // Where this noise drops below 0.22 the pencil leaves the paper; from 0.35 up the
                // line is whole. The cells are half as long as those of the pressure.
                float gap = smoothstep(0.22f, 0.35f, vnoise(along / 32.0f, float(k), fs + 2, n / 32, lines));
                // A bell-shaped profile: at distance 1 with width 1.2 about half of the darkness
                // remains. Families add up, so crossings come out darker than single lines.
                dark += f.strength * pressure * gap * std::exp(-(dist * dist) / (f.width * f.width));
            }
            // Fine paper grain of about 0.03 either way, in cells of 4 pixels, periodic like the
            // hatching.
            float paper = (fbm(x / 4.0f, y / 4.0f, seed + 99, 3, n / 4, n / 4) - 0.5f) * 0.06f;
            // Needed because two strong families can add up to more than 1 where they cross.
            float v = clamp01(0.985f - dark + paper);
            uint8_t b = toByte(v);
            // Blue is lifted slightly in the dark parts, by 0.01 at black and nothing at white,
            // which gives the pencil a faint cool tint.
            line[x] = qRgb(b, b, toByte(v * 0.99f + 0.01f));
        }
    }
    return img;
}

// Unlike addOverlay, the name here includes the extension. The tile side of 1024 meets what
// hatchPaper needs for spacings of 8 and 16.
void addPaper(std::vector<Job>& jobs, const QString& name, std::vector<HatchFamily> families, uint32_t seed)
{
    jobs.push_back({name, [=](const QString& dir) { return savePicture(hatchPaper(1024, families, seed), dir + "/" + name); }});
}

// ---- Brush masks: opaque dark strokes on white; the oil-paint renderer reads their darkness.

QImage brushStroke(int w, int h, float curve, float dryness, uint32_t seed)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // White border in pixels that keeps the stroke's ends away from the image's edge.
    float margin = 4;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Position along the stroke: 0 at the left margin and 1 at the right one. Pixels
            // outside this range keep zero cover and come out white.
            float t = (x - margin) / (w - 2 * margin);
            float cover = 0;
            if (t > 0 && t < 1) {
                // The centre line bends as half a sine wave. With h = 72 and curve = 0.18 it lies
                // at 29.5 at the ends and 42.5 in the middle; y grows downwards, so a positive
                // curve sags and a negative one arches up.
                float centre = h * 0.5f + curve * h * (std::sin(kPi * t) - 0.5f);
                // The power below 1 makes the stroke widen quickly from its tips, so the ends are
                // blunt rather than pointed. The noise then varies the width by up to 15% either
                // way.
                float half = (h * 0.5f - margin) * std::pow(std::sin(kPi * t), 0.45f) *
                             (0.85f + 0.3f * vnoise(t * 6, 0.5f, seed));
                // Position across the stroke, with -1 and 1 at its borders. The lower limit avoids
                // dividing by almost zero at the tips.
                float rel = (y - centre) / std::max(half, 0.5f);
                // Full cover up to 0.8 of the half-width, fading out at 1. The noise shifts that
                // border slightly along the stroke to make it ragged.
                float edge = 1 - smoothstep(0.8f, 1.0f, std::fabs(rel) + 0.15f * (vnoise(t * 25, rel * 3, seed + 1) - 0.5f));
                // Few cells along the stroke and many across it, so the noise forms long streaks
                // like bristle tracks.
                float bristle = vnoise(t * 3, rel * 14 + 20, seed + 2);
                // Dry bristles leave gaps, more of them towards the ends of the stroke.
                float dry = smoothstep(0.9f - dryness, 1.1f - dryness, bristle + 0.35f * (1 - std::sin(kPi * t)));
                cover = edge * (1 - dry);
                cover *= 0.75f + 0.25f * vnoise(t * 40, rel * 20 + 7, seed + 3);
            }
            // The gain makes a cover above about 0.87 fully black, so the fine texture does not
            // turn the whole body of the stroke grey.
            float v = 1 - clamp01(cover * 1.15f);
            uint8_t b = toByte(v);
            line[x] = qRgba(b, b, b, 255);
        }
    }
    return img;
}

// One column for each of the 256 input levels, so the column number can serve directly as the
// index into the curve.
QImage toneGradient()
{
    // The red channel of the first row is the tone curve (a lift of the shadows and mid-tones);
    // every row repeats it so the picture also reads as a gradient strip.
    QImage img(256, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < 256; ++x) {
            float t = x / 255.0f;
            // An exponent below 1 raises everything between the ends and leaves 0 and 1 in place:
            // level 64 becomes 94 and level 128 becomes 155.
            float curve = std::pow(t, 0.72f);
            uint8_t b = toByte(curve);
            line[x] = qRgba(b, b, b, 255);
        }
    }
    return img;
}

} // namespace

// Fills the list and draws nothing itself. The lambdas capture by value because the local colours,
// casts and brush sizes are gone by the time the jobs run. The noise and detail seeds are fixed
// numbers, so changing one redraws that part of its picture differently.
void addOverlayJobs(std::vector<Job>& jobs)
{
    const RGBf white = gray(1.0f);

    // Vignettes under multiply: white middle, dark edges.
    addOverlay(jobs, {"Vignette1", "jpg", [=](float u, float v) {
                          // Untouched white up to radius 0.55. The corners come close to 1 - 0.72
                          // = 0.28, so they are darkened but not black.
                          return gray(1 - 0.72f * smoothstep(0.55f, 1.45f, radius(u, v)));
                      }, 0.01f});
    addOverlay(jobs, {"Vignette2", "jpg", [=](float u, float v) {
                          return mix(white, rgb(0.28f, 0.2f, 0.14f), 0.95f * smoothstep(0.35f, 1.4f, radius(u, v)));
                      }, 0.012f});
    addOverlay(jobs, {"Vignette3", "jpg", [=](float u, float v) {
                          // The rounded rectangle makes a frame instead of an oval. Corners lie at
                          // 1.19, past the end of the fade, and are fully dark, while the middle
                          // of each edge, at 1, is still within it.
                          return mix(white, gray(0.03f), smoothstep(0.72f, 1.12f, squircle(u, v, 4)));
                      }, 0.01f});
    addOverlay(jobs, {"Vignette4", "jpg", [=](float u, float v) {
                          return mix(white, rgb(0.12f, 0.16f, 0.3f), smoothstep(0.5f, 1.5f, radius(u, v)));
                      }, 0.01f});
    addOverlay(jobs, {"Vignette5", "jpg", [=](float u, float v) {
                          // The noise moves the radius by up to 0.11 either way, which makes the
                          // border of the vignette cloudy instead of a clean ellipse.
                          float r = radius(u, v) + 0.22f * (pictureNoise(u, v, 5, 51) - 0.5f);
                          float mottle = 0.94f + 0.06f * pictureNoise(u, v, 14, 52);
                          return mix(gray(mottle), rgb(0.05f, 0.04f, 0.04f), smoothstep(0.55f, 1.25f, r));
                      }, 0.03f});

    // White vignettes under screen: black middle, light edges.
    addOverlay(jobs, {"VignetteWhite1", "jpg", [=](float u, float v) {
                          return gray(0.85f * smoothstep(0.55f, 1.45f, radius(u, v)));
                      }, 0.01f});
    addOverlay(jobs, {"VignetteWhite2", "jpg", [=](float u, float v) {
                          // Scaling the colour by the fade starts from pure black, which screen
                          // ignores, and tints the edges only as they grow lighter.
                          return rgb(1.0f, 0.95f, 0.85f) * smoothstep(0.4f, 1.4f, radius(u, v));
                      }, 0.01f});
    addOverlay(jobs, {"VignetteWhite3", "jpg", [=](float u, float v) {
                          return white * smoothstep(0.7f, 1.1f, squircle(u, v, 4));
                      }, 0.01f});
    addOverlay(jobs, {"VignetteWhite4", "jpg", [=](float u, float v) {
                          return rgb(0.95f, 0.8f, 0.9f) * smoothstep(0.5f, 1.5f, radius(u, v));
                      }, 0.01f});
    addOverlay(jobs, {"VignetteWhite5", "jpg", [=](float u, float v) {
                          float r = radius(u, v) + 0.25f * (pictureNoise(u, v, 4, 61) - 0.5f);
                          return rgb(0.97f, 0.97f, 1.0f) * smoothstep(0.5f, 1.3f, r);
                      }, 0.025f});

    // Cross-processing casts under overlay: mid-grey with colour swings.
    struct Cast { RGBf a, b; int kind; };
    // Each cast runs from a to b, and kind picks the direction of the change: 0 along the
    // diagonal, 1 from top to bottom, 2 from left to right, 3 from the centre outwards.
    const Cast casts[5] = {
        {rgb(0.42f, 0.5f, 0.58f), rgb(0.6f, 0.55f, 0.4f), 0},
        {rgb(0.45f, 0.57f, 0.45f), rgb(0.58f, 0.52f, 0.4f), 1},
        {rgb(0.57f, 0.44f, 0.54f), rgb(0.43f, 0.55f, 0.56f), 2},
        {rgb(0.59f, 0.52f, 0.41f), rgb(0.41f, 0.47f, 0.59f), 3},
        {rgb(0.4f, 0.52f, 0.6f), rgb(0.61f, 0.58f, 0.37f), 1},
    };
    for (int i = 0; i < 5; ++i) {
        Cast c = casts[i];
        addOverlay(jobs, {QStringLiteral("Crosspro-%1").arg(i + 1), "jpg", [=](float u, float v) {
                              float t = c.kind == 0 ? (u + v) * 0.5f : c.kind == 1 ? v : c.kind == 2 ? u
                                                                                          : smoothstep(0, 1.4f, radius(u, v));
                              // The same amount is added to all three channels, so the clouds vary
                              // the brightness by about 0.03 without adding a colour. The index in
                              // the seed gives each cast its own clouds.
                              float n = (pictureNoise(u, v, 3, 70 + i) - 0.5f) * 0.06f;
                              return mix(c.a, c.b, t) + gray(n);
                          }, 0.015f});
    }

    // Photo styles.
    addOverlay(jobs, {"pf_bubble", "jpg", [=](float u, float v) {
                          return rgb(0.47f, 0.5f, 0.53f) + gray((pictureNoise(u, v, 2, 81) - 0.5f) * 0.08f);
                      }, 0.012f, {}, [](QPainter& p, int w, int h, float s) {
                          softSpots(p, w, h, s, 82, 70, {rgb(0.8f, 0.85f, 0.95f), rgb(0.95f, 0.85f, 0.6f), gray(0.9f)}, 40, 220, 0.5f);
                          Rng rng(83);
                          // softSpots leaves its last gradient set as the brush, which would
                          // otherwise fill these circles.
                          p.setBrush(Qt::NoBrush);
                          for (int i = 0; i < 45; ++i) {
                              float x = rng.range(0, w), y = rng.range(0, h), r = rng.range(30, 160) * s;
                              p.setPen(QPen(qc(gray(0.85f), 0.35f), 4 * s));
                              p.drawEllipse(QPointF(x, y), r, r);
                          }
                      }});
    addOverlay(jobs, {"pf_landscape", "jpg", [=](float u, float v) {
                          // The sky warms down to just below the middle, and the ground colour
                          // starts to take over slightly above that point, so there is no hard
                          // horizon.
                          RGBf sky = mix(rgb(0.52f, 0.6f, 0.7f), rgb(0.63f, 0.58f, 0.5f), smoothstep(0.0f, 0.55f, v));
                          RGBf c = mix(sky, rgb(0.42f, 0.41f, 0.36f), smoothstep(0.5f, 1.0f, v));
                          // Centre of a glow in the upper right. The horizontal distance is
                          // stretched by the aspect to keep it round; it falls to half its
                          // strength about a third of the picture's height away.
                          float dx = (u - 0.78f) * kAspect, dy = v - 0.25f;
                          return c + rgb(0.16f, 0.1f, 0.02f) * std::exp(-(dx * dx + dy * dy) * 6);
                      }, 0.012f});
    addOverlay(jobs, {"pf_marine", "jpg", [=](float u, float v) {
                          // A little over six ripples from top to bottom. The noise shifts their
                          // phase by up to 6 radians, almost a full wave, which bends the bands.
                          float wave = 0.03f * std::sin(v * 40 + 6 * pictureNoise(u, v, 3, 91));
                          return mix(rgb(0.85f, 0.97f, 1.0f), rgb(0.5f, 0.74f, 0.85f), smoothstep(0.3f, 1.4f, radius(u, v))) + gray(wave);
                      }, 0.012f});
    addOverlay(jobs, {"pf_vintage_2", "jpg", [=](float u, float v) {
                          float n = pictureNoise(u, v, 6, 101);
                          RGBf paper = rgb(0.95f, 0.88f, 0.72f) * (0.93f + 0.07f * n);
                          // Stains appear where the noise rises above 0.6, so they stay separate
                          // patches instead of covering the sheet.
                          float stain = smoothstep(0.6f, 0.75f, pictureNoise(u, v, 3, 102));
                          paper = mix(paper, rgb(0.8f, 0.66f, 0.45f), 0.5f * stain);
                          return mix(paper, rgb(0.5f, 0.38f, 0.25f), smoothstep(0.6f, 1.5f, radius(u, v)));
                      }, 0.025f, {}, [](QPainter& p, int w, int h, float s) {
                          // The pale wear is painted first, so the dark specks of the last call
                          // lie on top of it.
                          scratches(p, w, h, s, 103, 40, gray(1.0f), 0.9f);
                          specks(p, w, h, s, 104, 400, gray(1.0f), 3.5f);
                          specks(p, w, h, s, 105, 150, rgb(0.3f, 0.25f, 0.2f), 2.5f);
                      }});
    addOverlay(jobs, {"pf_render_palette1", "jpg", [=](float u, float v) {
                          // The hue ends at 0.93 in the lower right corner, short of a full turn,
                          // so the opposite sides do not meet in the same colour.
                          return hsv(u * 0.85f + 0.08f * v, 0.5f, 0.66f);
                      }, 0.01f});
    addOverlay(jobs, {"pf_render_palette2", "jpg", [=](float u, float v) {
                          // Turns the angle into a hue of 0 to 1. The jump from one end to the
                          // other lies on the left side, where both ends are the same hue, so no
                          // seam shows.
                          float a = std::atan2((v - 0.5f), (u - 0.5f) * kAspect) / (2 * kPi) + 0.5f;
                          // All hues would meet in one point at the centre, so it fades to neutral
                          // grey there.
                          return mix(gray(0.5f), hsv(a, 0.55f, 0.68f), smoothstep(0.0f, 0.6f, radius(u, v)));
                      }, 0.01f});
    addOverlay(jobs, {"pf_color_explosion", "jpg", [=](float u, float v) {
                          float a = std::atan2((v - 0.5f), (u - 0.5f) * kAspect);
                          float r = radius(u, v);
                          float ray = 0.5f + 0.5f * std::sin(a * 23 + 3 * vnoise(a * 4 + 10, 0.5f, 111));
                          // The hue starts at -0.5 here and the radius adds up to 0.42, so hsv has
                          // to accept negative hues. The radius term twists the colours into a
                          // spiral.
                          RGBf c = hsv(a / (2 * kPi) + r * 0.3f, 0.35f + 0.35f * ray, 0.5f + 0.2f * (1 - smoothstep(0, 1.2f, r)));
                          return mix(gray(0.75f), c, smoothstep(0.0f, 0.25f, r));
                      }, 0.012f});
    addOverlay(jobs, {"pf_color_sunlight_spots", "jpg", [=](float u, float v) {
                          return gray(0.47f + 0.04f * pictureNoise(u, v, 2, 121));
                      }, 0.01f, {}, [](QPainter& p, int w, int h, float s) {
                          softSpots(p, w, h, s, 122, 55,
                                    {rgb(1.0f, 0.9f, 0.55f), rgb(1.0f, 0.7f, 0.4f), rgb(1.0f, 1.0f, 0.9f), rgb(0.95f, 0.6f, 0.7f)},
                                    60, 380, 0.75f);
                      }});
    addOverlay(jobs, {"pf_overburn_reprint", "jpg", [=](float u, float v) {
                          float n = pictureNoise(u, v, 2.5f, 131);
                          RGBf c = rgb(0.52f, 0.49f, 0.45f);
                          c = mix(c, rgb(0.78f, 0.64f, 0.45f), smoothstep(0.56f, 0.72f, n));
                          // The limits are reversed so that the effect grows as the noise falls:
                          // none above 0.4, full below 0.28. Noise between 0.4 and 0.56 keeps the
                          // base colour, so light and dark patches do not overlap.
                          c = mix(c, rgb(0.3f, 0.26f, 0.24f), smoothstep(0.4f, 0.28f, n));
                          return mix(c, rgb(0.74f, 0.68f, 0.6f), smoothstep(0.8f, 1.45f, radius(u, v)));
                      }, 0.03f});
    addOverlay(jobs, {"pf_ancient_canvas1", "jpg", [=](float u, float v) {
                          RGBf c = rgb(0.97f, 0.92f, 0.81f) * (0.94f + 0.06f * pictureNoise(u, v, 8, 141));
                          return mix(c, rgb(0.55f, 0.45f, 0.32f), smoothstep(0.7f, 1.5f, radius(u, v)));
                      }, 0.02f, [](int x, int y, float s) {
                          // A thread pattern repeats every 7 design pixels but not in fewer than 3
                          // output pixels, because a shorter wave could not be drawn on the pixel
                          // grid. The small copy would get 2.8 and uses 3.
                          float period = std::max(3.0f, 7.0f * s);
                          float wx = std::sin(x * 2 * kPi / period), wy = std::sin(y * 2 * kPi / period);
                          // The sign of the product changes in a checkerboard of half-periods, so
                          // horizontal and vertical threads take turns on top. The factor stays
                          // between 0.93 and 1.
                          return 0.93f + 0.07f * (wx * wy > 0 ? std::fabs(wx) : std::fabs(wy));
                      }, [](QPainter& p, int w, int h, float s) { cracks(p, w, h, s, 142, 60, rgb(0.45f, 0.38f, 0.3f), 0.45f); }});
    addOverlay(jobs, {"pf_oldtv1", "jpg", [=](float u, float v) {
                          float r = squircle(u, v, 6);
                          RGBf screen = mix(rgb(0.9f, 0.98f, 0.96f), rgb(0.55f, 0.62f, 0.62f), smoothstep(0.3f, 0.95f, radius(u, v)));
                          // Beyond 0.97 the picture is the nearly black surround of the tube.
                          // Power 6 gives it almost straight sides with rounded corners.
                          return mix(screen, gray(0.04f), smoothstep(0.9f, 0.97f, r));
                      }, 0.035f, [](int, int y, float s) {
                          float period = std::max(3.0f, 6.0f * s);
                          // The first half of each period is untouched and the second is dimmed to
                          // 0.8. At the smallest period of 3 pixels this means two light rows and
                          // one dark one.
                          return fract(y / period) < 0.5f ? 1.0f : 0.8f;
                      }});
    addOverlay(jobs, {"pf_old_paper", "jpg", [=](float u, float v) {
                          // This sheet is upright, so the factors are chosen directly: 8 by 12
                          // cells on 2000x3000 are squares of 250 pixels. pictureNoise would
                          // stretch them.
                          float n = fbm(u * 8, v * 12, 151, 5);
                          RGBf c = rgb(0.94f, 0.87f, 0.71f) * (0.92f + 0.08f * n);
                          c = mix(c, rgb(0.78f, 0.62f, 0.4f), 0.5f * smoothstep(0.62f, 0.78f, fbm(u * 3, v * 4.5f, 152, 4)));
                          // The larger of the two distances gives a straight rectangular border,
                          // and the noise makes it uneven, like worn paper edges.
                          float edge = std::max(std::fabs(u - 0.5f) * 2, std::fabs(v - 0.5f) * 2) + 0.08f * (fbm(u * 20, v * 30, 153, 3) - 0.5f);
                          return mix(c, rgb(0.62f, 0.48f, 0.3f), smoothstep(0.82f, 1.0f, edge));
                      }, 0.02f, {}, [](QPainter& p, int w, int h, float s) {
                          specks(p, w, h, s, 154, 160, rgb(0.62f, 0.45f, 0.28f), 9);
                          rings(p, w, h, s, 155, 3, rgb(0.7f, 0.55f, 0.35f), 0.25f);
                      }, 2000, 3000, false});

    // Grunge overlays under multiply.
    addOverlay(jobs, {"red_poster_paper", "jpg", [=](float u, float v) {
                          RGBf c = rgb(0.97f, 0.94f, 0.87f) * (0.93f + 0.07f * pictureNoise(u, v, 10, 161));
                          return mix(c, rgb(0.78f, 0.68f, 0.52f), 0.45f * smoothstep(0.62f, 0.8f, pictureNoise(u, v, 3, 162)));
                      }, 0.03f, {}, [](QPainter& p, int w, int h, float s) {
                          creases(p, w, h, s, 163, 7);
                          specks(p, w, h, s, 164, 200, rgb(0.5f, 0.42f, 0.35f), 2.5f);
                      }});
    addOverlay(jobs, {"grunge_rays", "jpg", [=](float u, float v) {
                          // The rays spread from a point below the bottom edge. The vertical
                          // distance is therefore negative all over the picture, which keeps the
                          // angle away from the jump of atan2 at π.
                          float a = std::atan2(v - 1.15f, (u - 0.5f) * kAspect);
                          float ray = 0.5f + 0.5f * std::sin(a * 28 + 2 * vnoise(a * 3 + 5, 0.5f, 171));
                          float grunge = smoothstep(0.55f, 0.8f, pictureNoise(u, v, 6, 172));
                          // The narrow fade turns the smooth sine into distinct light and dark
                          // rays with short transitions.
                          RGBf c = mix(rgb(1.0f, 0.97f, 0.9f), rgb(0.8f, 0.74f, 0.64f), smoothstep(0.35f, 0.65f, ray));
                          return mix(c, rgb(0.55f, 0.5f, 0.45f), 0.5f * grunge);
                      }, 0.04f, {}, [](QPainter& p, int w, int h, float s) { scratches(p, w, h, s, 173, 25, gray(0.45f), 0.5f); }});
    addOverlay(jobs, {"wall_texture", "jpg", [=](float u, float v) {
                          // Broad clouds and a fine roughness of 30 cells in height are mixed, so
                          // the wall has structure at a distance and close up.
                          float big = pictureNoise(u, v, 2, 181), small = pictureNoise(u, v, 30, 182, 3);
                          RGBf c = gray(0.86f + 0.1f * (big - 0.5f) + 0.08f * (small - 0.5f)) * rgb(1.0f, 0.98f, 0.95f);
                          return mix(c, rgb(0.6f, 0.56f, 0.5f), 0.6f * smoothstep(0.68f, 0.82f, pictureNoise(u, v, 4, 183)));
                      }, 0.05f, {}, [](QPainter& p, int w, int h, float s) {
                          cracks(p, w, h, s, 184, 35, gray(0.35f), 0.7f);
                          specks(p, w, h, s, 185, 500, gray(0.55f), 3);
                      }});

    // Groovy lo-fi overlays: mid-grey for the overlay and hard-light blends, black for screen.
    addOverlay(jobs, {"retro_1_overlayer", "jpg", [=](float u, float v) {
                          RGBf c = gray(0.5f);
                          // With reversed limits the warm leak is strongest at the left edge and
                          // gone at u = 0.55. It grows towards the bottom, while the cool one on
                          // the right weakens towards it.
                          c = mix(c, rgb(0.78f, 0.46f, 0.36f), smoothstep(0.55f, 0.0f, u) * (0.6f + 0.4f * v));
                          c = mix(c, rgb(0.38f, 0.52f, 0.6f), smoothstep(0.6f, 1.0f, u) * (1.0f - 0.5f * v));
                          return mix(c, gray(0.36f), smoothstep(0.8f, 1.45f, radius(u, v)));
                      }, 0.025f});
    addOverlay(jobs, {"retro_2_overlayer", "jpg", [=](float u, float v) {
                          RGBf c = mix(rgb(0.5f, 0.49f, 0.42f), rgb(0.47f, 0.5f, 0.36f), v);
                          return mix(c, rgb(0.28f, 0.26f, 0.22f), smoothstep(0.6f, 1.45f, radius(u, v)));
                      }, 0.025f});
    addOverlay(jobs, {"retro_3_overlayer", "jpg", [=](float u, float v) {
                          // Distances to the top left and bottom right corners. Each carries a
                          // glow that is added to an almost black base, so the middle changes
                          // little under screen.
                          float dx = u * kAspect, dy = v, ex = (1 - u) * kAspect, ey = 1 - v;
                          RGBf c = rgb(0.03f, 0.02f, 0.05f);
                          c = c + rgb(0.6f, 0.32f, 0.1f) * std::exp(-(dx * dx + dy * dy) * 3.5f);
                          return c + rgb(0.28f, 0.1f, 0.32f) * std::exp(-(ex * ex + ey * ey) * 3.5f);
                      }, 0.02f});
    addOverlay(jobs, {"paloroid_overlayer", "jpg", [=](float u, float v) {
                          float dx = (u - 0.5f) * kAspect, dy = v - 0.35f;
                          RGBf c = rgb(0.08f, 0.1f, 0.12f) + rgb(0.12f, 0.11f, 0.04f) * std::exp(-(dx * dx + dy * dy) * 2);
                          return mix(c, rgb(0.1f, 0.17f, 0.19f), smoothstep(0.7f, 1.4f, radius(u, v)));
                      }, 0.02f});
    addOverlay(jobs, {"red", "jpg", [=](float u, float v) {
                          return mix(rgb(0.04f, 0.0f, 0.0f), rgb(0.55f, 0.08f, 0.05f), smoothstep(0.4f, 1.4f, radius(u, v)));
                      }, 0.02f});
    addOverlay(jobs, {"lomo_overlayer", "jpg", [=](float u, float v) {
                          return mix(rgb(0.52f, 0.51f, 0.5f), rgb(0.08f, 0.08f, 0.1f), smoothstep(0.45f, 1.35f, radius(u, v)));
                      }, 0.02f});
    addOverlay(jobs, {"horror", "jpg", [=](float u, float v) {
                          // Blots cover the places where the noise is high; the vignette is
                          // applied after them, so they sink into the dark edges.
                          float blot = smoothstep(0.6f, 0.8f, pictureNoise(u, v, 4, 191));
                          RGBf c = mix(gray(0.96f), gray(0.62f), blot);
                          return mix(c, gray(0.12f), smoothstep(0.5f, 1.4f, radius(u, v)));
                      }, 0.06f, {}, [](QPainter& p, int w, int h, float s) {
                          scratches(p, w, h, s, 192, 60, gray(0.15f), 0.6f);
                          specks(p, w, h, s, 193, 300, gray(0.1f), 3);
                      }});

    // Charcoal grain: dark, so that the tone term decides the brightness.
    addOverlay(jobs, {"Scetch_black", "jpg", [=](float u, float v) {
                          float x = u * kAspect, y = v;
                          // The axes are turned by about 30 degrees to follow a slanting hand
                          // stroke.
                          float along = x * 0.87f + y * 0.5f, across = -x * 0.5f + y * 0.87f;
                          // 3 cells along against 90 across make the streaks about thirty times as
                          // long as they are wide.
                          float streak = smoothstep(0.5f, 0.85f, fbm(along * 3, across * 90, 201, 4));
                          float broad = fbm(x * 4, y * 4, 202, 3);
                          // The broad noise also strengthens and weakens the streaks, which gives
                          // patches of heavier and lighter pressure. Even the brightest point
                          // stays at about 0.5.
                          return gray(0.03f + 0.28f * streak * (0.5f + broad) + 0.05f * broad);
                      }, 0.03f, {}, {}, kFullW, kFullH, false});

    // Sketch papers: dark tones cross-hatched, middle tones oblique, light tones sparse verticals.
    addPaper(jobs, "Scpaper-crs_2x.jpg", {{1, 1, 8, 0.75f, 1.2f}, {1, -1, 8, 0.7f, 1.2f}}, 211);
    // A single direction, with the lines running where x - y is constant.
    addPaper(jobs, "Scpaper-obl_2x.jpg", {{1, -1, 8, 0.6f, 1.2f}}, 212);
    // Twice the spacing of the diagonal papers and a lower strength leave much more of the sheet
    // white, as light tones need.
    addPaper(jobs, "Scpaper-vert2_2x.jpg", {{1, 0, 16, 0.35f, 1.1f}}, 213);
    // The second set of three has wider but paler lines. In this one the second direction also has
    // half as many lines as the first.
    addPaper(jobs, "Scpaper-crs1_2x.jpg", {{1, 1, 8, 0.6f, 1.6f}, {1, -1, 16, 0.5f, 1.6f}}, 214);
    addPaper(jobs, "Scpaper-obl1_2x.jpg", {{1, 1, 8, 0.5f, 1.6f}}, 215);
    addPaper(jobs, "Scpaper-vert21_2x.jpg", {{1, 0, 16, 0.3f, 1.5f}}, 216);

    // Brush masks.
    struct BrushSpec { int w, h; float curve, dryness; };
    // Size, bend and dryness of each mask. The third is the driest and the only one that arches
    // upwards.
    const BrushSpec brushes[4] = {{160, 64, 0.0f, 0.25f}, {144, 72, 0.18f, 0.3f}, {128, 56, -0.1f, 0.45f}, {112, 80, 0.08f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
        BrushSpec b = brushes[i];
        QString name = QStringLiteral("brushStroke%1.png").arg(i + 1);
        // The index is captured by value and goes into the seed, so each stroke gets its own
        // outline and bristles.
        jobs.push_back({name, [=](const QString& dir) {
                            return savePicture(brushStroke(b.w, b.h, b.curve, b.dryness, 221 + i), dir + "/" + name);
                        }});
    }
    jobs.push_back({"gradient.png", [](const QString& dir) { return savePicture(toneGradient(), dir + "/gradient.png"); }});
}

} // namespace art
