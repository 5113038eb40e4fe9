#pragma once
// The jittered edge strength as a whole one-pass run, eight columns side by side.
#include "PostProcess/RenderRun.h"
#include <cstdint>
#include <functional>

// Writes what renderColumnsDrawingRandom writes for a pixel function answering the grey
// do_edge_detection(run, x, y, jitter on, r, lo, hi), with the same draws for every pixel and the
// process's `random` stream left where the column visit leaves it. Eight neighbouring columns of
// the run's grid draw side by side, each lane from its own copy of the stream moved ahead to its
// column, so that the rows can be walked and the picture read eight pixels at a time. False, with
// nothing drawn or written, on a processor without AVX2.
bool renderJitteredEdgeColumns(const RenderRun& run, uint8_t* out, float r, float lo, float hi,
                               const std::function<void(long percent)>& progress);
