#pragma once
// The base class of every effect, with the process-wide working bitmap all effects read.
#include "Foundation/WorkerThread.h"
#include "Graphics/BitmapContext.h"
#include "Graphics/Image.h"
#include "PostProcess/Additional/rgb.h"
#include "PostProcess/PostProcessParameter.h"
#include "PostProcess/RenderRun.h"
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CIFilter;
struct Notification;

// Notification names and keys of a run.
inline const QString kResultImageKey = QStringLiteral("ResultImage");
// Added to "progressChanged": the tag the service gave the run. "EndProcess" carries the run's
// RunResult as its object instead, a failure included, so the service never waits forever.
inline const QString kRunTagKey = QStringLiteral("RunTag");

class PostProcess {
public:
    // ---- Working bitmap: class-level state shared by every effect (see the .cpp for the rules).
    static inline uint8_t* gp_data = nullptr;
    static inline int g_width = 0, g_height = 0;
    static inline int g_bpp = 0, g_bpp_dv = 0, g_bypr = 0, g_bpc = 0;
    static inline std::unique_ptr<BitmapContext> g_cgctx;
    static inline bool g_global_pre_inited = false;
    static inline uint8_t* gp_preview_buf = nullptr;
    static inline int g_preview_w = 0, g_preview_h = 0;
    static inline int g_preview_step_x = 0, g_preview_step_y = 0;
    static inline uint8_t* gp_small_preview_buf = nullptr;
    static inline int g_small_preview_w = 0, g_small_preview_h = 0;
    static inline int g_small_preview_step_x = 0, g_small_preview_step_y = 0;
    static inline std::atomic<int> g_preview_quality{0};

    static QSizeF getPreviewSize();
    // Steps and sizes of the preview and thumbnail buffers that a w × h picture gets at the
    // current preview quality.
    struct BufferGeometry {
        int previewStep, previewWidth, previewHeight;
        int thumbnailStep, thumbnailWidth, thumbnailHeight;
    };
    static BufferGeometry bufferGeometry(int w, int h);
    static bool global_pre_init(const ImagePtr& image);
    static void global_clean();
    static bool updateContextForData(uint8_t* buffer);
    static bool updateContextForPreviewData();
    static bool updateContextForSmallPreviewData();
    // 0 the working bitmap, 1 the preview buffer, 2 the thumbnail buffer.
    static ImagePtr resultImageFromCurrentDataType(int type);
    // The working bitmap for code that writes into it in place: a result image of type 0 shares
    // its memory, so it first gets a private copy when an image still holds it.
    static uint8_t* writableWorkingBitmap();
    // Off only where the two render paths are compared: every effect then takes the
    // column-by-column visit on one thread.
    static inline std::atomic<bool> g_rows_in_parallel{true};
    static void _postNotificationName(const Notification& n);

    // ---- Instance.
    PostProcess(void* object = nullptr, int index = 0);
    virtual ~PostProcess();
    PostProcess(const PostProcess&) = delete;
    PostProcess& operator=(const PostProcess&) = delete;

    static double clampMyPixel(double value, double min, double max);
    static void clapmPixel(float* rgb);
    virtual bool isCenterSupported() { return false; }
    QPointF newEffectCenter() const;
    std::recursive_mutex& lock() { return m_pp_lock; }
    int get_index() const { return m_idx; }
    virtual QString get_name() { return QStringLiteral("Noname"); }
    virtual QString get_display_name() { return get_name(); }
    // Answers the colour of (x, y) of `run`'s pixels, full-resolution coordinates in every mode.
    virtual rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass);
    void prepare(const ImagePtr& image);
    long get_complete_precent() const { return m_precent; }
    // Whole-run work before the passes: read the sliders from the run, make scratch data.
    virtual void prepare_for_process(const RenderRun& run) { (void)run; }
    virtual void before_pass(int pass) { (void)pass; }
    virtual void after_pass(int pass) { (void)pass; }
    virtual void process_ended() {}
    virtual bool isFrame() { return false; }
    void call_progress_callback();
    void set_preview_mode(bool on) { m_preview_mode = on; }
    void setIsSmallPreview(bool on) { m_small_preview = on; }
    ImagePtr create_nsimage_from_data(const uint8_t* data, int width, int height, uint32_t bitmapInfo,
                                      bool releaseDataBuffer);
    bool pre_init();
    void post_clean();
    virtual unsigned passes() { return 1; }
    // The render service's run, made on the main thread from the effect's flags and prepared
    // picture: it reads the working bitmap (built here if there is none) and writes the preview or
    // thumbnail buffer, and a full-size result becomes the working bitmap.
    std::shared_ptr<RenderRun> makeWorkingBitmapRun();
    // A run of its own over `picture`, touching no process-wide state: its preview output and its
    // full-size result are its own.
    RenderRun makeRun(const ImagePtr& picture, RunMode mode);
    // The sliders and centre as they stand now, copied into `run`.
    void captureSliders(RenderRun& run);
    // Renders `run` on the calling thread under the effect's lock and answers the result.
    RunResult render(const RenderRun& run);
    // Sets the run fields the effect keeps for itself (sizes, steps, output) from `run`; the
    // driver does it before prepare_for_process, and so does code that calls the hooks one by one.
    void adoptRun(const RenderRun& run);
    // The worker body: renders `run` and posts "EndProcess" with the RunResult, or
    // "ProcessCancelled".
    void process(const RenderRun& run);
    // The same with the render service's run made from the effect's current flags.
    void process(void* object = nullptr);
    void freeMemory();
    virtual bool isCanDifferResult() { return false; }
    virtual void set_type(int type) { m_type = type; }
    float getEdgesScale() const { return float(m_width) / 1600.0f; }
    QString get_preview_image_file_name() { return get_name().replace(' ', '_'); }
    virtual void setPreviewImage(const ImagePtr& image);
    ImagePtr previewImage();
    virtual bool this_filter_is_simply_color_modify() { return false; }
    // True when process_pixel_x depends only on (x, y, pass) and on values fixed by
    // prepare_for_process and before_pass: no random draws, no state carried from one pixel to the
    // next, no writes to shared scratch memory. Such an effect may be rendered row by row in bands
    // on every core; any other keeps the column-by-column visit on one worker, so that its random
    // sequences stay reproducible.
    virtual bool is_row_parallel() { return false; }
    // The colours of `count` pixels of row y at x = x0, x0 + step, ... into r, g, b: exactly what
    // process_pixel_x answers for each, which is what the base does. Row-parallel effects with a
    // hot formula override it with a plain loop the compiler can vectorise.
    virtual void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                               float* b);
    // A full-size run's whole output written by the effect itself, as the passes would have written
    // it (the working bitmap's alpha, colour 0 where that is 0), instead of the passes: true when it
    // did. For an effect whose result is one whole-picture routine, which then writes straight
    // into the output instead of into a scratch copy that the passes read back.
    virtual bool render_full_size(const RenderRun& run, uint8_t* out)
    {
        (void)run, (void)out;
        return false;
    }
    // The same for a preview or thumbnail run, written into its sampled output.
    virtual bool render_sampled(const RenderRun& run, uint8_t* out)
    {
        (void)run, (void)out;
        return false;
    }
    bool favorite() const { return m_favorite; }
    void on_add_to_fav();
    void set_fav(bool fav) { m_favorite = fav; }
    void set_silent_mode(bool on) { m_silent_mode = on; }
    virtual QString get_categorie() { return QStringLiteral("Uncategorized"); }
    virtual bool has_custom_process_function() { return false; }
    virtual ImagePtr custom_process_function() { return nullptr; }
    // The Core Image path: an effect whose class name has a kernel registered renders through
    // that kernel instead of its per-pixel function. ci_init runs once the effect is fully made
    // (whoever creates it calls it), so the class name is the final one.
    virtual void ci_init();
    std::shared_ptr<CIFilter> ci_get_filter();
    std::shared_ptr<CIFilter> ci_filter_with_name(const QString& name);
    virtual bool has_ci_process_function() { return m_ci_present; }
    void ci_filter_set_params();
    virtual ImagePtr ci_process_function();
    // The source picture the filter sees, capped to the preview bound in preview mode.
    ImagePtr CGImageCreateWithNSImage(const ImagePtr& image);
    virtual void ci_dealloc();
    // The effect's class name without namespaces ("PP_BW").
    QString className() const;
    virtual bool has_custom_preview_file() { return false; }
    virtual QString custom_preview_file() { return {}; }
    virtual bool preview_needs_frame() { return true; }
    virtual bool preview_view_needs_frame() { return true; }
    void tmp_process() {}

    static void build_histogram_table(const ImagePtr& image);
    static void adjust_image_histogramm(uint8_t* pixels, int width, int height, int low, int high);
    static int get_histogramm_auto_low();
    static int get_histogramm_auto_high();

    bool isHidden();
    void setHidden(bool hidden);
    uint64_t weightInCategory();
    void setWeightInCategory(uint64_t w);
    uint64_t weight();
    void setWeight(uint64_t w);

    virtual void on_preview_entered();
    virtual void on_preview_exit() {}
    void loadParametrs();
    void saveParametrs();
    void resetParametrs();
    virtual PostProcessParameter* param_1() { return m_param_1.get(); }
    virtual PostProcessParameter* param_2() { return m_param_2.get(); }
    QPointF effectCenter() const { return _effectCenter; }
    void setEffectCenter(QPointF c) { _effectCenter = c; }
    virtual std::vector<PostProcessParameter*> params();
    void setParams(std::vector<std::unique_ptr<PostProcessParameter>> list) { m_params = std::move(list); }

    // Set by the render service before it starts a run; "EndProcess" carries it back.
    void setRunTag(uint64_t tag) { m_run_tag = tag; }
    uint64_t runTag() const { return m_run_tag; }
    bool isPreviewMode() const { return m_preview_mode; }
    bool isSmallPreview() const { return m_small_preview; }
    bool isSilentMode() const { return m_silent_mode; }
    ImagePtr sourceImage() const { return m_img; }
    int type() const { return m_type; }

protected:
    // Whether the run's thread was cancelled; effects with long loops of their own test it.
    static bool isCancelled() { return WorkerThread::currentIsCancelled(); }
    // Helper for param_1/param_2 overrides: makes the parameter on first use.
    PostProcessParameter* makeParam(std::unique_ptr<PostProcessParameter>& slot, const QString& name, double min,
                                    double max, double def);

    int step_x = 1, step_y = 1;
    uint8_t* p_preview_buf = nullptr;
    int preview_w = 0, preview_h = 0;
    ImagePtr _previewImage;
    ImagePtr m_img;
    std::atomic<long> m_precent{0};
    long m_prev_precent = 0;
    int m_width = 0, m_height = 0;
    int m_idx = 0;
    int m_type = 0;
    bool m_favorite = false;
    bool m_silent_mode = false;
    bool m_preview_mode = false;
    bool m_small_preview = false;
    bool m_parametrs_is_loaded = false;
    QPointF _effectCenter{0.5, 0.5};
    std::unique_ptr<PostProcessParameter> m_param_1, m_param_2;
    std::vector<std::unique_ptr<PostProcessParameter>> m_params;
    std::recursive_mutex m_pp_lock;
    bool m_ci_present = false;
    std::shared_ptr<CIFilter> m_ci_filter;
    std::atomic<uint64_t> m_run_tag{0};

private:
    RunResult renderPerPixel(const RenderRun& run);
    RunResult renderOwnFunction(const RenderRun& run);
    void renderColumns(const RenderRun& run, uint8_t* out, bool fullSize, float D);
    void renderRows(const RenderRun& run, uint8_t* out, bool fullSize);
};

// Per effect name: whether the browser hides it and its two sort weights, kept in the defaults.
class SortHidePostProcessSupportManager {
public:
    static SortHidePostProcessSupportManager& sharedSortHidePostProcessSupportManager();

    bool isHiddenForPPName(const QString& name);
    void setHidden(bool hidden, const QString& name);
    uint64_t weightInCategoryForPPName(const QString& name);
    void setWeightInCategory(uint64_t w, const QString& name);
    uint64_t weightForPPName(const QString& name);
    void setWeight(uint64_t w, const QString& name);
    void save();
    void resetToDefaults();

private:
    QVariantMap& visible();
    QVariantMap& categoriesWeight();
    QVariantMap& weights();
    std::unique_ptr<QVariantMap> _ppVisibleDictionary, _ppCategoriesWeightDictionary, _ppWeightDictionary;
    std::recursive_mutex m_mutex;
};
