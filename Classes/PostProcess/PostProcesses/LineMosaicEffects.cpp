/*
 * Renders the linocut, mosaic, pencil and mirror effects. An effect with settings reads its
 * sliders in prepare_for_process, which must run before any pixel is asked for; the pixel
 * functions then work from that state and the source picture. Linocut also owns two blurred
 * textures from preparation until process_ended. Linocut and Mosaic 1 have row functions that
 * repeat the pixel function's arithmetic with shared work lifted out, so a change to one must be
 * made in the other.
 */
#include "PostProcess/PostProcesses/LineMosaicEffects.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "Graphics/PixelBuffer.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using formula::sourcePixel;

// Blurs a texture in place by swapping its buffer. The old buffer is released here, so t must own
// its data and no other pointer to it may be used afterwards.
void tex_blur_fast(Texture* t, int r)
{
    if (!t || !t->data || t->width <= 0 || t->height <= 0) return;
    uint8_t* out = allocatePixelBuffer(size_t(t->width) * 4 * size_t(t->height));
    if (!out) return; // the texture stays unblurred rather than lost
    fast_blur_argb(t->data, out, t->width, t->height, t->width * 4, t->width * 4, r, r);
    releasePixelBuffer(t->data);
    t->data = out;
}

// Sobel edge strength, 0 to 1, between mosaic blocks. The eight neighbours lie one pixel away, not
// one block, and each is then moved to its block's corner. With b = 10, column 20 reads blocks 10,
// 20 and 20 and sees an edge; column 25 reads block 20 three times and sees none.
float do_mosaic_edge_detection(const RenderRun& run, int x, int y, int b)
{
    static const float kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    if (b < 1) b = 1;
    const float fx = float(x) / float(b) * float(b), fy = float(y) / float(b) * float(b);
    const int W = run.width, H = run.height;
    const uint8_t* px[8];
    for (int i = 0; i < 8; ++i) {
        int nx = int(kNeighbours[i][0] + fx), ny = int(kNeighbours[i][1] + fy);
        // The remainder keeps the sign of nx: with b = 10, -1 becomes 0 and stays inside, while
        // with b = 1 it stays -1 and the edge is 0. On the right, column 25 of a 25-pixel picture
        // falls back to 20.
        nx -= nx % b;
        ny -= ny % b;
        if (nx < 0 || ny < 0 || nx >= W || ny >= H) return 0;
        px[i] = formula::pixelBytes(run, nx, ny);
    }
    float g[8];
    for (int i = 0; i < 8; ++i) g[i] = formula::greyOfBytes(px[i]);
    // Neighbours are numbered row by row without the centre, so 3 and 4 are left and right, 1 and
    // 6 above and below. Across a straight vertical border a grey difference d gives 4d, so 0.25
    // already reaches the limit of 1.
    const float gx = (2 * g[4] + g[2] + g[7]) - (2 * g[3] + g[0] + g[5]);
    const float gy = (2 * g[6] + g[5] + g[7]) - (2 * g[1] + g[0] + g[2]);
    return std::clamp(std::sqrt(gx * gx + gy * gy), 0.0f, 1.0f);
}

// ---- Linocut

PP_Linocut::~PP_Linocut()
{
    process_ended();
}

namespace {

// The columns (or rows) of an n-pixel texture that the pixel function's bilinear reads at
// (p − 1) / size, for every sampled p.
std::vector<int> linocutTaps(int size, int step, int n)
{
    std::vector<int> taps;
    // A step of 0 would never end the loop, hence the lower bound of 1.
    for (int p = 0; p < size; p += std::max(1, step)) {
        const auto [a, b] = tex_bilinear_taps(float(p - 1) / float(size), n);
        taps.push_back(a);
        taps.push_back(b);
    }
    std::sort(taps.begin(), taps.end());
    taps.erase(std::unique(taps.begin(), taps.end()), taps.end());
    return taps;
}

} // namespace

// tex_blur_fast of a copy of `picture`, which stays as it is. A preview blurs only the pixels
// its sampled positions read.
Texture* PP_Linocut::blurred(const Texture* picture, int r) const
{
    const int w = picture->width, h = picture->height;
    // The caller owns the returned texture, even when it comes back unfilled because either buffer
    // is null.
    Texture* t = tex_create_empty(w, h, 4);
    if (!t->data || !picture->data) return t;
    BlurReads reads;
    // Rows come first, then columns. Both lists must follow the positions the render samples, or a
    // preview would read pixels that were never blurred.
    if (m_preview_mode) reads = {linocutTaps(m_height, step_y, h), linocutTaps(m_width, step_x, w)};
    fast_blur_argb(picture->data, t->data, w, h, w * 4, w * 4, r, r, reads);
    return t;
}

void PP_Linocut::prepare_for_process(const RenderRun& run)
{
    // Frees the textures of an earlier preparation, whose pointers are overwritten below.
    process_ended();
    // Both blurs read one copy of the picture.
    Texture* picture = (m_type == 1 ? tex_create_inv : tex_create)(m_width, m_height, run.data, 4, 1, 1);
    mp_tex1 = blurred(picture, int(run.param_1()->value()));
    mp_tex2 = blurred(picture, int(run.param_2()->value()));
    tex_free(picture);
    m_columns.clear();
    if (!texrows::isEmpty(mp_tex1)) {
        // The horizontal sample places depend only on x, so they are worked out once for all rows.
        // If the first blur is empty the list stays empty, and process_row_y sees the size
        // mismatch.
        const int n = mp_tex1->width;
        m_columns.resize(size_t(std::max(0, m_width)));
        for (int x = 0; x < m_width; ++x)
            m_columns[size_t(x)] = texrows::bilinearAxis(texrows::clampUnit(float(x - 1) / float(m_width)) * float(n), n);
    }
}

namespace {
// The grey of a packed sample, as the linocut compares its two blurs.
inline float linocutMean(uint32_t p)
{
    // Only the low three bytes count, and their order does not matter to a mean.
    const float sum = float(p & 255) / 255 + float(p >> 8 & 255) / 255 + float(p >> 16 & 255) / 255;
    return float(sum * (1.0 / 3.0));
}
}

rgb_t PP_Linocut::process_pixel_x(const RenderRun&, int x, int y, int pass)
{
    (void)pass;
    const float u = float(x - 1) / float(m_width), v = float(y - 1) / float(m_height);
    const float a = linocutMean(tex_get_pixel_bilinear(mp_tex1, u, v)), b = linocutMean(tex_get_pixel_bilinear(mp_tex2, u, v));
    // White where the first blur is darker than the second. Equal values, as in a flat area, give
    // black.
    return a - b < 0 ? rgb_t{1, 1, 1} : rgb_t{0, 0, 0};
}

void PP_Linocut::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                               float* b)
{
    const Texture *t1 = mp_tex1, *t2 = mp_tex2;
    // The fast path uses one set of rows and columns for both textures, so they must be the same
    // size and m_columns must cover the full width.
    if (texrows::isEmpty(t1) || texrows::isEmpty(t2) || t1->width != t2->width || t1->height != t2->height ||
        m_columns.size() != size_t(m_width)) {
        RowLoop::process_row_y(run, y, pass, x0, step, count, r, g, b);
        return;
    }
    const texrows::Axis ay = texrows::bilinearAxis(texrows::clampUnit(float(y - 1) / float(m_height)) * float(t1->height), t1->height);
    const size_t rowBytes = size_t(t1->width) * 4;
    const uint8_t *a0 = t1->data + size_t(ay.i0) * rowBytes, *a1 = t1->data + size_t(ay.i1) * rowBytes;
    const uint8_t *b0 = t2->data + size_t(ay.i0) * rowBytes, *b1 = t2->data + size_t(ay.i1) * rowBytes;
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i * step;
        float v;
        // m_columns has no place for such an x, so the pixel function answers.
        if (x < 0 || x >= m_width) {
            v = process_pixel_x(run, x, y, pass).r;
        } else {
            const texrows::Axis& ax = m_columns[size_t(x)];
            const size_t c0 = size_t(ax.i0) * 4, c1 = size_t(ax.i1) * 4;
            const float small = linocutMean(texrows::mixPacked(a0 + c0, a0 + c1, a1 + c0, a1 + c1, ax.w, ay.w, 1));
            const float large = linocutMean(texrows::mixPacked(b0 + c0, b0 + c1, b1 + c0, b1 + c1, ax.w, ay.w, 1));
            v = small - large < 0 ? 1.0f : 0.0f;
        }
        r[i] = g[i] = b[i] = v;
    }
}

void PP_Linocut::process_ended()
{
    tex_free(mp_tex1);
    tex_free(mp_tex2);
    // Cleared so that the next preparation or the destructor does not free the same textures
    // again.
    mp_tex1 = mp_tex2 = nullptr;
}

// ---- Mosaic 1 and Pixelate

void PP_Mosaic1::prepare_for_process(const RenderRun& run)
{
    m_pixel_size = int(run.param_1()->value());
}

// The slider counts blocks along the longer side: 4000 pixels at 182 give blocks of 21. A
// 200-pixel picture at 300 would give 0, which is raised to 1 because the callers take remainders
// by it.
int PP_Mosaic1::blockSize() const
{
    // The slider never goes below 10; a size below 1 (set from outside) counts as 1.
    const int b = std::max(m_width, m_height) / std::max(1, m_pixel_size);
    return b < 1 ? 1 : b;
}

rgb_t PP_Mosaic1::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const int b = blockSize();
    // The whole block takes the colour of its top left pixel: with b = 21, column 47 reads column
    // 42.
    const rgb_t c = sourcePixel(run, x - x % b, y - y % b);
    if (m_type != 0) return c;
    const float e = do_mosaic_edge_detection(run, x, y, b);
    // Subtracting the edge can take a channel below 0; nothing here clamps it.
    return {c.r - e, c.g - e, c.b - e};
}

__attribute__((flatten)) void PP_Mosaic1::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r,
                                                        float* g, float* b)
{
    if (m_type != 0) {
        rows::loop(*this, run, y, pass, x0, step, count, r, g, b);
        return;
    }
    // The edge value depends only on the blocks of the three neighbour columns (the row's are
    // the same all along): along a row it changes only near block borders, so it is worked out
    // again only when those blocks change.
    const int bs = blockSize();
    int seen[3] = {-1, -1, -1};
    bool have = false;
    float e = 0;
    const int by = y - y % bs;
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i * step;
        // Must stay the same expression as in do_mosaic_edge_detection, rounding included, or the
        // cached edge could belong to other blocks. With blocks of 10, columns 22 to 28 share one
        // value.
        const float fx = float(x) / float(bs) * float(bs);
        int cols[3];
        for (int d = 0; d < 3; ++d) {
            const int nx = int(float(d - 1) + fx);
            cols[d] = nx - nx % bs;
        }
        if (!have || cols[0] != seen[0] || cols[1] != seen[1] || cols[2] != seen[2]) {
            e = do_mosaic_edge_detection(run, x, y, bs);
            std::copy(cols, cols + 3, seen);
            have = true;
        }
        const rgb_t c = sourcePixel(run, x - x % bs, by);
        r[i] = c.r - e;
        g[i] = c.g - e;
        b[i] = c.b - e;
    }
}

// ---- Pencil Paint

void PP_PencilPaint::prepare_for_process(const RenderRun& run)
{
    m_inner_edge = run.param_1()->value();
    // Reversed, so the slider's maximum gives 0 and leaves the tinted colour unlightened.
    m_outer_edge = run.param_2()->max_value() - run.param_2()->value();
}

rgb_t PP_PencilPaint::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const float e = do_edge_detection(run, x, y, false, float(m_inner_edge), 0, 0);
    const rgb_t s = sourcePixel(run, x, y);
    const rgb_t c{float(s.r * 0.9098039215686274), float(s.g * 0.8470588235294118), float(s.b * 0.6980392156862745)};
    const float k = float(m_outer_edge);
    // k moves the colour towards white, then the edge darkens it: c = 0.4, k = 0.5 and e = 0.2
    // give 0.7, then 0.56.
    return {((1 - c.r) * k + c.r) * (1 - e), ((1 - c.g) * k + c.g) * (1 - e), ((1 - c.b) * k + c.b) * (1 - e)};
}

void PP_PencilPaint2::prepare_for_process(const RenderRun& run)
{
    m_inner_edge = run.param_1()->value() + 2;
}

rgb_t PP_PencilPaint2::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const float e = do_edge_detection(run, x, y, false, float(m_inner_edge), 0, 0);
    // The picture's colour is not used: no edge gives white paper, a full edge black.
    return {1 - e, 1 - e, 1 - e};
}

// ---- Mirrors

rgb_t PP_SimmetryVertical::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const int m = m_width / 2;
    // Folds the right half onto the left: at width 100, column 70 reads 30 and 99 reads 1. Column
    // m maps to itself, and the result stays inside for even and odd widths.
    if (x > m) x = 2 * m - x;
    return sourcePixel(run, x, y);
}

rgb_t PP_SimmetryHorizontal::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const int m = m_height / 2;
    // The same fold for rows, so the top half is repeated upside down below.
    if (y > m) y = 2 * m - y;
    return sourcePixel(run, x, y);
}

rgb_t PP_SimmetryQuad::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const int mx = m_width / 2, my = m_height / 2;
    // Row my maps to itself, so >= here gives the same picture as > would. Both folds together
    // fill the picture from its top left quarter: in 100 by 100, (70, 80) reads (30, 20).
    if (y >= my) y = 2 * my - y;
    if (x > mx) x = 2 * mx - x;
    return sourcePixel(run, x, y);
}
