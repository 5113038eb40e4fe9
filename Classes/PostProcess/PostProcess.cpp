#include "PostProcess/PostProcess.h"
#include "PostProcess/IdleMemory.h"
#include "Additional/NotificationNames.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/ScreenInfo.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Bundle.h"
#include "Foundation/Parallel.h"
#include "Graphics/ImageFile.h"
#include "Graphics/PixelBuffer.h"
#include "PostProcess/Additional/BundleCache.h"
#include <malloc.h>
#include <array>
#include <QFile>
#include <QVariant>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The working bitmap has no lock of its own: one render runs at a time, and whoever cleans,
// swaps or starts a run cancels the running one and waits for its effect's lock first.

namespace {

int stepFor(double quotient)
{
    int step = int(std::floor(float(quotient)));
    return step < 1 ? 1 : step;
}

int ceilDiv(int a, int step)
{
    return int(std::ceil(double(a) / double(step)));
}

// Sampling by the short side alone leaves a picture of a shape no photo has (4 × 7 million) at
// step 1, so its every preview and thumbnail would be as large as the picture itself. The step
// grows until the sampled buffer holds no more than this many times the bound's area, which
// every photo shape up to 4:1 stays under.
constexpr int64_t kSampledAreaFactor = 16;

int stepWithinArea(int w, int h, int step, double boundArea)
{
    const double cap = boundArea * double(kSampledAreaFactor);
    const auto area = [w, h](int s) { return double(ceilDiv(w, s)) * double(ceilDiv(h, s)); };
    if (area(step) <= cap) return step;
    step = std::max(step, int(std::sqrt(double(w) * double(h) / cap)));
    while (area(step) > cap) ++step;
    return step;
}

// Full-size memory. gp_data points into s_store; a result image of type 0 shares s_store instead
// of copying it, so the buffer is written again only when no image holds it any more. A full-size
// buffer nobody holds is kept in s_spare for the next build or output of the same size: fresh
// memory costs a page fault per page on first touch.
std::shared_ptr<uint8_t> s_store;
std::shared_ptr<uint8_t> s_spare;
size_t s_spareBytes = 0;
// The output buffer of the full-size run in flight, until updateContextForData adopts it.
std::shared_ptr<uint8_t> s_pendingOutput;
// The preview and thumbnail buffers behind gp_preview_buf and gp_small_preview_buf.
std::shared_ptr<uint8_t> s_previewStore, s_smallStore;
// The state above and the class-level fields change under this lock: a run holds shares of the
// bitmap it reads and the buffer it writes, so cleaning while a run is still in flight (a
// thumbnail the queue restarted) frees nothing under it, and the run's end installs its output
// only into the bitmap it read.
std::recursive_mutex s_bitmapLock;

std::shared_ptr<uint8_t> mallocShared(size_t bytes)
{
    auto* p = static_cast<uint8_t*>(std::malloc(bytes));
    if (!p) return nullptr;
    return std::shared_ptr<uint8_t>(p, [](uint8_t* q) { std::free(q); });
}

std::shared_ptr<uint8_t> takeFullSizeBuffer(size_t bytes)
{
    if (s_spare && s_spareBytes == bytes && s_spare.use_count() == 1) {
        s_spareBytes = 0;
        return std::move(s_spare);
    }
    s_spare.reset();
    s_spareBytes = 0;
    return makePixelBuffer(bytes);
}

void keepSpare(std::shared_ptr<uint8_t> buffer, size_t bytes)
{
    if (!buffer || buffer.use_count() != 1) return; // an image still holds it, or it is gone
    s_spare = std::move(buffer);
    s_spareBytes = bytes;
}

// The driver's clamp of one channel: 0 below 0 or for a value that is not a number, 255 above 1,
// else the value × 255 truncated.
inline uint8_t toByte(float v)
{
    if (!(v >= 0.0f)) return 0;
    if (v > 1.0f) return 255;
    return uint8_t(v * 255.0f);
}

// Writes `n` output pixels from the row's colours and the alpha of the source pixels `sx` apart:
// alpha kept, colour bytes as computed, all zero where alpha is 0.
void storeRow(uint8_t* d, const uint8_t* s, int sx, int n, const float* R, const float* G, const float* B)
{
    int i = 0;
#ifdef __SSE2__
    {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), k255 = _mm_set1_ps(255.0f);
        const __m128i lowByte = _mm_set1_epi32(0xff), izero = _mm_setzero_si128();
        // maxps answers its second operand when the first is not a number, so NaN becomes 0.
        auto bytes = [&](const float* c) {
            return _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(c), zero), one), k255));
        };
        const size_t stride = size_t(sx) * 4;
        auto source = [&](int at) -> __m128i {
            if (sx == 1) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(at) * 4));
            int32_t p[4];
            for (int k = 0; k < 4; ++k) std::memcpy(&p[k], s + size_t(at + k) * stride, 4);
            return _mm_setr_epi32(p[0], p[1], p[2], p[3]);
        };
        for (; i + 4 <= n; i += 4) {
            const __m128i a = _mm_and_si128(source(i), lowByte);
            __m128i rgb = _mm_or_si128(_mm_slli_epi32(bytes(R + i), 8),
                                       _mm_or_si128(_mm_slli_epi32(bytes(G + i), 16), _mm_slli_epi32(bytes(B + i), 24)));
            rgb = _mm_andnot_si128(_mm_cmpeq_epi32(a, izero), rgb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), _mm_or_si128(a, rgb));
        }
    }
#endif
    for (; i < n; ++i) {
        const uint8_t A = s[size_t(i) * sx * 4];
        uint8_t* o = d + size_t(i) * 4;
        o[0] = A;
        if (A) {
            o[1] = toByte(R[i]);
            o[2] = toByte(G[i]);
            o[3] = toByte(B[i]);
        } else {
            o[1] = o[2] = o[3] = 0;
        }
    }
}

std::array<int64_t, 256>& histogramTable()
{
    static std::array<int64_t, 256> table{};
    return table;
}

} // namespace

// ---------------------------------------------------------------- working bitmap

QSizeF PostProcess::getPreviewSize()
{
    switch (g_preview_quality.load()) {
    case 0: return {640, 480};
    case 2: return {1024, 768};
    default: return {800, 600};
    }
}

PostProcess::BufferGeometry PostProcess::bufferGeometry(int w, int h)
{
    BufferGeometry g;
    const QSizeF bound = getPreviewSize();
    const int r = h / w;
    g.previewStep = (bound.height() / bound.width() > r) ? stepFor(double(h) / bound.height())
                                                         : stepFor(double(w) / bound.width());
    g.previewStep = stepWithinArea(w, h, g.previewStep, bound.width() * bound.height());
    g.previewWidth = ceilDiv(w, g.previewStep);
    g.previewHeight = ceilDiv(h, g.previewStep);
    g.thumbnailStep = r > 0 ? stepFor(double(w) / 450.0) : stepFor(double(h) / 400.0);
    g.thumbnailStep = stepWithinArea(w, h, g.thumbnailStep, 450.0 * 400.0);
    g.thumbnailWidth = ceilDiv(w, g.thumbnailStep);
    g.thumbnailHeight = ceilDiv(h, g.thumbnailStep);
    return g;
}

bool PostProcess::global_pre_init(const ImagePtr& image)
{
    std::lock_guard lock(s_bitmapLock);
    if (g_global_pre_inited) return true;
    if (!image) return false;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    if (w <= 0 || h <= 0) {
        std::fputs("Context not created!\n", stderr);
        return false;
    }
    // The picture drawn at its own size over a cleared bitmap is the picture itself, so the
    // working bitmap shares the picture's own bytes: no run writes the working bitmap in place
    // (a full-size run writes a new buffer, writers in place go through writableWorkingBitmap,
    // which copies while the picture still holds them).
    std::shared_ptr<uint8_t> store = std::const_pointer_cast<uint8_t>(image->sharedPixels());

    const BufferGeometry geo = bufferGeometry(w, h);
    const int step = geo.previewStep, pw = geo.previewWidth, ph = geo.previewHeight;
    const int tstep = geo.thumbnailStep, tw = geo.thumbnailWidth, th = geo.thumbnailHeight;

    std::shared_ptr<uint8_t> preview = mallocShared(size_t(pw + 1) * size_t(ph + 1) * 4);
    std::shared_ptr<uint8_t> small = mallocShared(size_t(tw + 1) * size_t(th + 1) * 4);
    if (!preview || !small) {
        std::fputs("Memory not allocated!\n", stderr);
        return false;
    }

    s_store = std::move(store);
    gp_data = s_store.get();
    g_width = w;
    g_height = h;
    g_bpp = 32;
    g_bpp_dv = 4;
    g_bypr = w * 4;
    g_bpc = 8;
    g_preview_step_x = g_preview_step_y = step;
    g_preview_w = pw;
    g_preview_h = ph;
    s_previewStore = std::move(preview);
    gp_preview_buf = s_previewStore.get();
    g_small_preview_step_x = g_small_preview_step_y = tstep;
    g_small_preview_w = tw;
    g_small_preview_h = th;
    s_smallStore = std::move(small);
    gp_small_preview_buf = s_smallStore.get();
    g_cgctx = std::make_unique<BitmapContext>(gp_data, w, h);
    g_global_pre_inited = true;
    return true;
}

void PostProcess::global_clean()
{
    std::lock_guard lock(s_bitmapLock);
    if (!g_global_pre_inited) return;
    g_cgctx.reset();
    keepSpare(std::move(s_store), size_t(g_width) * size_t(g_height) * 4);
    s_store.reset();
    s_previewStore.reset();
    s_smallStore.reset();
    gp_data = gp_preview_buf = gp_small_preview_buf = nullptr;
    g_width = g_height = 0;
    g_global_pre_inited = false;
    // The picture or its preview size changes here: what the runs of the last one freed on the
    // heap (textures, scratch pictures of a few megabytes) goes back to the system instead of
    // staying with the process for good.
    malloc_trim(0);
}

void release_idle_memory()
{
    {
        std::lock_guard lock(s_bitmapLock);
        s_spare.reset();
        s_spareBytes = 0;
    }
    releaseSparePixelBuffers();
    // A bundle picture at preview size is a few megabytes, one decoded at its own size or
    // resampled to a full-size render tens; of the small ones, the most recently used 32 MB stay.
    BundleCache::shrink(size_t(8) << 20, size_t(32) << 20);
    malloc_trim(0);
}

bool PostProcess::updateContextForData(uint8_t* buffer)
{
    std::lock_guard lock(s_bitmapLock);
    if (!buffer) return false;
    int w = g_width, h = g_height;
    std::shared_ptr<uint8_t> slot;
    if (buffer == gp_preview_buf) {
        w = g_preview_w;
        h = g_preview_h;
        gp_preview_buf = nullptr;
        slot = std::move(s_previewStore);
    } else if (buffer == gp_small_preview_buf) {
        w = g_small_preview_w;
        h = g_small_preview_h;
        gp_small_preview_buf = nullptr;
        slot = std::move(s_smallStore);
    }
    if (w <= 0 || h <= 0) return false;
    const uint32_t info = g_cgctx ? g_cgctx->bitmapInfo() : BitmapContext::kPremultipliedFirst;
    auto ctx = std::make_unique<BitmapContext>(buffer, w, h, info);
    if (buffer != gp_data) {
        std::shared_ptr<uint8_t> adopted;
        if (s_pendingOutput && s_pendingOutput.get() == buffer)
            adopted = std::move(s_pendingOutput);
        else if (slot)
            adopted = std::move(slot);
        else
            adopted = std::shared_ptr<uint8_t>(buffer, [](uint8_t* q) { releasePixelBuffer(q); });
        keepSpare(std::move(s_store), size_t(g_width) * size_t(g_height) * 4);
        s_store = std::move(adopted);
    }
    gp_data = buffer;
    g_cgctx = std::move(ctx);
    g_width = w;
    g_height = h;
    g_bpp = 32;
    g_bpp_dv = 4;
    g_bypr = w * 4;
    g_bpc = 8;
    return true;
}

uint8_t* PostProcess::writableWorkingBitmap()
{
    std::lock_guard lock(s_bitmapLock);
    if (!gp_data || !s_store || s_store.get() != gp_data || s_store.use_count() == 1) return gp_data;
    const size_t bytes = size_t(g_width) * size_t(g_height) * 4;
    std::shared_ptr<uint8_t> copy = takeFullSizeBuffer(bytes);
    if (!copy) return nullptr;
    copyPixels(copy.get(), gp_data, bytes);
    const uint32_t info = g_cgctx ? g_cgctx->bitmapInfo() : BitmapContext::kPremultipliedFirst;
    s_store = std::move(copy);
    gp_data = s_store.get();
    g_cgctx = std::make_unique<BitmapContext>(gp_data, g_width, g_height, info);
    return gp_data;
}

bool PostProcess::updateContextForPreviewData()
{
    return gp_preview_buf && updateContextForData(gp_preview_buf);
}

bool PostProcess::updateContextForSmallPreviewData()
{
    return gp_small_preview_buf && updateContextForData(gp_small_preview_buf);
}

ImagePtr PostProcess::resultImageFromCurrentDataType(int type)
{
    std::lock_guard lock(s_bitmapLock);
    const uint8_t* buf = gp_data;
    int w = g_width, h = g_height;
    if (type == 1 && gp_preview_buf) {
        buf = gp_preview_buf;
        w = g_preview_w;
        h = g_preview_h;
    } else if (type == 2 && gp_small_preview_buf) {
        buf = gp_small_preview_buf;
        w = g_small_preview_w;
        h = g_small_preview_h;
    }
    if (!buf || w <= 0 || h <= 0) return nullptr;
    QSizeF points(w, h);
    if (ScreenInfo::backingScaleFactor() > 1.0) points = QSizeF(w / 2, h / 2);
    // The working bitmap is shared, not copied: no run writes it in place (a full-size run writes
    // a new buffer), and writers in place go through writableWorkingBitmap. The preview buffers
    // are rewritten by every preview, so their images are copies.
    if (buf == gp_data && s_store && s_store.get() == gp_data)
        return Image::fromBuffer(std::shared_ptr<const uint8_t>(s_store), w, h, points);
    return Image::fromARGB(buf, w, h, w * 4, points);
}

void PostProcess::_postNotificationName(const Notification& n)
{
    NotificationCenter::defaultCenter().postNotification(n);
}

// ---------------------------------------------------------------- instance

namespace {
// The thumbnail that ships as a file with an entry (frames), once read. Main thread only.
struct ShippedPreview {
    PostProcess* owner = nullptr;
    ImagePtr image;
};
std::unordered_map<const PostProcess*, std::shared_ptr<ShippedPreview>>& shippedPreviews()
{
    static std::unordered_map<const PostProcess*, std::shared_ptr<ShippedPreview>> table;
    return table;
}
}

PostProcess::PostProcess(void* object, int index) : m_idx(index)
{
    (void)object;
}

PostProcess::~PostProcess()
{
    ci_dealloc();
    // A read still running answers no one.
    shippedPreviews().erase(this);
}

double PostProcess::clampMyPixel(double value, double min, double max)
{
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

void PostProcess::clapmPixel(float* rgb)
{
    for (int i = 0; i < 3; ++i) rgb[i] = float(clampMyPixel(rgb[i], 0.0, 1.0));
}

QPointF PostProcess::newEffectCenter() const
{
    return QPointF(int(_effectCenter.x() * g_width), int(_effectCenter.y() * g_height));
}

rgb_t PostProcess::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    const uint8_t* p = run.find(x, y);
    if (!p) return {};
    const float k = 2.0f / 255.0f;
    return {p[1] * k, p[2] * k, p[3] * k};
}

void PostProcess::prepare(const ImagePtr& image)
{
    std::lock_guard lock(m_pp_lock);
    m_img = image;
}

void PostProcess::freeMemory()
{
    std::lock_guard lock(m_pp_lock);
    m_img.reset();
}

ImagePtr PostProcess::create_nsimage_from_data(const uint8_t* data, int width, int height, uint32_t bitmapInfo,
                                               bool releaseDataBuffer)
{
    (void)bitmapInfo;
    QSizeF points(width, height);
    if (ScreenInfo::backingScaleFactor() > 1.0) points = QSizeF(width / 2, height / 2);
    ImagePtr img = Image::fromARGB(data, width, height, width * 4, points);
    // The image keeps its own copy, so a buffer handed over can go at once.
    if (releaseDataBuffer) std::free(const_cast<uint8_t*>(data));
    return img;
}

void PostProcess::call_progress_callback()
{
    if (m_silent_mode) return;
    const long percent = m_precent;
    // The run's tag travels with the percent: a cancelled run's progress may still be queued when
    // the next run starts, and must not be read as the new run's.
    const QVariantMap info{{kRunTagKey, QVariant::fromValue(qulonglong(m_run_tag.load()))}};
    if (MainQueue::isMainThread()) {
        Notification n;
        n.name = kProgressChangedNotification;
        n.sender = this;
        n.object = QVariant::fromValue(qlonglong(percent));
        n.userInfo = info;
        NotificationCenter::defaultCenter().postNotification(n);
    } else {
        const Notification n{kProgressChangedNotification, this, QVariant::fromValue(qlonglong(percent)), info};
        MainQueue::async([n] { _postNotificationName(n); });
    }
}

bool PostProcess::pre_init()
{
    global_pre_init(m_img);
    m_width = g_width;
    m_height = g_height;
    if (!m_preview_mode) {
        p_preview_buf = nullptr;
        preview_w = preview_h = 0;
        step_x = step_y = 1;
    } else if (m_small_preview) {
        p_preview_buf = gp_small_preview_buf;
        preview_w = g_small_preview_w;
        preview_h = g_small_preview_h;
        step_x = g_small_preview_step_x;
        step_y = g_small_preview_step_y;
    } else {
        p_preview_buf = gp_preview_buf;
        preview_w = g_preview_w;
        preview_h = g_preview_h;
        step_x = g_preview_step_x;
        step_y = g_preview_step_y;
    }
    return true;
}

void PostProcess::post_clean()
{
    m_img.reset();
}

// ---------------------------------------------------------------- runs

void PostProcess::captureSliders(RenderRun& run)
{
    if (PostProcessParameter* p = param_1()) run.slider1 = *p;
    if (PostProcessParameter* p = param_2()) run.slider2 = *p;
    run.sliderList.clear();
    for (PostProcessParameter* p : params()) run.sliderList.push_back(*p);
    run.center = _effectCenter;
}

std::shared_ptr<RenderRun> PostProcess::makeWorkingBitmapRun()
{
    auto run = std::make_shared<RenderRun>();
    run->onWorkingBitmap = true;
    run->silent = m_silent_mode;
    run->tag = m_run_tag;
    run->mode = !m_preview_mode ? RunMode::FullSize : (m_small_preview ? RunMode::Thumbnail : RunMode::Preview);
    captureSliders(*run);
    if (has_custom_process_function() || has_ci_process_function()) {
        // The own functions read the picture itself; without one, the working bitmap's.
        run->picture = m_img ? m_img : resultImageFromCurrentDataType(0);
        return run;
    }
    std::lock_guard lock(s_bitmapLock);
    global_pre_init(m_img);
    if (!gp_data) return run;
    // The run's share of the bitmap it reads (the working bitmap shares its store).
    run->picture = resultImageFromCurrentDataType(0);
    run->data = gp_data;
    run->width = g_width;
    run->height = g_height;
    run->bytesPerRow = g_bypr;
    if (run->mode == RunMode::Preview) {
        run->step = g_preview_step_x;
        run->ownOutput = s_previewStore;
        run->outBuffer = gp_preview_buf;
        run->outWidth = g_preview_w;
        run->outHeight = g_preview_h;
    } else if (run->mode == RunMode::Thumbnail) {
        run->step = g_small_preview_step_x;
        run->ownOutput = s_smallStore;
        run->outBuffer = gp_small_preview_buf;
        run->outWidth = g_small_preview_w;
        run->outHeight = g_small_preview_h;
    }
    return run;
}

RenderRun PostProcess::makeRun(const ImagePtr& picture, RunMode mode)
{
    RenderRun run;
    run.picture = picture;
    run.mode = mode;
    captureSliders(run);
    if (!picture || picture->pixelWidth() <= 0 || picture->pixelHeight() <= 0) return run;
    const int w = picture->pixelWidth(), h = picture->pixelHeight();
    static_cast<SourcePixels&>(run) = SourcePixels::of(picture->data(), w, h);
    if (mode != RunMode::FullSize) {
        const BufferGeometry geo = bufferGeometry(w, h);
        const bool thumbnail = mode == RunMode::Thumbnail;
        run.step = thumbnail ? geo.thumbnailStep : geo.previewStep;
        run.outWidth = thumbnail ? geo.thumbnailWidth : geo.previewWidth;
        run.outHeight = thumbnail ? geo.thumbnailHeight : geo.previewHeight;
        run.ownOutput = makePixelBuffer(size_t(run.outWidth + 1) * size_t(run.outHeight + 1) * 4);
        run.outBuffer = run.ownOutput.get();
    }
    return run;
}

void PostProcess::adoptRun(const RenderRun& run)
{
    m_width = run.width;
    m_height = run.height;
    step_x = step_y = run.isPreview() ? std::max(1, run.step) : 1;
    p_preview_buf = run.isPreview() ? run.outBuffer : nullptr;
    preview_w = run.isPreview() ? run.outWidth : 0;
    preview_h = run.isPreview() ? run.outHeight : 0;
    m_preview_mode = run.isPreview();
    m_small_preview = run.mode == RunMode::Thumbnail;
    m_silent_mode = run.silent;
    m_run_tag = run.tag;
}

RunResult PostProcess::render(const RenderRun& run)
{
    std::lock_guard lock(m_pp_lock);
    try {
        if (has_custom_process_function() || has_ci_process_function()) return renderOwnFunction(run);
        return renderPerPixel(run);
    } catch (const std::bad_alloc&) {
        // Memory an effect could not have (a picture of an extreme shape) fails the run, which the
        // service reports; it must not end the program.
        std::fprintf(stderr, "%s: not enough memory to render this picture\n", qPrintable(get_name()));
        process_ended();
        m_preview_mode = false;
        m_precent = 0;
        {
            std::lock_guard bitmap(s_bitmapLock);
            if (s_pendingOutput) keepSpare(std::move(s_pendingOutput), size_t(g_width) * size_t(g_height) * 4);
        }
        RunResult failed;
        failed.tag = run.tag;
        failed.failed = true;
        return failed;
    }
}

void PostProcess::process(const RenderRun& run)
{
    const RunResult result = render(run);
    {
        std::lock_guard lock(m_pp_lock);
        m_img.reset();
    }
    if (isCancelled()) {
        NotificationCenter::defaultCenter().postNotificationOnMainThread(Notification{kProcessCancelledNotification, nullptr, {}, {}});
        return;
    }
    Notification n;
    n.name = kEndProcessNotification;
    n.sender = this;
    n.object = QVariant::fromValue(result);
    NotificationCenter::defaultCenter().postNotificationOnMainThread(n);
}

void PostProcess::process(void* object)
{
    (void)object;
    std::shared_ptr<RenderRun> run;
    {
        std::lock_guard lock(m_pp_lock);
        run = makeWorkingBitmapRun();
    }
    process(*run);
}

RunResult PostProcess::renderOwnFunction(const RenderRun& run)
{
    RunResult result;
    result.tag = run.tag;
    result.ownFunction = true;
    m_silent_mode = run.silent;
    m_run_tag = run.tag;
    if (!m_img) m_img = run.picture;
    result.image = has_ci_process_function() ? ci_process_function() : custom_process_function();
    return result;
}

RunResult PostProcess::renderPerPixel(const RenderRun& run)
{
    RunResult result;
    result.tag = run.tag;
    const bool fullSize = !run.isPreview();
    // Nothing could be built, or the buffer went into the working bitmap (a preset chain, after
    // which only full-size runs may follow): say so rather than leave the service waiting.
    if (run.empty() || (!fullSize && !run.outBuffer)) {
        m_preview_mode = false;
        result.failed = true;
        return result;
    }
    adoptRun(run);

    m_precent = 0;
    m_prev_precent = -1;
    prepare_for_process(run);
    call_progress_callback();

    const int w = run.width, h = run.height;
    const float D = float(int64_t(passes()) * (int64_t(w) * w + h));
    uint8_t* out = nullptr;
    std::shared_ptr<uint8_t> ownOutput;
    if (fullSize) {
        const size_t bytes = size_t(w) * size_t(h) * 4;
        if (run.onWorkingBitmap) {
            std::lock_guard bitmap(s_bitmapLock);
            s_pendingOutput = takeFullSizeBuffer(bytes);
            ownOutput = s_pendingOutput;
            out = s_pendingOutput.get();
        } else {
            ownOutput = makePixelBuffer(bytes);
            out = ownOutput.get();
        }
        if (!out) {
            std::fputs("Memory not allocated!\n", stderr);
            process_ended();
            m_preview_mode = false;
            m_precent = 0;
            result.failed = true;
            return result;
        }
    } else {
        out = run.outBuffer;
    }

    if (!(fullSize ? render_full_size(run, out) : render_sampled(run, out))) {
        if (is_row_parallel() && g_rows_in_parallel)
            renderRows(run, out, fullSize);
        else
            renderColumns(run, out, fullSize, D);
    }

    process_ended();

    const bool cancelled = isCancelled();
    QSizeF points = fullSize ? QSizeF(w, h) : QSizeF(run.outWidth, run.outHeight);
    if (ScreenInfo::backingScaleFactor() > 1.0) points = QSizeF(int(points.width()) / 2, int(points.height()) / 2);
    std::unique_lock bitmap(s_bitmapLock);
    // A bitmap cleaned while the run was in flight is not the picture any more: the output is
    // the run's alone then.
    const bool adopt = run.onWorkingBitmap && gp_data == run.data;
    if (!cancelled && fullSize) {
        if (adopt) {
            if (updateContextForData(out)) {
                result.image = resultImageFromCurrentDataType(0);
                m_precent = 100;
                call_progress_callback();
            } else {
                result.failed = true;
            }
        } else {
            if (run.onWorkingBitmap) s_pendingOutput.reset();
            result.image = Image::fromBuffer(std::shared_ptr<const uint8_t>(ownOutput), w, h, points);
            m_precent = 100;
            call_progress_callback();
        }
    } else if (!cancelled) {
        // The preview buffers are rewritten by every preview: the result is a copy.
        result.image = Image::fromARGB(out, run.outWidth, run.outHeight, run.outWidth * 4, points);
    }
    m_preview_mode = false;
    m_precent = 0;
    if (fullSize && run.onWorkingBitmap && s_pendingOutput) {
        ownOutput.reset();
        keepSpare(std::move(s_pendingOutput), size_t(w) * size_t(h) * 4);
    }
    return result;
}

void PostProcess::renderColumns(const RenderRun& run, uint8_t* out, bool fullSize, float D)
{
    const int w = run.width, h = run.height;
    const int sx = std::max(1, step_x), sy = std::max(1, step_y);
    const int pw = preview_w;
    for (unsigned p = 0; p < passes() && !isCancelled(); ++p) {
        before_pass(int(p));
        for (int x = 0; x < w; x += sx) {
            for (int y = 0; y < h; y += sy) {
                const rgb_t c = process_pixel_x(run, x, y, int(p));
                const uint8_t r = toByte(c.r), g = toByte(c.g), b = toByte(c.b);
                if (fullSize && y % 100 == 0 && x % 10 == 0) {
                    const float num = 100.0f * float(p + 1) * float(int64_t(x) * w + y);
                    const long P = long(std::trunc(num / D));
                    if (P > m_prev_precent) {
                        m_precent = P;
                        m_prev_precent = P;
                        call_progress_callback();
                    }
                }
                const uint8_t A = run.at(x, y)[0];
                uint8_t* d = fullSize ? out + (size_t(x) + size_t(y) * w) * 4
                                      : out + (size_t(x / sx) + size_t(y / sy) * pw) * 4;
                d[0] = A;
                if (A) {
                    d[1] = r;
                    d[2] = g;
                    d[3] = b;
                } else {
                    d[1] = d[2] = d[3] = 0;
                }
                if (isCancelled()) break;
            }
            after_pass(int(p));
            if (isCancelled()) break;
        }
    }
}

void PostProcess::process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                                float* b)
{
    for (int i = 0; i < count; ++i) {
        const rgb_t c = process_pixel_x(run, x0 + i * step, y, pass);
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}

// Rows in bands over every core. Each output pixel is a function of its position and of what
// prepare_for_process and before_pass fixed, so the bytes are those of the column visit; the
// passes keep their order, with every row of a pass done before the next begins.
void PostProcess::renderRows(const RenderRun& run, uint8_t* out, bool fullSize)
{
    const int w = run.width, h = run.height;
    const int sx = std::max(1, step_x), sy = std::max(1, step_y);
    const int cols = (w + sx - 1) / sx, rows = (h + sy - 1) / sy;
    const int pw = preview_w;
    std::mutex progressLock;
    std::atomic<long> reported{m_prev_precent};
    for (unsigned p = 0; p < passes() && !isCancelled(); ++p) {
        before_pass(int(p));
        const float total = float(int64_t(passes()) * rows);
        std::atomic<int64_t> done{int64_t(p) * rows};
        Parallel::forRanges(rows, Parallel::grainFor(rows), [&](int64_t r0, int64_t r1) {
            std::vector<float> colours(size_t(cols) * 3);
            float* R = colours.data();
            float* G = R + cols;
            float* B = G + cols;
            for (int64_t row = r0; row < r1; ++row) {
                if (isCancelled()) return;
                const int y = int(row) * sy;
                process_row_y(run, y, int(p), 0, sx, cols, R, G, B);
                const uint8_t* s = run.at(0, y);
                uint8_t* d = fullSize ? out + size_t(y) * size_t(w) * 4 : out + size_t(row) * size_t(pw) * 4;
                storeRow(d, s, sx, cols, R, G, B);
                if (!fullSize) continue;
                // Progress from finished rows, posted only when the percent grows.
                const long P = long(std::trunc(100.0f * float(++done) / total));
                if (P > reported.load(std::memory_order_relaxed)) {
                    std::lock_guard l(progressLock);
                    if (P > m_prev_precent) {
                        m_precent = P;
                        m_prev_precent = P;
                        reported = P;
                        call_progress_callback();
                    }
                }
            }
        });
        // The column visit calls after_pass once per column; so does this one.
        for (int x = 0; x < w && !isCancelled(); x += sx) after_pass(int(p));
    }
}


// ---------------------------------------------------------------- histogram

void PostProcess::build_histogram_table(const ImagePtr& image)
{
    auto& table = histogramTable();
    table.fill(0);
    if (!image) return;
    auto ctx = CreateARGBBitmapContext(image->pixelWidth(), image->pixelHeight());
    if (!ctx) return;
    ctx->drawImage(*image, QRectF(0, 0, image->pixelWidth(), image->pixelHeight()));
    const uint8_t* p = ctx->data();
    const size_t n = size_t(ctx->width()) * ctx->height();
    for (size_t i = 0; i < n; ++i, p += 4) {
        int L = int(std::lround(0.3 * p[1] + 0.59 * p[2] + 0.11 * p[3]));
        table[size_t(std::clamp(L, 0, 255))] += 1;
    }
    std::free(ctx->data());
}

int PostProcess::get_histogramm_auto_low()
{
    auto& t = histogramTable();
    for (int i = 0; i < 256; ++i)
        if (t[size_t(i)] > 10) return i;
    return 0;
}

int PostProcess::get_histogramm_auto_high()
{
    auto& t = histogramTable();
    for (int i = 255; i >= 0; --i)
        if (t[size_t(i)] > 10) return i;
    return 0;
}

void PostProcess::adjust_image_histogramm(uint8_t* pixels, int width, int height, int low, int high)
{
    if (!pixels || width <= 0 || height <= 0) return;
    int table[256];
    const double step = high > low ? 256.0 / double(high - low) : 256.0;
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        if (i < low) {
            table[i] = 0;
        } else if (i >= high) {
            table[i] = 255;
        } else {
            table[i] = std::min(255, int(sum + 0.5));
            sum += step;
        }
    }
    const size_t n = size_t(width) * height;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = pixels + i * 4;
        const double L = 0.3 * p[1] + 0.59 * p[2] + 0.11 * p[3] + 0.5;
        const int li = std::clamp(int(L), 0, 255);
        if (L <= 0.5) continue;
        const double k = table[li] / L;
        for (int c = 1; c < 4; ++c) p[c] = uint8_t(std::clamp(p[c] * k, 0.0, 255.0));
    }
}

// ---------------------------------------------------------------- favourites, store, parameters

void PostProcess::on_add_to_fav()
{
    m_favorite = !m_favorite;
    UserDefaults::standard().setObject(m_favorite, get_name() + "_fav");
    UserDefaults::standard().synchronize();
    NotificationCenter::defaultCenter().postNotification(kPostProcessFavoriteStateDidChange, this);
}

bool PostProcess::isHidden()
{
    return SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager().isHiddenForPPName(get_name());
}

void PostProcess::setHidden(bool hidden)
{
    SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager().setHidden(hidden, get_name());
}

uint64_t PostProcess::weightInCategory()
{
    return SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager().weightInCategoryForPPName(get_name());
}

void PostProcess::setWeightInCategory(uint64_t w)
{
    SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager().setWeightInCategory(w, get_name());
}

uint64_t PostProcess::weight()
{
    return SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager().weightForPPName(get_name());
}

void PostProcess::setWeight(uint64_t w)
{
    SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager().setWeight(w, get_name());
}

void PostProcess::on_preview_entered()
{
    if (m_parametrs_is_loaded) return;
    m_parametrs_is_loaded = true;
    loadParametrs();
}

static QString paramKey(const QString& name, int n)
{
    QString k = name + QString("PostProcessParam_%1").arg(n);
    return k.replace(' ', '_');
}

void PostProcess::loadParametrs()
{
    PostProcessParameter* p1 = param_1();
    const QString name = get_name();
    if (!p1 || name.isEmpty()) return;
    auto& d = UserDefaults::standard();
    if (d.hasKey(paramKey(name, 1))) p1->setValue(float(d.doubleForKey(paramKey(name, 1))));
    PostProcessParameter* p2 = param_2();
    if (!p2) return;
    if (d.hasKey(paramKey(name, 2))) p2->setValue(float(d.doubleForKey(paramKey(name, 2))));
}

void PostProcess::resetParametrs()
{
    PostProcessParameter* p1 = param_1();
    if (!p1) return;
    auto& d = UserDefaults::standard();
    const QString name = get_name();
    d.removeObjectForKey(paramKey(name, 1));
    p1->setValue(p1->default_value());
    PostProcessParameter* p2 = param_2();
    if (!p2) return;
    d.removeObjectForKey(paramKey(name, 2));
    p2->setValue(p2->default_value());
}

void PostProcess::saveParametrs()
{
    auto& d = UserDefaults::standard();
    const QString name = get_name();
    if (PostProcessParameter* p1 = param_1()) d.setObject(double(float(p1->value())), paramKey(name, 1));
    if (PostProcessParameter* p2 = param_2()) d.setObject(double(float(p2->value())), paramKey(name, 2));
    d.synchronize();
}

std::vector<PostProcessParameter*> PostProcess::params()
{
    std::vector<PostProcessParameter*> out;
    for (auto& p : m_params) out.push_back(p.get());
    return out;
}

PostProcessParameter* PostProcess::makeParam(std::unique_ptr<PostProcessParameter>& slot, const QString& name,
                                             double min, double max, double def)
{
    if (!slot) slot = std::make_unique<PostProcessParameter>(name, min, max, def);
    return slot.get();
}

void PostProcess::setPreviewImage(const ImagePtr& image)
{
    if (image == _previewImage || has_custom_preview_file()) return;
    _previewImage = image;
    NotificationCenter::defaultCenter().postNotification(kPostProcessPreviewImageDidChangeNotification, this);
}

ImagePtr PostProcess::previewImage()
{
    if (!has_custom_preview_file()) return _previewImage;
    // The strip asks on every redraw and page turn: the file is read once, on a worker, and its
    // arrival announced like a rendered thumbnail's. Until then there is none.
    std::shared_ptr<ShippedPreview>& shipped = shippedPreviews()[this];
    if (!shipped) {
        shipped = std::make_shared<ShippedPreview>();
        shipped->owner = this;
        const QString name = custom_preview_file();
        const QString path = Bundle::pathForResource(name, "jpg");
        std::weak_ptr<ShippedPreview> state = shipped;
        WorkerThread::start([state, name, path] {
            ImagePtr img = path.isEmpty() ? nullptr : readImageFile(path);
            if (!img) std::fprintf(stderr, "no preview: %s.jpg\n", qPrintable(name));
            MainQueue::async([state, img] {
                const auto s = state.lock();
                if (!s || !s->owner || !img) return;
                s->image = img;
                NotificationCenter::defaultCenter().postNotification(kPostProcessPreviewImageDidChangeNotification, s->owner);
            });
        });
    }
    return shipped->image;
}

// ---------------------------------------------------------------- visibility and weights store

SortHidePostProcessSupportManager& SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager()
{
    static SortHidePostProcessSupportManager m;
    return m;
}

static const char* kVisibleKey = "SortHidePPSupportManagerVisibleDictionary";
static const char* kCatWeightKey = "SortHidePPSupportManagerCategoriesWeightDictionary";
static const char* kWeightKey = "SortHidePPSupportManagerWeightDictionary";

static QVariantMap& loadDict(std::unique_ptr<QVariantMap>& slot, const char* key)
{
    if (!slot) slot = std::make_unique<QVariantMap>(UserDefaults::standard().dictionaryForKey(key));
    return *slot;
}

QVariantMap& SortHidePostProcessSupportManager::visible() { return loadDict(_ppVisibleDictionary, kVisibleKey); }
QVariantMap& SortHidePostProcessSupportManager::categoriesWeight() { return loadDict(_ppCategoriesWeightDictionary, kCatWeightKey); }
QVariantMap& SortHidePostProcessSupportManager::weights() { return loadDict(_ppWeightDictionary, kWeightKey); }

bool SortHidePostProcessSupportManager::isHiddenForPPName(const QString& name)
{
    std::lock_guard l(m_mutex);
    return visible().value(name, false).toBool();
}

void SortHidePostProcessSupportManager::setHidden(bool hidden, const QString& name)
{
    std::lock_guard l(m_mutex);
    visible().insert(name, hidden);
    save();
}

uint64_t SortHidePostProcessSupportManager::weightInCategoryForPPName(const QString& name)
{
    std::lock_guard l(m_mutex);
    return categoriesWeight().value(name, 0).toULongLong();
}

void SortHidePostProcessSupportManager::setWeightInCategory(uint64_t w, const QString& name)
{
    std::lock_guard l(m_mutex);
    categoriesWeight().insert(name, QVariant::fromValue(qulonglong(w)));
    save();
}

uint64_t SortHidePostProcessSupportManager::weightForPPName(const QString& name)
{
    std::lock_guard l(m_mutex);
    return weights().value(name, 0).toULongLong();
}

void SortHidePostProcessSupportManager::setWeight(uint64_t w, const QString& name)
{
    std::lock_guard l(m_mutex);
    weights().insert(name, QVariant::fromValue(qulonglong(w)));
    save();
}

void SortHidePostProcessSupportManager::save()
{
    std::lock_guard l(m_mutex);
    auto& d = UserDefaults::standard();
    if (_ppVisibleDictionary) d.setObject(*_ppVisibleDictionary, kVisibleKey);
    if (_ppCategoriesWeightDictionary) d.setObject(*_ppCategoriesWeightDictionary, kCatWeightKey);
    if (_ppWeightDictionary) d.setObject(*_ppWeightDictionary, kWeightKey);
    d.synchronize();
}

void SortHidePostProcessSupportManager::resetToDefaults()
{
    std::lock_guard l(m_mutex);
    _ppVisibleDictionary.reset();
    _ppCategoriesWeightDictionary.reset();
    _ppWeightDictionary.reset();
    auto& d = UserDefaults::standard();
    d.removeObjectForKey(kVisibleKey);
    d.removeObjectForKey(kCatWeightKey);
    d.removeObjectForKey(kWeightKey);
    d.synchronize();
}
