#pragma once
// "Mosaic 2": irregular cells. Seed points jittered on a coarse grid, their Voronoi diagram drawn
// as black one-pixel lines, every enclosed region filled flat with the picture's colour at its
// first pixel. The diagram is built once per render at the working bitmap's full size; a preview
// keeps only the mosaic's pixels it samples, a full-size render the regions as runs of rows. The
// per-pixel pass only copies them, so the effect renders row-parallel.
#include "PostProcess/Additional/RegionFill.h"
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"

class PP_Mosaic : public TableEffect<PP_Mosaic> {
public:
    using TableEffect::TableEffect;
    ~PP_Mosaic() override;
    void on_preview_entered() override;
    void on_preview_exit() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                       float* b) override;
    void process_ended() override;

    // Builds the mosaic of `data` (A, R, G, B, rows of width × 4 bytes) into `tex`, which must be
    // width × height. Cell sizes below 2 count as 2. Draws from the process-wide `rand` stream.
    static void process_texture(Texture* tex, const uint8_t* data, int width, int height, int cell_size,
                                bool fill_edges);
    // The same mosaic sampled every `step` pixels in both directions: `tex` is
    // ceil(width / step) × ceil(height / step) and gets the mosaic's pixels at the columns and rows
    // that are multiples of `step`. Draws from `rand` as process_texture does.
    static void process_sampled(Texture* tex, const uint8_t* data, int width, int height, int cell_size, int step);

    // The whole mosaic from the same draws as process_texture: its regions as runs of rows, or, when
    // a region is too large for one fill, the texture itself.
    static void whole_mosaic(const uint8_t* data, int width, int height, int cell_size,
                             std::unique_ptr<MaskRegions>& regions, Texture*& tex);

private:
    void releaseTexture();
    bool m_in_preview = false;
    Texture* mp_tex = nullptr;
    // The mosaic's sampling step: 1 at full size, the preview's step in a preview.
    int m_step = 1;
    std::unique_ptr<MaskRegions> m_regions;
};
