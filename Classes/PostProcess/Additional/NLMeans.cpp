#include "PostProcess/Additional/NLMeans.h"
#include "Foundation/WorkerThread.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_thread_count{0};

// Rows summed whole by one thread. Fixed, so the sums never depend on how many threads ran.
constexpr int kBandRows = 16;

struct Planes {
    const float* r;
    const float* g;
    const float* b;
};

// One band of picture rows [y0, y1), gathered offset by offset. Every pair (p, p + o) with o in
// the downward triangle of the search window counts for both of its pixels; the pixel's share of
// the pairs that start above it (p − o, p) is read from the distances of those rows, which the
// band computes too, so a band needs no other band's results.
class BandSummer {
public:
    BandSummer(const Planes& in, int patch, int search, nlm_weight_ramp ramp, int W)
        : m_in(in), m_patch(patch), m_search(search), m_ramp(ramp), m_W(W), m_margin(patch + search)
    {
        const int rows = kBandRows + search + 2 * patch;
        const size_t cols = size_t(W);
        m_e.resize(rows * cols);
        m_h.resize(rows * cols);
        m_w.resize(size_t(kBandRows + search) * cols);
    }

    // Answers false when `keepGoing` asked to stop (the band's sums are then incomplete).
    template <class KeepGoing>
    bool sum(rec_t* rec, int y0, int y1, KeepGoing&& keepGoing)
    {
        for (int dy = 0; dy <= m_search; ++dy) {
            for (int dx = -dy; dx <= dy; ++dx) {
                addOffset(rec, y0, y1, dx, dy);
                if (!keepGoing()) return false;
            }
        }
        return true;
    }

    static int offsetCount(int search) { return (search + 1) * (search + 1); }

private:
    void addOffset(rec_t* rec, int y0, int y1, int dx, int dy)
    {
        const int W = m_W, p = m_patch, B = m_margin;
        // Rows whose distances this band needs: its own (first share) and those dy above them
        // that lie in the picture (second share).
        const int ya = std::max(B, y0 - dy);
        const int xa = B, xb = W - B; // picture columns
        const int ex0 = xa - p, ex1 = xb + p;
        const int eRows = (y1 - ya) + 2 * p;

        // E: summed squared colour differences between each position and its partner at (dx, dy).
        for (int i = 0; i < eRows; ++i) {
            const int y = ya - p + i;
            const size_t a = size_t(y) * W, b = size_t(y + dy) * W + dx;
            const float* __restrict r0 = m_in.r + a;
            const float* __restrict g0 = m_in.g + a;
            const float* __restrict b0 = m_in.b + a;
            const float* __restrict r1 = m_in.r + b;
            const float* __restrict g1 = m_in.g + b;
            const float* __restrict b1 = m_in.b + b;
            float* __restrict e = m_e.data() + size_t(i) * W;
            for (int x = ex0; x < ex1; ++x) {
                const float dr = r0[x] - r1[x], dg = g0[x] - g1[x], db = b0[x] - b1[x];
                e[x] = dr * dr + dg * dg + db * db;
            }
        }
        // Horizontal patch sums.
        for (int i = 0; i < eRows; ++i) {
            const float* __restrict e = m_e.data() + size_t(i) * W;
            float* __restrict h = m_h.data() + size_t(i) * W;
            for (int x = xa; x < xb; ++x) {
                float s = 0.0f;
                for (int j = -p; j <= p; ++j) s += e[x + j];
                h[x] = s;
            }
        }
        // Vertical patch sums less the centre give the patch distance, then the weight.
        const int count = (2 * p + 1) * (2 * p + 1) - 1;
        const float scale = count > 0 ? 1.0f / float(3 * count) : 0.0f;
        const nlm_weight_ramp ramp = m_ramp;
        for (int i = 0; i < y1 - ya; ++i) {
            const float* __restrict ec = m_e.data() + size_t(i + p) * W;
            float* __restrict wrow = m_w.data() + size_t(i) * W;
            for (int x = xa; x < xb; ++x) {
                float s = 0.0f;
                for (int j = 0; j <= 2 * p; ++j) s += m_h[size_t(i + j) * W + x];
                wrow[x] = ramp((s - ec[x]) * scale);
            }
        }
        // Both shares, in a fixed order.
        for (int y = y0; y < y1; ++y) {
            rec_t* __restrict out = rec + size_t(y) * W;
            const float* __restrict w1 = m_w.data() + size_t(y - ya) * W;
            const size_t q1 = size_t(y + dy) * W + dx;
            for (int x = xa; x < xb; ++x) {
                const float w = w1[x];
                out[x].r += w * m_in.r[q1 + x];
                out[x].g += w * m_in.g[q1 + x];
                out[x].b += w * m_in.b[q1 + x];
                out[x].w += w;
            }
            const int ys = y - dy;
            if (ys < B) continue;
            const float* __restrict w2 = m_w.data() + size_t(ys - ya) * W;
            const size_t q2 = size_t(ys) * W - dx;
            const int x0 = std::max(xa, xa + dx), x1 = std::min(xb, xb + dx);
            for (int x = x0; x < x1; ++x) {
                const float w = w2[x - dx];
                out[x].r += w * m_in.r[q2 + x];
                out[x].g += w * m_in.g[q2 + x];
                out[x].b += w * m_in.b[q2 + x];
                out[x].w += w;
            }
        }
    }

    Planes m_in;
    int m_patch, m_search;
    nlm_weight_ramp m_ramp;
    int m_W, m_margin;
    std::vector<float> m_e, m_h, m_w;
};

} // namespace

void nlmeans_set_thread_count(int count) { g_thread_count = std::max(0, count); }

float l2_distance(float* plane, int x, int y, int x2, int y2, int patch, int bypr)
{
    const int count = (2 * patch + 1) * (2 * patch + 1) - 1;
    if (count <= 0) return 0.0f;
    float sum = 0.0f;
    for (int j = -patch; j <= patch; ++j) {
        for (int i = -patch; i <= patch; ++i) {
            if (i == 0 && j == 0) continue;
            const float d = plane[size_t(y + j) * bypr + x + i] - plane[size_t(y2 + j) * bypr + x2 + i];
            sum += d * d;
        }
    }
    return sum / float(count);
}

void compute_weights(rec_t* rec, int patch, int search, float k, float sigma_r, float sigma_g, float sigma_b,
                     float* in_r, float* in_g, float* in_b, float* out_r, float* out_g, float* out_b, int W, int H,
                     nlmeans_callback callback, void* context)
{
    (void)out_r;
    (void)out_g;
    (void)out_b;
    const float sigma2 = (sigma_r * sigma_r + sigma_g * sigma_g + sigma_b * sigma_b) / 3.0f;
    const nlm_weight_ramp ramp = nlm_weight_ramp::make(sigma2, patch, k, 3);

    const int margin = patch + search;
    const int top = margin, bottom = H - margin;
    if (bottom <= top || W - 2 * margin <= 0) return;
    const int bands = (bottom - top + kBandRows - 1) / kBandRows;
    const int units = bands * BandSummer::offsetCount(search);

    int threads = g_thread_count.load();
    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, bands);

    const Planes in{in_r, in_g, in_b};
    std::atomic<int> nextBand{0};
    std::atomic<int> unitsDone{0};
    std::atomic<bool> stop{false};
    std::mutex asking;
    // The band threads answer the caller's cancel flag, so that a callback asking it sees the
    // worker's cancel whichever thread asks.
    WorkerThread::State* const owner = WorkerThread::current();

    // Every thread asks the callback after each of its units, one at a time; a thread that finds
    // another one asking goes on. However the threads share out the bands, the first unit done is
    // followed by a question, and a stop ends every band where it stands, the sums done so far kept.
    auto askToGoOn = [&] {
        unitsDone.fetch_add(1);
        if (callback && asking.try_lock()) {
            std::lock_guard held(asking, std::adopt_lock);
            if (!stop.load(std::memory_order_relaxed)) {
                const float fraction = float(top + double(bottom - top) * unitsDone.load() / units) / float(H);
                if (callback(fraction, context) == 0) stop = true;
            }
        }
        return !stop.load(std::memory_order_relaxed);
    };
    auto work = [&] {
        BandSummer summer(in, patch, search, ramp, W);
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) return;
            const int band = nextBand.fetch_add(1);
            if (band >= bands) return;
            const int y0 = top + band * kBandRows, y1 = std::min(bottom, y0 + kBandRows);
            if (!summer.sum(rec, y0, y1, askToGoOn)) return;
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        pool.emplace_back([&] {
            WorkerThread::adoptCurrent(owner);
            work();
            WorkerThread::adoptCurrent(nullptr);
        });
    work();
    for (auto& t : pool) t.join();
    if (stop) std::printf("cancelled\n");
}

void nlmeans(int patch, int search, float k, float sigma_r, float sigma_g, float sigma_b, float* in_r, float* in_g,
             float* in_b, float* out_r, float* out_g, float* out_b, int W, int H, nlmeans_callback callback,
             void* context)
{
    const size_t n = size_t(W) * size_t(H);
    std::vector<rec_t> rec(n, rec_t{0, 0, 0, 0});
    compute_weights(rec.data(), patch, search, k, sigma_r, sigma_g, sigma_b, in_r, in_g, in_b, out_r, out_g, out_b, W,
                    H, callback, context);
    std::fill(out_r, out_r + n, 0.0f);
    std::fill(out_g, out_g + n, 0.0f);
    std::fill(out_b, out_b + n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        const rec_t& a = rec[i];
        if (a.w > 1e-10f) {
            out_r[i] = a.r / a.w;
            out_g[i] = a.g / a.w;
            out_b[i] = a.b / a.w;
        }
    }
}

void denoise(const uint8_t* src, int src_w, int src_h, int src_bypr, uint8_t* dst, int dst_w, int dst_h,
             int dst_bypr, float k, float strength, nlmeans_callback callback, void* context)
{
    std::printf("Noise reduction image: %ux%u\n", unsigned(dst_w), unsigned(dst_h));
    if (!src || !dst || src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return;
    constexpr int border = 8;
    const int W = dst_w + 2 * border, H = dst_h + 2 * border;
    const size_t n = size_t(W) * size_t(H);
    std::vector<float> in_r(n, 0.0f), in_g(n, 0.0f), in_b(n, 0.0f);
    std::vector<float> out_r(n), out_g(n), out_b(n);

    for (int i = 0; i < dst_h; ++i) {
        const uint8_t* row = src + size_t((int64_t(src_h) * i) / dst_h) * src_bypr;
        const size_t o = size_t(i + border) * W + border;
        for (int j = 0; j < dst_w; ++j) {
            const uint8_t* p = row + size_t((int64_t(j) * src_w) / dst_w) * 4;
            in_r[o + j] = p[1];
            in_g[o + j] = p[2];
            in_b[o + j] = p[3];
        }
    }

    const std::clock_t started = std::clock();
    const float sigma = 10.0f * strength;
    nlmeans(1, 7, k, sigma, sigma, sigma, in_r.data(), in_g.data(), in_b.data(), out_r.data(), out_g.data(),
            out_b.data(), W, H, callback, context);
    std::printf("time: %f\n", double(std::clock() - started) / 1000000.0);

    for (int i = 0; i < dst_h; ++i) {
        uint8_t* row = dst + size_t(i) * dst_bypr;
        const size_t o = size_t(i + border) * W + border;
        for (int j = 0; j < dst_w; ++j) {
            uint8_t* p = row + size_t(j) * 4;
            // Weighted means of bytes stay within 0..255; the clamp only guards the conversion.
            p[1] = uint8_t(std::clamp(out_r[o + j], 0.0f, 255.0f));
            p[2] = uint8_t(std::clamp(out_g[o + j], 0.0f, 255.0f));
            p[3] = uint8_t(std::clamp(out_b[o + j], 0.0f, 255.0f));
        }
    }
}
