#pragma once
// The row entry of a row-parallel effect as a plain loop over its own per-pixel function, called
// without the virtual dispatch so that the compiler inlines the formula and keeps several pixels'
// loads in flight. The function is the same, so the bytes are those of the column visit.
#include "PostProcess/PostProcess.h"

namespace rows {

// The row entry of an effect that finds what a row reads once (its row pointers, texture lines)
// and answers each pixel from that: pixel(x) for x = x0, x0 + step, ...
template <class Pixel>
inline void each(int x0, int step, int count, float* r, float* g, float* b, Pixel pixel)
{
    for (int i = 0; i < count; ++i) {
        const rgb_t c = pixel(x0 + i * step);
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}

template <class Effect>
inline void loop(Effect& e, const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b)
{
    each(x0, step, count, r, g, b, [&](int x) { return e.Effect::process_pixel_x(run, x, y, pass); });
}

} // namespace rows

// An effect whose row entry is that loop over its own per-pixel function derives from
// RowLoop<Effect> (or TableEffect<Effect, RowLoop<Effect>>). The entry is defined in
// RowLoopEntry.h, which only the effect's own source includes: there the per-pixel function is in
// sight and goes into the loop; everywhere else the entry is only declared, so that no copy
// calling the function one pixel at a time is made.
template <class Effect, class Base = PostProcess>
class RowLoop : public Base {
public:
    using Base::Base;
    // flatten on the declaration as well: GCC does not apply it from the out-of-class definition
    // of a class template's member, and without it the formula is called per pixel instead of
    // going into the loop.
    __attribute__((flatten)) void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count,
                                                float* r, float* g, float* b) override;
};
