#pragma once
// The filter behind the Adjust tool: twenty tonal and colour adjustments in one per-pixel pass.
// It is not in the catalogue; the editor window makes one and keeps it.
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include <array>
#include <cstdint>
#include <vector>
#include "PostProcess/PostProcesses/RowLoop.h"

class PP_SuperFilter : public RowLoop<PP_SuperFilter> {
public:
    static constexpr int kParamCount = 20;
    // Parameter indexes, in the order of params().
    enum Index {
        kRed, kGreen, kBlue, kContrast, kSaturation, kHue, kColorTemperature, kShadowAmount, kShadowTonalWidth,
        kHighlightAmount, kHighlightTonalWidth, kHistogramLowBound, kHistogramHighBound, kBrightness,
        kSharpenAmount, kSharpenRadius, kNoiseAmount, kNoiseRadius, kExposure, kHistogramGamma,
    };

    PP_SuperFilter(void* object = nullptr, int index = 0);
    ~PP_SuperFilter() override;

    QString get_name() override { return QStringLiteral("Super Filter"); }
    QString get_categorie() override { return QStringLiteral("Super"); }
    PostProcessParameter* param_1() override;
    PostProcessParameter* param_2() override;
    std::vector<PostProcessParameter*> params() override;
    // Every step depends only on the position and on what the preparation fixed.
    bool is_row_parallel() override { return true; }

    // The Adjust panel names the control it changed last by a code 1 to 20; the parameter index it
    // writes, or -1 for any other code.
    static int parameterIndexForActiveSlider(int code);
    // Writes the value of control `code` into its parameter. Sharpening and noise reduction
    // exclude each other: a sharpen change puts a changed noise-reduction amount back to its
    // default, a noise-reduction amount change puts changed sharpen values back. Answers the codes
    // of the controls that were put back, in the order the panel reports them.
    std::vector<int> setValueForActiveSlider(int code, double value);
    // Whether any value the panel tests (not the levels, the noise-reduction radius or the levels
    // gamma) differs from its default.
    bool paramsNotDefault();

    // The Gaussian row of radius r from the filter's own table, grown (to at least 30) on demand.
    const float* gaussianMatrixForRadius(uint64_t r);

    void processingWasCanceled() { canceled = true; }
    void cancelingWasFinished() { canceled = false; }
    bool isCanceled() const { return canceled; }
    // Progress of the denoising; false once the render's thread has been cancelled.
    bool progress_callback(float fraction);

    void prepare_for_process(const RenderRun& run) override;
    void process_ended() override;
    // Drops the three masks so the next render rebuilds them (a new picture).
    void clearCashes();

    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    rgb_t processDenoiseAtY(int y, int x);
    rgb_t processHistogramAtY(int y, int x, rgb_t pixel);
    rgb_t processExposureAtY(int y, int x, float amount, rgb_t pixel);
    rgb_t processShadowsAtY(int y, int x, rgb_t pixel);
    rgb_t processHighlightsAtY(int y, int x, rgb_t pixel);
    rgb_t processSharpenAtY(int y, int x, rgb_t pixel);

    // Read access for the panel and tests.
    const std::array<float, 3>& rgbMultipliers() const { return m_rgb_mult; }
    const Texture* denoisedCopy() const { return mp_tex_denoise_processed; }
    const uint8_t* highpassMask() const { return mp_highpass.empty() ? nullptr : mp_highpass.data(); }
    const uint8_t* shadowMask() const { return mp_shadows.empty() ? nullptr : mp_shadows.data(); }
    const uint8_t* highlightMask() const { return mp_highlights.empty() ? nullptr : mp_highlights.data(); }
    static int shadowBlurRadius(int width);
    static int highlightBlurRadius(int width);

    // Process-wide tables.
    static uint8_t gammaTable(int level, int column) { return g_gamma_table[size_t(level) * 768 + size_t(column)]; }
    static const uint8_t* transformTable() { return transform_table; }
    static constexpr int kBlackBodyRows = 57; // 4000 K to 9600 K, one row per 100 K
    static const float blackBodyWhiteBalance[kBlackBodyRows][3];

private:
    void buildGammaTable();
    void buildLevelsTable();
    void prepareDenoisedCopy(const RenderRun& run);
    void prepareMasks(const RenderRun& run);
    bool valueDiffers(int i) const { return currentValues[size_t(i)] != defaultValues[size_t(i)]; }

    double m_float_param1 = 1.0;
    std::array<float, 3> m_rgb_mult{1, 1, 1};
    std::array<float, kParamCount> previousValues{};
    std::array<float, kParamCount> currentValues{};
    std::array<float, kParamCount> defaultValues{};
    Texture* mp_tex_denoise = nullptr;
    Texture* mp_tex_denoise_processed = nullptr;
    std::vector<uint8_t> mp_highpass, mp_shadows, mp_highlights;
    std::vector<float> _kernelMatrix;
    uint64_t _maxRadius = 0;
    std::atomic<bool> canceled{false};

    static inline std::vector<uint8_t> g_gamma_table;
    static inline uint8_t transform_table[256] = {};
};
