/*
 * Moves each pixel's reading position by a sine or cosine wave and mixes the four pixels around
 * that position. prepare_for_process turns the parameters into an amplitude and a period divisor,
 * then tabulates the terms that depend on x alone. For a row, process_row_y takes one set of row
 * terms, lets displaced combine them with the column terms into a list of positions, and samples
 * these in vector blocks with a scalar remainder. process_pixel_x takes the same route for a
 * single pixel without the table. The table must therefore be rebuilt whenever the amplitude,
 * divisor, width or step changes.
 */
#include "PostProcess/PostProcesses/PP_FalseMirror.h"
#include "PostProcess/PostProcesses/FormulaSupport.h"
#include "PostProcess/Additional/Lanes.h"
#include <algorithm>
#include <cmath>

namespace {
// Variants 0 to 6 have a formula; 7 is only a name.
constexpr int kCount = 7;
bool known(int type) { return type >= 0 && type < kCount; }

// The two columns (or rows) a bilinear sample at f reads and its weight toward the second; at
// the far edge the pair steps back one, so the weight runs past 1.
void axis(float f, int n, int& i0, int& i1, float& t)
{
    // A single column or row has no neighbour; stepping the pair back below would give index -1.
    if (n < 2) {
        i0 = i1 = 0;
        t = 0;
        return;
    }
    int i = std::clamp(int(std::floor(f)), 0, n - 1);
    // With n = 10, f = 9 gives the pair 8 and 9 with weight 1, which is exactly the last pixel,
    // and f = 9.5 gives weight 1.5. The second index never reaches n.
    if (i + 1 >= n) i = n - 2;
    i0 = i;
    i1 = i + 1;
    t = f - float(i);
}

// get_pixel_bilinear at the row's positions as many pixels at a time as F has lanes, each channel
// a vector of pixels with the same operations per lane; answers how many pixels it did. The reads
// of a few blocks ahead are started while the current one is mixed.
template <class F, class P>
[[gnu::always_inline]] inline int bilinearRow(const RenderRun* in, const P* pos, int count, float* r, float* g, float* b)
{
    using namespace lanes;
    using I = decltype(F{} < F{});
    constexpr int N = lanesOf<F>, kAhead = 8;
    const RenderRun& run = *in;
    const int W = run.width, H = run.height;
    const size_t stride = size_t(W) * 4;
    int i = 0;
    // Only whole blocks are done; the caller must finish the last count % N pixels itself,
    // starting from the returned index.
    for (; i + N <= count; i += N) {
        F tx, ty;
        I tl, tr, bl, br;
        for (int k = 0; k < N; ++k) {
            if (i + k + kAhead < count) {
                const P& q = pos[i + k + kAhead];
                // The clamp keeps the prefetch address inside the picture even for a position past
                // its edge.
                const int qx = std::clamp(int(q.x), 0, W - 1), qy = std::clamp(int(q.y), 0, H - 1);
                const uint8_t* p = run.data + (size_t(qy) * size_t(W) + size_t(qx)) * 4;
                __builtin_prefetch(p);
                if (qy + 1 < H) __builtin_prefetch(p + stride);
            }
            int x0, x1, y0, y1;
            float a, c;
            axis(pos[i + k].x, W, x0, x1, a);
            axis(pos[i + k].y, H, y0, y1, c);
            tx[k] = a;
            ty[k] = c;
            // Each four-byte pixel is loaded as one integer, so byte 1 lies at shift 8, byte 2 at
            // 16 and byte 3 at 24. Byte 0 is not used.
            int32_t v[4];
            std::memcpy(&v[0], run.data + size_t(y0) * stride + size_t(x0) * 4, 4);
            std::memcpy(&v[1], run.data + size_t(y0) * stride + size_t(x1) * 4, 4);
            std::memcpy(&v[2], run.data + size_t(y1) * stride + size_t(x0) * 4, 4);
            std::memcpy(&v[3], run.data + size_t(y1) * stride + size_t(x1) * 4, 4);
            tl[k] = v[0], tr[k] = v[1], bl[k] = v[2], br[k] = v[3];
        }
        const F sx = 1 - tx, sy = 1 - ty;
        auto channel = [&](int shift) {
            // The lanes are signed, so the shift copies the top bit downwards; the mask removes
            // those copies.
            auto f = [&](I px) { return __builtin_convertvector((px >> shift) & 0xff, F); };
            return ((f(tl) * sx + f(tr) * tx) * sy + (f(bl) * sx + f(br) * tx) * ty) / 255.0f;
        };
        storeOf(r, g, b, i, channel(8), channel(16), channel(24));
    }
    return i;
}

// Hands the count back through a pointer, so the instances for both vector widths share one
// signature and can be passed to dispatchWide.
template <class F, class P>
[[gnu::always_inline]] inline void bilinearRowInto(const RenderRun* in, const P* pos, int count, float* r, float* g, float* b,
                                                   int* done)
{
    *done = bilinearRow<F>(in, pos, count, r, g, b);
}
} // namespace

void PP_FalseMirror::prepare_for_process(const RenderRun& run)
{
    const double W = run.width;
    const double distortion = run.param_1() ? run.param_1()->value() : 0.0;
    const double frequency = run.param_2() ? run.param_2()->value() : 1.0;
    // Variants 1 and 3 leave the divisor at 0, which is harmless because their terms never divide
    // by it.
    m_float_param1 = m_float_param2 = 0;
    switch (m_type) {
    case 0:
    case 2:
        // For width 1200, distortion 0.5 and frequency 2 the amplitude is 10 pixels and the
        // divisor 20, so one full wave spans 2π × 20, about 126 pixels.
        m_float_param1 = W * distortion / 60;
        m_float_param2 = W / (frequency * 30);
        break;
    // The division is between whole numbers: widths 60 to 119 all give a factor of 1, and below 60
    // the amplitude is 0.
    case 1: m_float_param1 = distortion * (run.width / 60); break;
    case 3: m_float_param1 = W * distortion / 20; break;
    case 4:
    case 5:
    case 6:
        m_float_param1 = W / 200 * distortion;
        m_float_param2 = W / (frequency * 100);
        break;
    default: break;
    }
    m_columnStep = std::max(1, step_x);
    // Rounds up so that a partial last step has an entry: width 10 with step 4 gives three, for x
    // = 0, 4 and 8. columnTerms reads the amplitude and divisor, so the table is filled after both
    // are set.
    m_columns.resize(size_t((run.width + m_columnStep - 1) / m_columnStep));
    for (size_t i = 0; i < m_columns.size(); ++i) m_columns[i] = columnTerms(run, int(i) * m_columnStep);
}

float PP_FalseMirror::mirror(float v, int n)
{
    float a = std::fabs(v);
    // With n = 100, 102 becomes 97 and 100 becomes 99, while 99.5 stays as it is; 250 becomes -51
    // and ends at 0.
    if (a >= n) a = 2.0f * n - a - 1;
    // Only an amplitude beyond the picture's size can still lie outside after one reflection.
    return a < 0 ? 0.0f : a;
}

rgb_t PP_FalseMirror::get_pixel_bilinear(const RenderRun& run, float fx, float fy)
{
    const int W = run.width, H = run.height;
    if (!run.data || W <= 0 || H <= 0) return {};
    int x0, x1, y0, y1;
    float tx, ty;
    axis(fx, W, x0, x1, tx);
    axis(fy, H, y0, y1, ty);
    const size_t stride = size_t(W) * 4;
    const uint8_t* tl = run.data + size_t(y0) * stride + size_t(x0) * 4;
    const uint8_t* tr = run.data + size_t(y0) * stride + size_t(x1) * 4;
    const uint8_t* bl = run.data + size_t(y1) * stride + size_t(x0) * 4;
    const uint8_t* br = run.data + size_t(y1) * stride + size_t(x1) * 4;
    using lanes::splat;
    const lanes::f4 sx = splat(1 - tx), tx4 = splat(tx), sy = splat(1 - ty), ty4 = splat(ty);
    const lanes::f4 c = ((lanes::bytes(tl) * sx + lanes::bytes(tr) * tx4) * sy + (lanes::bytes(bl) * sx + lanes::bytes(br) * tx4) * ty4) /
                        splat(255.0f);
    return {c[1], c[2], c[3]};
}

// Where the new x depends on x alone (variants 0, 3 and 5) the term is the finished, reflected
// position. Otherwise it is a raw shift or factor that displaced still has to combine with y.
PP_FalseMirror::Terms PP_FalseMirror::columnTerms(const RenderRun& run, int x) const
{
    const int W = run.width;
    const double A = m_float_param1, B = m_float_param2;
    switch (m_type) {
    case 0: {
        const double a = x / B;
        return {mirror(float(x + A * std::sin(a)), W), A * std::cos(a)};
    }
    // The angle runs from -5 to 5 across the picture whatever its width, so the number of waves is
    // fixed and the middle column moves by the full amplitude.
    case 3: return {mirror(float(x + A * std::cos((double(x) / W - 0.5) * 10)), W), 0};
    case 4: return {A * std::sin(x / B), 0};
    case 5: return {mirror(float(x + A * std::cos(x / B)), W), 0};
    case 6: return {2 * A * std::cos(x / B), 0};
    default: return {};
    }
}

PP_FalseMirror::Terms PP_FalseMirror::rowTerms(const RenderRun& run, int y) const
{
    const int W = run.width, H = run.height;
    const double A = m_float_param1, B = m_float_param2;
    switch (m_type) {
    case 1: {
        // Pictures narrower than 30 pixels would have no period at all.
        const int p = std::max(1, W / 30);
        return {mirror(float(y - A * std::sin(double(y) / p)), H), 0};
    }
    case 2: return {A * std::sin(y / B), 0};
    case 4: return {A * std::cos(y / B), 0};
    case 5: return {mirror(float(y - A * std::sin(y / B)), H), 0};
    // Only a factor: displaced multiplies it by the column's 2 * A * cos(x / B), so the shift
    // varies in both directions.
    case 6: return {std::cos(y / B), 0};
    default: return {};
    }
}

PP_FalseMirror::Position PP_FalseMirror::displaced(const RenderRun& run, int x, int y, const Terms& column, const Terms& row) const
{
    const int W = run.width, H = run.height;
    double sx = x, sy = y;
    switch (m_type) {
    case 0:
        sx = column.a;
        sy = mirror(float(y - column.b), H);
        break;
    case 1: sy = row.a; break;
    case 2: sx = mirror(float(x + row.a), W); break;
    case 3: sx = column.a; break;
    case 4:
        sx = mirror(float(x + row.a), W);
        sy = mirror(float(y - column.a), H);
        break;
    case 5:
        sx = column.a;
        sy = row.a;
        break;
    case 6:
        sx = x + column.a * row.a;
        // This variant is not reflected; a pixel whose target falls outside keeps its own column.
        // A target between W - 1 and W still passes, and axis extends the slope of the last two
        // columns for it.
        if (sx < 0 || sx > W) sx = x;
        break;
    default: break;
    }
    return {float(sx), float(sy)};
}

rgb_t PP_FalseMirror::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    if (!known(m_type)) return formula::sourcePixel(run, x, y);
    const Position p = displaced(run, x, y, columnTerms(run, x), rowTerms(run, y));
    return get_pixel_bilinear(run, p.x, p.y);
}

__attribute__((flatten)) void PP_FalseMirror::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b)
{
    if (!known(m_type) || !run.data || run.width <= 0 || run.height <= 0) {
        rows::loop(*this, run, y, pass, x0, step, count, r, g, b);
        return;
    }
    // The displaced reads wander over many rows of the picture and wait on memory: the positions
    // of the row are worked out first, so that the reads of a few pixels ahead can be started
    // while the current one is mixed.
    const Terms row = rowTerms(run, y);
    // The table fits only if this row visits the columns it was built for: with step 4, x0 = 8
    // starts at entry 2. Comparing the steps first also keeps a zero step away from the remainder,
    // since m_columnStep is at least 1.
    const bool tabled = step == m_columnStep && x0 % step == 0 && size_t(x0 / step + count) <= m_columns.size();
    const Terms* columns = tabled ? m_columns.data() + x0 / step : nullptr;
    // One buffer per thread, so rows worked on at the same time don't overwrite each other's
    // positions, and its storage is reused from row to row.
    thread_local std::vector<Position> positions;
    positions.resize(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i * step;
        positions[size_t(i)] = displaced(run, x, y, columns ? columns[i] : columnTerms(run, x), row);
    }
    const int W = run.width, H = run.height;
    constexpr int kAhead = 8;
    // Receives the number of pixels the vector code finished: of 21 pixels, eight lanes do 16 and
    // leave 5 to the loop below.
    int i = 0;
    lanes::dispatchWide<bilinearRowInto<lanes::f8, Position>, bilinearRowInto<lanes::f4, Position>>(
        &run, positions.data(), count, r, g, b, &i);
    rows::each(x0 + i * step, step, count - i, r + i, g + i, b + i, [&](int) {
        if (i + kAhead < count) {
            const Position& q = positions[size_t(i + kAhead)];
            const int qx = std::clamp(int(q.x), 0, W - 1), qy = std::clamp(int(q.y), 0, H - 1);
            const uint8_t* p = run.data + (size_t(qy) * size_t(W) + size_t(qx)) * 4;
            __builtin_prefetch(p);
            if (qy + 1 < H) __builtin_prefetch(p + size_t(W) * 4);
        }
        // The index advances with each call rather than coming from the argument, so this relies
        // on one call per pixel, in order.
        const Position& p = positions[size_t(i++)];
        return get_pixel_bilinear(run, p.x, p.y);
    });
}
