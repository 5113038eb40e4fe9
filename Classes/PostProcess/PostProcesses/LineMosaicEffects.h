#pragma once
// Effects that rearrange or outline the picture: linocut, block mosaics, pencil outlines and
// mirrors. Every radius and block size is in full-size pixels, so a preview looks like the render.
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/Additional/TextureRows.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"

// Replaces the texture's pixels by their box-blurred copy (running sums, edges repeated).
void tex_blur_fast(Texture* t, int r);
// Edge strength 0..1 across the borders of b × b blocks at (x, y): a Sobel of the block corners
// that the eight neighbours fall in, 0 when any of them lies outside the picture.
float do_mosaic_edge_detection(const RenderRun& run, int x, int y, int b);

// "Linocut": white where a small box blur is darker than a large one, black elsewhere.
class PP_Linocut : public TableEffect<PP_Linocut, RowLoop<PP_Linocut>> {
public:
    using TableEffect::TableEffect;
    ~PP_Linocut() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    // process_pixel_x along a row with both samplers' row found once and their columns looked up
    // in a table made once per render.
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;
    void process_ended() override;

private:
    Texture* blurred(const Texture* picture, int r) const;
    Texture* mp_tex1 = nullptr;
    Texture* mp_tex2 = nullptr;
    // The bilinear columns of both blurs (they have one size) for every picture x.
    std::vector<texrows::Axis> m_columns;
};

// "Mosaic 1" (blocks with dark seams where neighbouring blocks differ) and the "Pixelate" family.
// Pixelization is the number of blocks along the longer side.
class PP_Mosaic1 : public TableEffect<PP_Mosaic1> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

    int blockSize() const;

private:
    int m_pixel_size = 182;
};

// "Pencil Paint": the picture in warm pencil colours, lightened toward white, darkened by edges.
class PP_PencilPaint : public TableEffect<PP_PencilPaint, RowLoop<PP_PencilPaint>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_inner_edge = 3, m_outer_edge = 0.4;
};

// "Pencil Paint 2": dark edge lines on white.
class PP_PencilPaint2 : public TableEffect<PP_PencilPaint2, RowLoop<PP_PencilPaint2>> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;

private:
    double m_inner_edge = 3;
};

// "Symmetry Vertical": the right half mirrors the left about the middle column.
class PP_SimmetryVertical : public TableEffect<PP_SimmetryVertical, RowLoop<PP_SimmetryVertical>> {
public:
    using TableEffect::TableEffect;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
};

// "Symmetry Horizontal": the lower half mirrors the upper about the middle row.
class PP_SimmetryHorizontal : public TableEffect<PP_SimmetryHorizontal, RowLoop<PP_SimmetryHorizontal>> {
public:
    using TableEffect::TableEffect;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
};

// "Symmetry Quad": the top-left quarter fills all four quarters.
class PP_SimmetryQuad : public TableEffect<PP_SimmetryQuad, RowLoop<PP_SimmetryQuad>> {
public:
    using TableEffect::TableEffect;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
};
