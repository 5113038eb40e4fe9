#pragma once
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/RowLoop.h"
#include <vector>

// Seven wave and ripple displacements, picked by the variant number; each samples the picture
// bilinearly at a displaced position reflected back at the picture's edges.
class PP_FalseMirror : public TableEffect<PP_FalseMirror> {
public:
    using TableEffect::TableEffect;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;

    // |v|, reflected once at n; then clamped at 0 for amplitudes larger than the picture.
    static float mirror(float v, int n);
    // The working bitmap's colour at a fractional position; beyond the last column or row the
    // slope of the last two continues.
    static rgb_t get_pixel_bilinear(const RenderRun& run, float fx, float fy);

    double amplitude() const { return m_float_param1; }
    double periodDivisor() const { return m_float_param2; }

private:
    // The parts of the displacement that depend on x alone or on y alone (the trigonometric
    // terms), worked out once per column and once per row; which parts they are depends on the
    // variant.
    struct Terms {
        double a = 0, b = 0;
    };
    Terms columnTerms(const RenderRun& run, int x) const;
    Terms rowTerms(const RenderRun& run, int y) const;
    // Where the picture is read for (x, y), for the seven displacing variants.
    struct Position {
        float x, y;
    };
    Position displaced(const RenderRun& run, int x, int y, const Terms& column, const Terms& row) const;

    double m_float_param1 = 0; // displacement amplitude A in pixels
    double m_float_param2 = 0; // wave period divisor B in pixels
    // columnTerms of x = 0, step, 2 × step, ... of this run.
    std::vector<Terms> m_columns;
    int m_columnStep = 1;
};
