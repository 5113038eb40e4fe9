#pragma once
// The definition of RowLoop's row entry, for the source of the effects that derive from it.
#include "PostProcess/PostProcesses/RowLoop.h"

template <class Effect, class Base>
__attribute__((flatten)) void RowLoop<Effect, Base>::process_row_y(const RenderRun& run, int y, int pass, int x0,
                                                                   int step, int count, float* r, float* g, float* b)
{
    rows::loop(static_cast<Effect&>(*this), run, y, pass, x0, step, count, r, g, b);
}
