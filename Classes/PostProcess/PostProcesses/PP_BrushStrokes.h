#pragma once
#include "Graphics/PixelBuffer.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <array>
#include <cstdlib>
#include <memory>

// Repaints the whole picture with four brush-stroke pictures once per run, then hands out the
// painted pixels with a contrast step ("Brush Strokes") or a vivid saturation step ("Brush
// Strokes Vivid").
//
// The strokes draw from the engine's `rand` stream only while painting in prepare_for_process; the
// per-pixel step after it is a read of the painting and two arithmetic steps, so the pixels run
// row by row on every core.
class PP_BrushStrokes : public TableEffect<PP_BrushStrokes> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g,
                       float* b) override;
    void process_ended() override;

    // The brush size handed to the stroke renderer for a w × h picture.
    static float brushSize(int w, int h, double scale);
    // The painted picture of the current run (A, R, G, B, rows of the working bitmap's width), or
    // nothing outside a run.
    static const uint8_t* paintedPicture() { return gp_tmp_buf.get(); }

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const { releasePixelBuffer(p); }
    };
    // One painted picture for the process: only one render runs at a time.
    static inline std::unique_ptr<uint8_t, FreeDeleter> gp_tmp_buf;

    float m_contrast = 1.0f;
    // The contrast step of each painted byte, channel by channel.
    std::array<float, 256> m_level{};
};
