#pragma once
// Looks computed from each pixel alone: sepia, two tritones, X-ray, solarise, invert and a grained
// black and white.
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <array>
#include "PostProcess/PostProcesses/RowLoop.h"

// Integer colour model of the sepia look: hue in degrees (−1 for none), saturation and value
// 0..255, divisions rounding to nearest. getHsv leaves its outputs alone when any is missing.
void getHsv(unsigned r, unsigned g, unsigned b, int* h, int* s, int* v);
// Red in bits 0-7, green 8-15, blue 16-23; black for arguments outside the model.
int32_t hsvToRGB(int h, int s, int v);

// "Sepia": the pixel's luminance in the hue and saturation of one warm reference colour, mixed
// with the source by Amount.
class PP_Sepia : public TableEffect<PP_Sepia, RowLoop<PP_Sepia>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    // The sepia colour of each value V: hsvToRGB of the reference hue and saturation, as floats.
    rgb_t sepiaOfValue(int V) const;
    int sepiaH = 0, sepiaS = 0;
    float m_amount = 1;
    std::array<rgb_t, 256> m_sepia{};
};

// "Tritone": shadows, middle tones and highlights mapped onto three colours after a contrast.
class PP_Tritone : public TableEffect<PP_Tritone, RowLoop<PP_Tritone>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

protected:
    virtual void setColours();
    rgb_t m_shadow_color, m_mid_color, m_hi_color;
    double m_contrast = 1;
};

// "Tritone 2": the tritone with dark red, white and dark blue.
class PP_Tritone2 : public TableEffect<PP_Tritone2, PP_Tritone> {
public:
    using TableEffect::TableEffect;

protected:
    void setColours() override;
};

// "X-ray": the inverted grey in a cold tint, brightened and contrasted.
class PP_XRay : public TableEffect<PP_XRay, RowLoop<PP_XRay>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_contrast = 4, m_overbright = 1;
};

// "Solarize": each channel folded about 0.5, then contrasted.
class PP_Solarization : public TableEffect<PP_Solarization, RowLoop<PP_Solarization>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    float m_k = 1;
};

// "Invert Image": the negative of the contrasted picture.
class PP_Invert : public TableEffect<PP_Invert, RowLoop<PP_Invert>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    float m_k = 1;
};

// "B&W Grained": grey with contrast, brightened by grain from the process-wide `rand` stream, so
// it keeps the column-by-column visit that makes the grain reproducible.
class PP_BWGrained : public TableEffect<PP_BWGrained> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    float m_grain = 0.5f, m_contrast = 0.5f;
};
