#pragma once
// Drawings on paper: stroke textures tiled over the picture and chosen by the pixel's brightness,
// an edge term from the mean of eight neighbours, and a tone term. Every texture is loaded in the
// preparation step and freed when the run ends.
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/Additional/PixelKernels.h"
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/Additional/TextureRows.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <memory>
#include "PostProcess/PostProcesses/RowLoop.h"

// What the sketch effects share: the three stroke textures, the edge term and the paper samplers.
class SketchBase : public PostProcess {
public:
    using PostProcess::PostProcess;
    ~SketchBase() override;
    void process_ended() override;

    // Edge distance for an Edges value: W / 1600 × E truncated, at least 1.
    int edgeDistance(double edges) const;

protected:
    // What a picture row reads, found once per row: the picture's row, the neighbours of the edge
    // term and the stroke textures at the row's coordinate.
    struct Row {
        const uint8_t* src = nullptr; // null outside the picture
        BlurRing ring;
        texrows::Line strokes[3];
    };

    // Loads the three stroke textures named; they tile `scale` times over the picture, u along
    // its x and v along its y, or exchanged when `across`.
    void loadStrokes(const char* dark, const char* middle, const char* light, float scale, bool across);
    Row rowAt(const RenderRun& run, int y, int rho) const;
    // The picture's colour at x of a row of it (null: outside the picture).
    static rgb_t source(const RenderRun& run, const uint8_t* src, int x);
    // The stroke texture for a brightness μ at x of the row: red, green, blue bytes packed.
    uint32_t strokeAt(const Row& row, float mu, int x) const;
    // 1 where the pixel is brighter than the mean of its neighbours ρ away, darker below that.
    static float edgeTerm(const Row& row, int x, float sum);
    // The per-pixel axes of a texture n pixels along, tiled `scale` times over the picture's width.
    std::vector<texrows::Axis> axesOverWidth(int n, float scale) const;
    virtual void freeTextures();

    // Bundle pictures, read once and shared by every render.
    std::shared_ptr<const Texture> m_scrapes1; // dark tones
    std::shared_ptr<const Texture> m_scrapes2; // middle tones
    std::shared_ptr<const Texture> m_scrapes3; // light tones
    std::shared_ptr<const Texture> m_tex;      // charcoal grain or old paper
    std::shared_ptr<const Texture> m_scrapesT[3]; // transposed copies, for strokes read across
    std::vector<texrows::Axis> m_strokeAxes[3];
    float m_strokeScale = 1;
    bool m_strokesAcross = false;
};

// "Pencil Sketch".
class PP_SketchA : public TableEffect<PP_SketchA, SketchBase> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

protected:
    // The grey of the pencil drawing at x of the row.
    float pencil(const RenderRun& run, const Row& row, int x) const;
    float m_contrast = 2;
    int m_rho = 1;
};

// "Old Sketch": the pencil drawing on an old sheet of paper.
class PP_SketchF : public TableEffect<PP_SketchF, PP_SketchA> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

protected:
    void freeTextures() override;

private:
    rgb_t oldSketch(const RenderRun& run, const Row& row, const texrows::Line& paper, int x) const;
    texrows::Line paperLine(int y) const;
    // The sheet is read with rows and columns exchanged: along a picture row it is read from its
    // transposed copy.
    std::shared_ptr<const Texture> m_paperT;
    std::vector<texrows::Axis> m_paperAxes;
};

// "Color Pencil Sketch": the recoloured picture where the strokes are dark, paper where light.
class PP_SketchB : public TableEffect<PP_SketchB, SketchBase> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

protected:
    void freeTextures() override;

private:
    rgb_t colorPencil(const RenderRun& run, const Row& row, int x) const;
    std::unique_ptr<ImageEditable> m_gradient;
    float m_k = 4;
    int m_rho = 1;
};

// "Pen Sketch": ink strokes along a ramp from black through blue ink to white.
class PP_SketchC : public TableEffect<PP_SketchC, SketchBase> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

private:
    rgb_t pen(const RenderRun& run, const Row& row, int x) const;
    float m_contrast = 4.5f, m_brightness = 0;
    int m_rho = 1;
};

// "Charcoal Sketch": charcoal grain lifted by eight posterised tones of the picture.
class PP_SketchD : public TableEffect<PP_SketchD, SketchBase> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

protected:
    // The picture's row and the grain's line for picture row y.
    struct CharcoalRow {
        const uint8_t* src = nullptr;
        texrows::Line grain;
    };
    CharcoalRow charcoalRow(const RenderRun& run, int y) const;
    // Grain plus tone plus Brightness for each channel, before any limit.
    rgb_t charcoal(const RenderRun& run, const CharcoalRow& row, int x) const;
    double m_contrast = 4.5, m_brightness = 0;
    std::vector<texrows::Axis> m_grainAxes;
};

// "Color Charcoal Sketch": the charcoal drawing soft-lit by the picture's colours.
class PP_SketchE : public TableEffect<PP_SketchE, PP_SketchD> {
public:
    using TableEffect::TableEffect;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

private:
    rgb_t colorCharcoal(const RenderRun& run, const CharcoalRow& row, int x) const;
};
