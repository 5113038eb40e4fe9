#pragma once
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// The glow variants: a Gaussian-blurred copy of the picture added to a brightened or tinted copy
// ("Glow Vivid Color", "Glow Grayscale", "Sepia Glow", "Yellow Glow", "Pink Glow"), or the
// picture's edges lit from a blurred edge map ("Glowing Edges").
class PP_Bloom1 : public TableEffect<PP_Bloom1> {
public:
    using TableEffect::TableEffect;
    ~PP_Bloom1() override;
    // The blur variants run both Gaussian passes over whole rows in the preparation step, then
    // read the texture in one visit; without the texture (no memory) they keep the two per-pixel
    // passes, vertical into the scratch texture, then horizontal.
    unsigned passes() override { return m_type == 2 || m_rows_done ? 1 : 2; }
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;
    void process_ended() override;

    uint64_t currentRadius() const { return _currentRadius; }
    // Off only where the row blur is compared with the two per-pixel passes it stands for.
    static inline bool s_blur_rows_first = true;

private:
    // A preview's blur of the grid it samples only, into a texture of the grid's size; false when
    // it could not be made.
    bool blurGrid(const RenderRun& run, int grid);
    static rgb_t texel(const uint8_t* t);
    // The glow's formula at (x, y) with the blurred colour b there.
    rgb_t shade(const RenderRun& run, int x, int y, const rgb_t& b) const;

    double m_float_param1 = 0;
    double m_float_param2 = 0;
    Texture* mp_tex = nullptr;
    uint64_t _currentRadius = 1;
    bool m_rows_done = false;
    int m_grid = 1; // the texture holds every m_grid-th pixel of each m_grid-th row
};
