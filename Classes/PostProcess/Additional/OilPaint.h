#pragma once
// Paints a picture with brush strokes: a box-blurred base, then a dense layer of small strokes on
// a jittered grid and a layer of large strokes on a coarser grid, each brush tinted with the
// colour of the source under it. The stroke pattern comes from the engine's `rand` stream, so
// the number and order of draws is part of the look.
#include <cstdint>
#include <vector>

// A brush picture: 4 bytes per pixel, of which only byte 1 matters (0 full paint, 255 none).
struct image_t {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bypr = 0; // row length in bytes
};

// Sets of four reductions of each input brush, largest first; filled only during a call.
extern std::vector<std::vector<image_t>> g_brushes;

// Source and destination are A, R, G, B; the source is only read, bytes 1 to 3 of the destination
// are written. With no brushes only the blurred base is painted.
void oil_paint_filter(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr,
                      float scale, const image_t* brushes, int brush_count);

// oil_paint_filter's bytes at the pixels whose x is a multiple of `step_x` and y a multiple of
// `step_y` only (the rest of the destination is not written), from the same random draws in the
// same order: a preview reads the painting only on its sampled grid, and every stamp's bytes at a
// pixel depend only on that pixel. Steps of 1 are oil_paint_filter itself.
void oil_paint_filter_sampled(const uint8_t* src, uint8_t* dst, int width, int height, int src_bypr, int dst_bypr,
                              float scale, const image_t* brushes, int brush_count, int step_x, int step_y);

// Stamps one brush with its top-left corner at (left_x, top_y): brush byte m ≤ 10 paints the
// colour, m ≥ 245 leaves the picture, anything between mixes (m · d + (255 − m) · c) >> 8.
void draw_image(const uint8_t* brush, uint8_t* dst, int brush_width, int brush_height, int dst_width,
                int dst_height, int brush_bypr, int dst_bypr, int left_x, int top_y, uint8_t red, uint8_t green,
                uint8_t blue);
