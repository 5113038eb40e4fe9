/*
 * Applies a panel of twenty slider corrections to a picture in one fixed order, running a step
 * only when one of its sliders is off its default. prepare_for_process copies the slider values
 * into currentValues and builds from them what the pixels will need: white balance multipliers,
 * the levels table, a denoised copy and blurred masks. process_pixel_x then only reads these and
 * the gamma table shared by the filters. process_ended keeps the values as previousValues, against
 * which the next preparation checks what changed, so the three must run in this order.
 */
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "PostProcess/PostProcesses/RowLoopEntry.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/NLMeans.h"
#include "PostProcess/Additional/PixelKernels.h"
#include <algorithm>
#include <cmath>

namespace {

// Name, range and default of one slider.
struct ParamSpec {
    const char* name;
    double min, max, def;
};

// The position in this table is the parameter's index, used by currentValues,
// parameterIndexForActiveSlider and paramsNotDefault, so entries can't be moved on their own.
// Names are no key: "Amount" and "Radius" each occur twice.
constexpr ParamSpec kParams[PP_SuperFilter::kParamCount] = {
    {"R", 0, 2, 1},
    {"G", 0, 2, 1},
    {"B", 0, 2, 1},
    {"Contrast", 0.5, 1.5, 1},
    {"Saturation", 0, 2, 1},
    {"Hue", -0.5, 0.5, 0},
    {"Color Temperature", 4.0, 9.6, 6.8},
    {"Shadow Amount", 0, 1, 0},
    {"Shadow Tonal Width", 15, 255, 15},
    {"Highlight Amount", 0, 1, 0},
    {"Highlight Tonal Width", 15, 255, 200},
    {"Histogram Low Bound", 0, 255, 0},
    {"Histogram High Bound", 0, 255, 255},
    {"Brightness", 0, 1, 0.5},
    {"Amount", 1, 7, 1},
    {"Radius", 1, 5, 1},
    {"Amount", 0, 1.1, 0},
    {"Radius", 1, 5, 1},
    {"Exposure", 0, 1, 0.5},
    {"Histogram Gamma", 0.05, 0.95, 0.5},
};

constexpr float kByte = 0.003921569f; // 1/255 in single precision

// The last whole percent the denoising reported, kept from render to render.
int g_last_denoise_percent = 0;

// Plain function handed to denoise; context is the filter itself. Answers 1 while the run may go
// on and 0 once it is cancelled.
int denoiseProgress(float fraction, void* context)
{
    return static_cast<PP_SuperFilter*>(context)->progress_callback(fraction) ? 1 : 0;
}

// Luminance byte of every pixel of an A, R, G, B bitmap.
std::vector<uint8_t> luminancePlane(const uint8_t* data, int width, int height)
{
    std::vector<uint8_t> lum(size_t(width) * size_t(height));
    const size_t n = lum.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = data + i * 4;
        // The weights add up to 1, so the result fits a byte. Fractions are cut off: pure green
        // gives 0.587 * 255 = 149.7, stored as 149.
        lum[i] = uint8_t(std::trunc(0.299f * p[1] + 0.587f * p[2] + 0.114f * p[3]));
    }
    return lum;
}

float roundHalfAway(float v) { return std::round(v); }

} // namespace

// One row per 0.1 of the temperature slider, from 4.0 in row 0 to 9.6 in row 56. Each holds the R,
// G, B tint that prepare_for_process divides out. Row 28, where the default 6.8 lands, is all ones
// and so neutral.
const float PP_SuperFilter::blackBodyWhiteBalance[kBlackBodyRows][3] = {
    {1.0000f, 0.6636f, 0.3583f}, {1.0000f, 0.6789f, 0.3823f}, {1.0000f, 0.6938f, 0.4066f},
    {1.0000f, 0.7083f, 0.4310f}, {1.0000f, 0.7223f, 0.4556f}, {1.0000f, 0.7360f, 0.4803f},
    {1.0000f, 0.7494f, 0.5051f}, {1.0000f, 0.7623f, 0.5299f}, {1.0000f, 0.7750f, 0.5548f},
    {1.0000f, 0.7872f, 0.5797f}, {1.0000f, 0.7992f, 0.6045f}, {1.0000f, 0.8108f, 0.6293f},
    {1.0000f, 0.8221f, 0.6541f}, {1.0000f, 0.8330f, 0.6787f}, {1.0000f, 0.8437f, 0.7032f},
    {1.0000f, 0.8541f, 0.7277f}, {1.0000f, 0.8642f, 0.7519f}, {1.0000f, 0.8740f, 0.7760f},
    {1.0000f, 0.8836f, 0.8000f}, {1.0000f, 0.8929f, 0.8238f}, {1.0000f, 0.9019f, 0.8473f},
    {1.0000f, 0.9107f, 0.8707f}, {1.0000f, 0.9193f, 0.8939f}, {1.0000f, 0.9276f, 0.9168f},
    {1.0000f, 0.9357f, 0.9396f}, {1.0000f, 0.9436f, 0.9621f}, {1.0000f, 0.9513f, 0.9844f},
    {1.0000f, 1.0000f, 1.0000f}, {1.0000f, 1.0000f, 1.0000f}, {0.9937f, 0.9526f, 1.0000f},
    {0.9726f, 0.9395f, 1.0000f}, {0.9526f, 0.9270f, 1.0000f}, {0.9337f, 0.9150f, 1.0000f},
    {0.9157f, 0.9035f, 1.0000f}, {0.8986f, 0.8925f, 1.0000f}, {0.8823f, 0.8819f, 1.0000f},
    {0.8668f, 0.8718f, 1.0000f}, {0.8520f, 0.8621f, 1.0000f}, {0.8379f, 0.8527f, 1.0000f},
    {0.8244f, 0.8437f, 1.0000f}, {0.8115f, 0.8351f, 1.0000f}, {0.7992f, 0.8268f, 1.0000f},
    {0.7874f, 0.8187f, 1.0000f}, {0.7761f, 0.8110f, 1.0000f}, {0.7652f, 0.8035f, 1.0000f},
    {0.7548f, 0.7963f, 1.0000f}, {0.7449f, 0.7894f, 1.0000f}, {0.7353f, 0.7827f, 1.0000f},
    {0.7260f, 0.7762f, 1.0000f}, {0.7172f, 0.7699f, 1.0000f}, {0.7086f, 0.7638f, 1.0000f},
    {0.7004f, 0.7579f, 1.0000f}, {0.6925f, 0.7522f, 1.0000f}, {0.6848f, 0.7467f, 1.0000f},
    {0.6774f, 0.7414f, 1.0000f}, {0.6703f, 0.7362f, 1.0000f}, {0.6635f, 0.7311f, 1.0000f},
};

PP_SuperFilter::PP_SuperFilter(void* object, int index) : RowLoop(object, index)
{
    buildGammaTable();
    // No slider reaches -1, so the first run finds each value changed.
    previousValues.fill(-1.0f);
    canceled = false;
    auto& center = NotificationCenter::defaultCenter();
    // The callbacks capture this, which is why the destructor must remove the observer before the
    // object is gone.
    center.addObserver(this, kProcessingAreCanceled, nullptr,
                       [this](const Notification&) { processingWasCanceled(); });
    center.addObserver(this, kProcessingCancelingAreFinished, nullptr,
                       [this](const Notification&) { cancelingWasFinished(); });
}

PP_SuperFilter::~PP_SuperFilter()
{
    clearCashes();
    // Thumbnail runs keep their denoised texture for the next one; the filter's end frees it too.
    tex_free(mp_tex_denoise);
    tex_free(mp_tex_denoise_processed);
    NotificationCenter::defaultCenter().removeObserver(this);
}

PostProcessParameter* PP_SuperFilter::param_1()
{
    return makeParam(m_param_1, QStringLiteral("Gamma"), 0.1, 1.9, 1.0);
}

PostProcessParameter* PP_SuperFilter::param_2()
{
    return makeParam(m_param_2, QStringLiteral("Brightness"), 0.3, 2.0, 1.0);
}

// Creates the slider objects on the first call, in table order; later calls find m_params filled
// and hand out the same ones.
std::vector<PostProcessParameter*> PP_SuperFilter::params()
{
    if (m_params.empty()) {
        std::vector<std::unique_ptr<PostProcessParameter>> list;
        for (const ParamSpec& s : kParams)
            list.push_back(std::make_unique<PostProcessParameter>(QString::fromLatin1(s.name), s.min, s.max, s.def));
        setParams(std::move(list));
    }
    return PostProcess::params();
}

// Turns a panel slider code, 1 to 20, into a parameter index. Most codes are index + 1, but 17
// leads to 18 (Exposure), while 18 and 19 lead to 16 and 17. Any other code gives -1.
int PP_SuperFilter::parameterIndexForActiveSlider(int code)
{
    static constexpr int kIndexes[21] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 16, 17, 19};
    return code >= 1 && code <= 20 ? kIndexes[code] : -1;
}

// Sets one slider and keeps sharpening and noise reduction from being active together: moving one
// side puts the other back to its defaults first. The answer lists the sliders that were reset, as
// panel codes rather than indexes, so 18 stands for index 16. It is empty when nothing was reset
// and also when the code is unknown, in which case no value is set.
std::vector<int> PP_SuperFilter::setValueForActiveSlider(int code, double value)
{
    const int index = parameterIndexForActiveSlider(code);
    if (index < 0) return {};
    const std::vector<PostProcessParameter*> list = params();
    auto differs = [&](int i) { return list[size_t(i)]->value() != list[size_t(i)]->default_value(); };
    auto putBack = [&](int i) { list[size_t(i)]->setValue(list[size_t(i)]->default_value()); };
    std::vector<int> reset;
    if ((index == kSharpenAmount || index == kSharpenRadius) && differs(kNoiseAmount)) {
        putBack(kNoiseAmount);
        reset.push_back(18);
    } else if (index == kNoiseAmount && (differs(kSharpenAmount) || differs(kSharpenRadius))) {
        putBack(kSharpenAmount);
        putBack(kSharpenRadius);
        reset.push_back(15);
        reset.push_back(16);
    }
    list[size_t(index)]->setValue(value);
    return reset;
}

// Looks only at the listed indexes. The three histogram sliders (11, 12, 19) and the second Radius
// (17) are not among them, so moving just those still answers false.
bool PP_SuperFilter::paramsNotDefault()
{
    const std::vector<PostProcessParameter*> list = params();
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 18})
        if (list[size_t(i)]->value() != list[size_t(i)]->default_value()) return true;
    return false;
}

// Returns the row for radius r inside one shared matrix. Each row takes 4 * (2 * _maxRadius + 1)
// floats whatever its own radius, so with _maxRadius 30 radius 3 starts at 2 * 244 = 488. Radius 0
// is treated as 1. Asking for a radius above _maxRadius rebuilds the matrix, after which pointers
// from earlier calls must not be used.
const float* PP_SuperFilter::gaussianMatrixForRadius(uint64_t r)
{
    r = std::max<uint64_t>(r, 1);
    if (r > _maxRadius) {
        // Starting at 30 or more spares a rebuild for each slightly larger radius.
        _maxRadius = std::max<uint64_t>(r, 30);
        _kernelMatrix = ::gaussianMatrixForRadius(int(_maxRadius));
    }
    return _kernelMatrix.data() + (r - 1) * 4 * (2 * _maxRadius + 1);
}

void PP_SuperFilter::buildGammaTable()
{
    if (!g_gamma_table.empty()) return; // the same for every filter; built once per process
    std::vector<uint8_t> table(256 * 768);
    for (int i = 0; i < 256; ++i) {
        const float base = float(i) / 255.0f;
        for (int j = 0; j < 768; ++j) {
            // Column j stands for gamma j / 256, so column 256 leaves levels alone and column 128
            // squares them: level 128 becomes 64. In column 0 the exponent is infinite, which
            // sends all levels below 255 to 0 and keeps 255.
            const float v = std::pow(base, 1.0f / (float(j) * 0.00390625f));
            const double e = std::trunc(double(v) * 255.0 + 0.5);
            table[size_t(i) * 768 + size_t(j)] = uint8_t(e > 255.0 ? 255.0 : (e < 0.0 ? 0.0 : e));
        }
    }
    g_gamma_table = std::move(table);
}

// Passes progress on only when the whole percent changes, however often it is called, and answers
// false once the run is cancelled.
bool PP_SuperFilter::progress_callback(float fraction)
{
    const int percent = int(std::trunc(fraction * 100.0f));
    if (percent != g_last_denoise_percent) {
        g_last_denoise_percent = percent;
        m_precent = percent;
        call_progress_callback();
    }
    return !isCancelled();
}

// Fills transform_table with 0 below the low bound, a ramp between the bounds and 255 from the
// high bound up. For bounds 50 and 200 the step is 256 / 150 = 1.707, so entry 50 is 0, 51 is 2
// and 199 is 254.
void PP_SuperFilter::buildLevelsTable()
{
    const float lo = currentValues[kHistogramLowBound], hi = currentValues[kHistogramHighBound];
    for (int j = 0; j < 256 && float(j) < lo; ++j) transform_table[j] = 0;
    const int tlo = int(std::trunc(lo));
    if (hi > float(tlo)) {
        const float step = 256.0f / (hi - lo);
        float t = 0.0f;
        for (int j = tlo; j < 256 && float(j) < hi; ++j) {
            const double e = std::trunc(double(t) + 0.5);
            transform_table[std::max(j, 0)] = uint8_t(std::clamp(e, 0.0, 255.0));
            t += step;
        }
    }
    const int thi = int(std::trunc(hi));
    // Written last, so it wins where the bounds cross: with low 100 and high 50, entries 0 to 49
    // are 0 and the rest 255.
    if (thi <= 255)
        for (int j = std::max(thi, 0); j < 256; ++j) transform_table[j] = 255;
}

void PP_SuperFilter::prepare_for_process(const RenderRun& run)
{
    const std::vector<const PostProcessParameter*> list = run.params();
    for (int i = 0; i < kParamCount; ++i) {
        currentValues[size_t(i)] = float(list[size_t(i)]->value());
        defaultValues[size_t(i)] = float(list[size_t(i)]->default_value());
    }

    // Colour temperature: the smallest multiplier is exactly 1.
    const int row = std::clamp(int(std::trunc(double(currentValues[kColorTemperature]) * 10.0 - 40.0)), 0,
                               kBlackBodyRows - 1);
    float m[3];
    for (int c = 0; c < 3; ++c) m[c] = 1.0f / blackBodyWhiteBalance[row][c];
    const float least = std::min({m[0], m[1], m[2]});
    // Dividing by the least multiplier means channels are only raised, never lowered. At 4.0 red
    // stays at 1, green gets 1 / 0.6636 = 1.51 and blue 1 / 0.3583 = 2.79, which cools the
    // picture.
    for (int c = 0; c < 3; ++c) m_rgb_mult[size_t(c)] = m[c] / least;
    // Blend weight of the temperature step in process_pixel_x; 1 applies the multipliers in full.
    m_float_param1 = 1.0;

    buildLevelsTable();
    prepareDenoisedCopy(run);
    prepareMasks(run);
}

void PP_SuperFilter::prepareDenoisedCopy(const RenderRun& run)
{
    // The radius alone only switches the step on in the panel; with no amount there is nothing
    // to reduce, and denoising at strength 0 would give a black picture.
    if (!valueDiffers(kNoiseAmount)) return;
    const bool changed = currentValues[kNoiseAmount] != previousValues[kNoiseAmount] ||
                         currentValues[kNoiseRadius] != previousValues[kNoiseRadius];
    if (!changed && m_preview_mode && mp_tex_denoise_processed) return;
    if (!run.data) return;

    // In preview mode the result has the preview's size while the source keeps its own;
    // processDenoiseAtY scales the coordinates between the two.
    const int w = m_preview_mode ? preview_w : m_width;
    const int h = m_preview_mode ? preview_h : m_height;
    tex_free(mp_tex_denoise);
    mp_tex_denoise = tex_create_empty(w, h, 4);
    denoise(run.data, m_width, m_height, m_width * 4, mp_tex_denoise->data, w, h, w * 4, 1.5f,
            currentValues[kNoiseAmount], denoiseProgress, this);
    tex_free(mp_tex_denoise_processed);
    mp_tex_denoise_processed = nullptr;
    // Only a run that was not cancelled gets its result copied for the pixel pass. After a
    // cancelled one the pointer stays null and processDenoiseAtY answers black.
    if (!canceled && !isCancelled())
        mp_tex_denoise_processed = tex_create_copy(w, h, mp_tex_denoise->data, 4);
}

// 30 pixels for each 1024 of width, so the mask looks alike at different sizes: 2048 gives 60.
// Widths under 35 would come to 0 and are held at 1.
int PP_SuperFilter::shadowBlurRadius(int width)
{
    return std::max(1, int(std::trunc(float(width) * 30.0f * (1.0f / 1024.0f))));
}

int PP_SuperFilter::highlightBlurRadius(int width)
{
    // The same reach as the shadow mask: a radius growing with the square of the width blurred
    // the highlights of large pictures into a flat wash.
    return shadowBlurRadius(width);
}

// Builds three byte masks, one entry per source pixel: a high-pass for sharpening and blurred
// weights for shadows and highlights. Does nothing without data or with an empty size; the pixel
// steps then use neutral values if a mask is empty.
void PP_SuperFilter::prepareMasks(const RenderRun& run)
{
    if (!run.data || m_width <= 0 || m_height <= 0) return;
    const int w = m_width, h = m_height;
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> lum;
    // The luminance plane is computed on first use and shared by the masks below, so a run that
    // keeps them all doesn't pay for it.
    auto luminance = [&]() -> const std::vector<uint8_t>& {
        if (lum.empty()) lum = luminancePlane(run.data, w, h);
        return lum;
    };

    const float r15 = currentValues[kSharpenRadius];
    const bool keepHighpass = !mp_highpass.empty() &&
                              (r15 == defaultValues[kSharpenRadius] ||
                               (m_preview_mode && r15 == previousValues[kSharpenRadius]));
    if (!keepHighpass) {
        const int W = m_preview_mode ? preview_w : m_width;
        // The slider counts pixels at a width of 3000 and shrinks with the picture: radius 5 at
        // width 1200 gives 2. It never drops below 1.
        const int b = std::max(1, int(std::trunc(r15 * float(W) / 3000.0f)));
        const std::vector<uint8_t>& l = luminance();
        std::vector<uint8_t> blurred(n);
        fast_blur_mono(l.data(), blurred.data(), w, h, w, w, b, b);
        mp_highpass.resize(n);
        // Detail is stored around 128: a flat area gives 128, a pixel brighter than its
        // surroundings more, a darker one less. Differences beyond the byte range are cut.
        for (size_t i = 0; i < n; ++i) mp_highpass[i] = uint8_t(std::clamp(int(l[i]) - int(blurred[i]) + 128, 0, 255));
    }

    auto buildMask = [&](std::vector<uint8_t>& mask, int radius, auto&& level) {
        // Neither mask depends on a slider, so a preview keeps the ones it has; a full run builds
        // them anew.
        if (m_preview_mode && !mask.empty()) return;
        const std::vector<uint8_t>& l = luminance();
        std::vector<uint8_t> tmp(n);
        for (size_t i = 0; i < n; ++i) tmp[i] = level(l[i]);
        mask.resize(n);
        fast_blur_mono(tmp.data(), mask.data(), w, h, w, w, radius, radius);
    };
    // Black gives 255 and the weight falls to 128 at luminance 127, where it stays. 128 is close
    // to the 0.5 that processShadowsAtY treats as no change.
    buildMask(mp_shadows, shadowBlurRadius(w), [](uint8_t v) { return uint8_t(std::max(128, 255 - int(v))); });
    // Zero up to luminance 127, then a straight rise to 255: 191 gives (48705 - 32385) / 128 =
    // 127.
    buildMask(mp_highlights, highlightBlurRadius(w),
              [](uint8_t v) { return uint8_t(v < 127 ? 0 : (int(v) * 255 - 32385) / 128); });
}

void PP_SuperFilter::process_ended()
{
    previousValues = currentValues;
    // Small previews hold on to mp_tex_denoise; the next denoising or the destructor frees it.
    if (!m_small_preview) {
        tex_free(mp_tex_denoise);
        mp_tex_denoise = nullptr;
    }
    tex_free(mp_tex_denoise_processed);
    mp_tex_denoise_processed = nullptr;
}

// Empties the masks and gives their memory back. An empty mask is also what makes prepareMasks
// build it again, even in preview mode.
void PP_SuperFilter::clearCashes()
{
    mp_highpass.clear();
    mp_highpass.shrink_to_fit();
    mp_shadows.clear();
    mp_shadows.shrink_to_fit();
    mp_highlights.clear();
    mp_highlights.shrink_to_fit();
}

rgb_t PP_SuperFilter::processDenoiseAtY(int y, int x)
{
    const Texture* t = mp_tex_denoise_processed;
    if (!t || !t->data || m_width <= 0 || m_height <= 0) return {0, 0, 0};
    // Nearest-pixel lookup, multiplied in 64 bits so large sizes can't overflow. With a texture
    // 300 wide for a picture of 1200, x = 600 reads column 150.
    const int col = int((int64_t(x) * t->width) / m_width);
    const int row = int((int64_t(y) * t->height) / m_height);
    const uint8_t* p = t->data + (size_t(row) * t->width + size_t(col)) * 4;
    return {float(p[1] / 255.0), float(p[2] / 255.0), float(p[3] / 255.0)};
}

rgb_t PP_SuperFilter::processHistogramAtY(int y, int x, rgb_t c)
{
    (void)y;
    (void)x;
    const float R8 = std::clamp(255.0f * c.r, 0.0f, 255.0f);
    const float G8 = std::clamp(255.0f * c.g, 0.0f, 255.0f);
    const float B8 = std::clamp(255.0f * c.b, 0.0f, 255.0f);
    // The added 0.5 rounds the table index and also keeps L above zero for the division below,
    // even for black.
    const float L = 0.30f * R8 + 0.59f * G8 + 0.11f * B8 + 0.5f;
    // The levels table is applied to luminance, and the resulting ratio scales all three channels
    // alike. That keeps their proportions until one is cut at 255.
    const float q = float(transform_table[std::min(255, int(L))]) / L;
    // Turns the slider into a gamma table column: 0.25 gives 127.5, rounded to 128, which is gamma
    // 0.5. The default 0.5 gives 255, one short of the identity column.
    const int column = std::clamp(int(roundHalfAway(2.0f * currentValues[kHistogramGamma] * 255.0f)), 0, 767);
    auto channel = [&](float c8) {
        const float v = c8 * q;
        const int level = v < 0.0f ? 0 : (v > 255.0f ? 255 : int(v));
        return float(gammaTable(level, column)) / 255.0f;
    };
    return {channel(R8), channel(G8), channel(B8)};
}

// Scales luminance only and adds the untouched colour differences back. The factor is amount +
// 0.5, so the default 0.5 changes nothing and a grey of 0.5 at amount 1 becomes 0.75.
rgb_t PP_SuperFilter::processExposureAtY(int y, int x, float amount, rgb_t c)
{
    (void)y;
    (void)x;
    const float Y = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    const float Cb = -0.1687f * c.r - 0.3313f * c.g + 0.5f * c.b;
    const float Cr = 0.5f * c.r - 0.4187f * c.g - 0.0813f * c.b;
    const float Yp = std::clamp(Y * (amount + 0.5f), 0.0f, 1.0f);
    return {std::clamp(Yp + 1.402f * Cr, 0.0f, 1.0f), std::clamp(Yp - 0.34414f * Cb - 0.71414f * Cr, 0.0f, 1.0f),
            std::clamp(Yp + 1.772f * Cb, 0.0f, 1.0f)};
}

rgb_t PP_SuperFilter::processShadowsAtY(int y, int x, rgb_t c)
{
    const float m = mp_shadows.empty() ? 0.5f : mp_shadows[size_t(y) * m_width + size_t(x)] * kByte;
    // k = 0.5 means no change and k = 1 the full lift. A mask value of 1 with amount 0.5 already
    // reaches 1.
    const float k = std::clamp((m - 0.5f) * (currentValues[kShadowAmount] + 0.5f) + 0.5f, 0.5f, 1.0f);
    auto channel = [k](float v) {
        // Soft-light blend between v and its square root: at k = 0.5 the root drops out and v
        // remains, at k = 1 only the root is left, so 0.25 becomes 0.5. The max keeps negative
        // input from earlier steps out of the root.
        const double r = std::sqrt(double(std::max(v, 0.0f))) * (2.0 * k - 1.0) + 2.0 * v * (1.0 - k);
        return float(std::clamp(r, 0.0, 1.0));
    };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

rgb_t PP_SuperFilter::processHighlightsAtY(int y, int x, rgb_t c)
{
    const float h = mp_highlights.empty() ? 0.0f : mp_highlights[size_t(y) * m_width + size_t(x)] * kByte;
    const float a = currentValues[kHighlightAmount];
    // Moves v towards its cube by h * a. With h = 1 and a = 0.5, 0.8 becomes 0.8 - 0.288 * 0.5 =
    // 0.656. Black and pure white stay where they are.
    auto channel = [h, a](float v) { return (v * (1.0f - h) + v * v * v * h - v) * a + v; };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

rgb_t PP_SuperFilter::processSharpenAtY(int y, int x, rgb_t c)
{
    const float m = mp_highpass.empty() ? 0.5f : mp_highpass[size_t(y) * m_width + size_t(x)] * kByte;
    // Scales the detail around 0.5, so a flat area keeps about 0.5 whatever the amount. A mask of
    // 153 is 0.6, and amount 3 makes that 0.8.
    const float s = (m - 0.5f) * currentValues[kSharpenAmount] + 0.5f;
    // Overlay blend: s = 0.5 returns v. With s = 0.8, 0.25 becomes 0.4 and 0.75 becomes 0.9. Large
    // amounts can push s past 1 and the result out of range, as nothing is limited here.
    auto channel = [s](float v) { return v < 0.5f ? 2.0f * v * s : 1.0f - 2.0f * (1.0f - v) * (1.0f - s); };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

// Runs one pixel through the chain. Each step works on the previous one's result, so the order is
// part of the look. A position outside the bitmap starts as black.
rgb_t PP_SuperFilter::process_pixel_x(const RenderRun& run, int x, int y, int pass)
{
    (void)pass;
    rgb_t c{0, 0, 0};
    if (run.data && x >= 0 && y >= 0 && x < run.width && y < run.height) {
        const uint8_t* p = run.data + (size_t(y) * size_t(run.width) + size_t(x)) * 4;
        c = {p[1] * kByte, p[2] * kByte, p[3] * kByte};
    }
    const auto& V = currentValues;

    // Has to come first: it replaces the colour with the denoised pixel and would throw away any
    // earlier step.
    if (valueDiffers(kNoiseAmount)) c = processDenoiseAtY(y, x);
    if (valueDiffers(kHistogramLowBound) || valueDiffers(kHistogramHighBound) || valueDiffers(kHistogramGamma))
        c = processHistogramAtY(y, x, c);
    // Compared as values: rounding first made 6.5 to 7.49 do nothing and then jump at 7.5.
    if (valueDiffers(kColorTemperature)) {
        const float s = float(m_float_param1);
        c.r = (m_rgb_mult[0] * c.r - c.r) * s + c.r;
        c.g = (m_rgb_mult[1] * c.g - c.g) * s + c.g;
        c.b = (m_rgb_mult[2] * c.b - c.b) * s + c.b;
    }
    if (valueDiffers(kSaturation)) c = do_saturation(c, V[kSaturation]);
    if (valueDiffers(kHue)) {
        rgb_t hsl = RGBToHSL(c);
        // RGBToHSL returns the hue in the r field.
        hsl.r += V[kHue];
        c = HSLToRGB(hsl);
    }
    if (valueDiffers(kExposure)) c = processExposureAtY(y, x, V[kExposure], c);
    if (valueDiffers(kBrightness)) {
        const float beta = V[kBrightness];
        const float Y = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
        const float Cb = -0.1687f * c.r - 0.3313f * c.g + 0.5f * c.b;
        const float Cr = 0.5f * c.r - 0.4187f * c.g - 0.0813f * c.b;
        // A parabola through (0, 0), (0.5, beta) and (1, 1), so black and white hold while the
        // middle moves. With beta 0.7, 0.5 becomes 0.7 and 0.25 becomes 0.525 - 0.125 = 0.4; beta
        // 0.5 is the identity.
        const float Yp = beta * (Y - 0.0f) * (Y - 1.0f) / ((0.5f - 0.0f) * (0.5f - 1.0f)) +
                         1.0f * (Y - 0.0f) * (Y - 0.5f) / ((1.0f - 0.0f) * (1.0f - 0.5f));
        c = {Yp + 1.402f * Cr, Yp - 0.34414f * Cb - 0.71414f * Cr, Yp + 1.772f * Cb};
    }
    if (valueDiffers(kContrast)) {
        const float k = V[kContrast];
        c = {(c.r - 0.5f) * k + 0.5f, (c.g - 0.5f) * k + 0.5f, (c.b - 0.5f) * k + 0.5f};
    }
    if (valueDiffers(kShadowAmount) || valueDiffers(kShadowTonalWidth)) c = processShadowsAtY(y, x, c);
    if (valueDiffers(kHighlightAmount) || valueDiffers(kHighlightTonalWidth)) c = processHighlightsAtY(y, x, c);
    if (valueDiffers(kSharpenRadius) || valueDiffers(kSharpenAmount)) c = processSharpenAtY(y, x, c);
    if (valueDiffers(kRed) || valueDiffers(kGreen) || valueDiffers(kBlue)) {
        auto gamma = [](float v, float g) {
            // A slider at 0 would divide by zero below; it turns the channel off instead.
            // Otherwise higher values brighten: g = 2 takes 0.25 to 0.5.
            if (g <= 0.0f) return 0.0f;
            return std::min(1.0f, std::pow(std::max(v, 0.0f), 1.0f / g));
        };
        c = {gamma(c.r, V[kRed]), gamma(c.g, V[kGreen]), gamma(c.b, V[kBlue])};
    }
    return c;
}
