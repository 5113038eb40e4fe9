/*
 * Creates, resamples, blurs and reads textures of four bytes per pixel, with the colour in bytes 1
 * to 3. The creating functions go through allocate and return a Texture that the caller releases
 * with tex_free; one without pixels has null data, which callers must expect. The scaled variants
 * share one nearest-neighbour loop and differ in how they store a pixel. The readers take
 * coordinates as fractions of the size, bring them into range by clamping or wrapping, and return
 * a packed value with the first channel read in the lowest byte.
 */
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/Additional/TextureRows.h"
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/Additional/BundleCache.h"
#include "Foundation/Parallel.h"
#include "Graphics/PixelBuffer.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using texrows::Axis;
using texrows::bilinearAxis;
using texrows::clampUnit;
using texrows::isEmpty;
using texrows::mixPacked;
using texrows::wrapUnit;

// Returns a Texture object even when there is no pixel memory, so callers test data and not the
// pointer. The pixels are not written here.
Texture* allocate(int width, int height)
{
    auto* t = new Texture;
    t->width = std::max(0, width);
    t->height = std::max(0, height);
    t->bpp = 4;
    size_t bytes = size_t(t->width) * size_t(t->height) * 4;
    // Full-size scratch textures are first touched by one pass over the picture: huge pages make
    // that a few hundred page faults instead of tens of thousands. releasePixelBuffer releases it.
    t->data = bytes ? allocatePixelBuffer(bytes) : nullptr;
    // A failed allocation becomes a 0 × 0 texture, so that loops and byte counts based on its size
    // touch nothing.
    if (bytes && !t->data) t->width = t->height = 0;
    return t;
}

// Nearest resampling to at least 10 × 10; `store` writes one destination pixel from a source one.
template <class Store>
Texture* resampled(int w, int h, const uint8_t* src, float sx, float sy, Store store)
{
    // The scales apply to the source size: a width of 100 at 0.05 gives 5, which is then raised to
    // 10.
    int W = int(sx * float(w)), H = int(sy * float(h));
    if (W <= 9) W = 10;
    if (H <= 9) H = 10;
    Texture* t = allocate(W, H);
    if (!t->data) return t;
    // Without a source the result keeps its size and is filled with zero bytes.
    if (!src || w <= 0 || h <= 0) {
        std::memset(t->data, 0, size_t(W) * size_t(H) * 4);
        return t;
    }
    // The source column of each destination column is the same on every row: worked out once.
    std::vector<int> cols(static_cast<size_t>(W));
    // For 4 source columns and 10 destination ones, column 9 reads int(0.9 × 4) = 3. The min keeps
    // float rounding from reaching column w.
    for (int i = 0; i < W; ++i) cols[size_t(i)] = std::min(w - 1, int(float(i) / float(W) * float(w)));
    // Bands write separate rows of t, but they call the same `store` at once, so it must not
    // change shared state.
    Parallel::forRanges(H, Parallel::grainFor(H), [&](int64_t j0, int64_t j1) {
        for (int64_t j = j0; j < j1; ++j) {
            const int row = std::min(h - 1, int(float(j) / float(H) * float(h)));
            const uint8_t* s = src + size_t(row) * size_t(w) * 4;
            uint8_t* d = t->data + size_t(j) * size_t(W) * 4;
            for (int i = 0; i < W; ++i) store(d + size_t(i) * 4, s + size_t(cols[size_t(i)]) * 4);
        }
    });
    return t;
}

// Expects u and v already clamped or wrapped by the caller. Mixes the two neighbouring columns on
// each of two neighbouring rows, weighted by ax.w and ay.w.
uint32_t bilinear(const Texture* t, float u, float v, int firstChannel)
{
    if (isEmpty(t)) return 0;
    const Axis ax = bilinearAxis(u * float(t->width), t->width);
    const Axis ay = bilinearAxis(v * float(t->height), t->height);
    const uint8_t* r0 = t->data + size_t(ay.i0) * size_t(t->width) * 4;
    const uint8_t* r1 = t->data + size_t(ay.i1) * size_t(t->width) * 4;
    return mixPacked(r0 + size_t(ax.i0) * 4, r0 + size_t(ax.i1) * 4, r1 + size_t(ax.i0) * 4, r1 + size_t(ax.i1) * 4, ax.w, ay.w,
                     firstChannel);
}

// Packs three bytes starting at firstChannel under a top byte of 255, so firstChannel can be at
// most 1 in a four-byte pixel.
uint32_t nearest(const Texture* t, float u, float v, int firstChannel)
{
    if (isEmpty(t)) return 0;
    u = clampUnit(u);
    v = clampUnit(v);
    // A u of 1 gives x = width, one past the end; the min brings it back to the last column.
    int x = std::min(t->width - 1, int(std::floor(u * float(t->width))));
    int y = std::min(t->height - 1, int(std::floor(v * float(t->height))));
    const uint8_t* p = t->data + (size_t(y) * size_t(t->width) + size_t(x)) * 4;
    return 0xFF000000u | uint32_t(p[firstChannel]) | uint32_t(p[firstChannel + 1]) << 8 |
           uint32_t(p[firstChannel + 2]) << 16;
}

} // namespace

Texture* tex_create_empty(int width, int height, int)
{
    return allocate(width, height);
}

// The source must hold width × height pixels with no padding between rows, as it is copied in one
// block. A null source gives zero bytes.
Texture* tex_create_copy(int width, int height, const uint8_t* src, int)
{
    Texture* t = allocate(width, height);
    if (t->data) {
        size_t bytes = size_t(t->width) * size_t(t->height) * 4;
        if (src)
            std::memcpy(t->data, src, bytes);
        else
            std::memset(t->data, 0, bytes);
    }
    return t;
}

Texture* tex_create(int width, int height, const uint8_t* src, int, float sx, float sy)
{
    return resampled(width, height, src, sx, sy, [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 4); });
}

Texture* tex_create_inv(int width, int height, const uint8_t* src, int, float sx, float sy)
{
    // Inverts all four bytes, the first included.
    return resampled(width, height, src, sx, sy, [](uint8_t* d, const uint8_t* s) {
        for (int c = 0; c < 4; ++c) d[c] = uint8_t(255 - s[c]);
    });
}

Texture* tex_create_ct_bw(int width, int height, const uint8_t* src, int, bool grey, float sx, float sy,
                          float contrast)
{
    // Stretches values about 128: at contrast 1.5, 200 becomes 236, while 28 comes to -22 and is
    // clamped to 0.
    auto ct = [contrast](int v) { return uint8_t(std::clamp(int((float(v) - 128) * contrast + 128), 0, 255)); };
    return resampled(width, height, src, sx, sy, [&](uint8_t* d, const uint8_t* s) {
        d[0] = s[0];
        if (grey) {
            // The contrast is applied to the mean of the three colours, not to each before
            // averaging.
            uint8_t g = ct((s[1] + s[2] + s[3]) / 3);
            d[1] = d[2] = d[3] = g;
        } else {
            for (int c = 1; c < 4; ++c) d[c] = ct(s[c]);
        }
    });
}

void tex_free(Texture* t)
{
    if (!t) return;
    releasePixelBuffer(t->data);
    delete t;
}

// Averages the colours of a square from x - r to x + r - 1, and likewise in y: r = 2 at x = 5
// covers columns 3 to 6. Positions outside the picture are left out of the count, so edges are not
// darkened.
uint32_t tex_blur_pixel(const Texture* t, int x, int y, int r, int step)
{
    if (isEmpty(t)) return 0xFF000000u;
    // A step of 0 would never end the loops below.
    if (step < 1) step = 1;
    int s1 = 0, s2 = 0, s3 = 0, count = 0;
    for (int yy = y - r; yy < y + r; yy += step) {
        if (yy < 0 || yy >= t->height) continue;
        for (int xx = x - r; xx < x + r; xx += step) {
            if (xx < 0 || xx >= t->width) continue;
            const uint8_t* p = t->data + (size_t(yy) * size_t(t->width) + size_t(xx)) * 4;
            s1 += p[1];
            s2 += p[2];
            s3 += p[3];
            ++count;
        }
    }
    // Nothing was sampled, as when r is 0: opaque black, and no division by zero.
    if (count == 0) return 0xFF000000u;
    return 0xFF000000u + uint32_t(s3 / count) * 65536u + uint32_t(s2 / count) * 256u + uint32_t(s1 / count);
}

void tex_blur(Texture* t, int r, int step)
{
    if (isEmpty(t)) return;
    size_t bytes = size_t(t->width) * size_t(t->height) * 4;
    // The result needs its own buffer because later pixels still read the unblurred neighbours. If
    // there is no room, the texture stays as it was.
    uint8_t* out = allocatePixelBuffer(bytes);
    if (!out) return;
    for (int y = 0; y < t->height; ++y) {
        for (int x = 0; x < t->width; ++x) {
            uint32_t m = tex_blur_pixel(t, x, y, r, step);
            uint8_t* d = out + (size_t(y) * size_t(t->width) + size_t(x)) * 4;
            d[0] = 255;
            d[1] = uint8_t(m);
            d[2] = uint8_t(m >> 8);
            d[3] = uint8_t(m >> 16);
        }
    }
    // Pointers taken from t->data before the blur are invalid from here on.
    releasePixelBuffer(t->data);
    t->data = out;
}

uint32_t tex_get_pixel_nearest(const Texture* t, float u, float v)
{
    return nearest(t, u, v, 1);
}

uint32_t tex_get_pixel_nearest_rgba(const Texture* t, float u, float v)
{
    return nearest(t, u, v, 0);
}

uint32_t tex_get_pixel_bilinear(const Texture* t, float u, float v)
{
    return bilinear(t, clampUnit(u), clampUnit(v), 1);
}

// Gives the two texel indices that tex_get_pixel_bilinear reads along one axis of n texels. Its
// clamping and scaling must stay the same as there.
std::pair<int, int> tex_bilinear_taps(float u, int n)
{
    const Axis a = bilinearAxis(clampUnit(u) * float(n), n);
    return {a.i0, a.i1};
}

uint32_t tex_get_pixel_bilinear_argb(const Texture* t, float u, float v)
{
    // Wraps the coordinates where tex_get_pixel_bilinear clamps them, so the texture repeats
    // beyond its edges.
    return bilinear(t, wrapUnit(u), wrapUnit(v), 1);
}

uint32_t tex_get_pixel_bilinear_rgba(const Texture* t, float u, float v)
{
    return bilinear(t, wrapUnit(u), wrapUnit(v), 0);
}

std::shared_ptr<const Texture> tex_kept_from_file(const QString& name)
{
    // The shared pointer's deleter calls tex_free, so holders must not free the texture
    // themselves. The last function gives its size in bytes.
    return BundleCache::get<Texture>(
        QStringLiteral("texture %1").arg(name),
        {{name, QString()}, {name, QStringLiteral("jpg")}, {name, QStringLiteral("png")}},
        [&] { return std::shared_ptr<const Texture>(tex_create_from_file(name), [](const Texture* t) { tex_free(const_cast<Texture*>(t)); }); },
        [](const Texture& t) { return size_t(t.width) * size_t(t.height) * 4; });
}

Texture* tex_create_from_file(const QString& name)
{
    ImageEditable picture(imageNamed(name));
    const int w = int(picture.width()), h = int(picture.height());
    Texture* t = tex_create_empty(w, h, 4);
    // Skipped when the picture is empty or there was no memory; the caller then gets a texture
    // with null data. The copy takes the picture's rows as packed, w × 4 bytes each.
    if (t->data) std::memcpy(t->data, picture.data(), size_t(t->width) * size_t(t->height) * 4);
    return t;
}
