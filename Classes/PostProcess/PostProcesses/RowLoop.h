#pragma once
// The row entry of a row-parallel effect as a plain loop over its own per-pixel function, called
// without the virtual dispatch so that the compiler inlines the formula and keeps several pixels'
// loads in flight. The function is the same, so the bytes are those of the column visit.
#include "PostProcess/PostProcess.h"

namespace rows {

template <class Effect>
inline void loop(Effect& e, int y, int pass, int x0, int step, int count, float* r, float* g, float* b)
{
    for (int i = 0; i < count; ++i) {
        const rgb_t c = e.Effect::process_pixel_x(x0 + i * step, y, pass);
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}

} // namespace rows

// Declares the row entry in an effect class; ROW_LOOP_BODY defines it next to process_pixel_x.
#define ROW_LOOP_DECL void process_row_y(int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;
#define ROW_LOOP_BODY(Class)                                                                                   \
    __attribute__((flatten)) void Class::process_row_y(int y, int pass, int x0, int step, int count, float* r, float* g, float* b)      \
    {                                                                                                          \
        rows::loop(*this, y, pass, x0, step, count, r, g, b);                                                  \
    }
