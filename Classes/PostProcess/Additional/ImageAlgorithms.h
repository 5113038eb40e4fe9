#pragma once
// Whole-picture routines no effect of the catalogue uses: an oil-paint look, region-growing flat
// colours, a stack blur, RGB to HSV, and line and quadrilateral helpers. Pictures are 4-byte
// pixels with rows of the given length.
#include <cstdint>
#include <vector>

// Oil-paint look: each pixel becomes the mean colour of the intensity levels around it within
// radius trunc(size) / 2, weighted toward the most frequent levels. Intensities 0..255 fall into
// 64 levels of four.
void oilify(const uint8_t* src, uint8_t* dst, int width, int height, float size);

struct point_t {
    int x, y, grey;
};

// Flat regions grown from each unpainted pixel over 8-connected neighbours whose grey is within
// `tolerance` of the seed's, each painted with its mean colour (bytes 1..3; byte 0 marks painted).
void watercolor(const uint8_t* src, uint8_t* dst, int width, int height, int tolerance);

// Stack blur of bytes 1, 2, 3 of every pixel in place (triangle weights, edges clamped); byte 0
// becomes 255. Nothing happens for a radius below 1.
void stack_blur(uint32_t* pixels, int width, int height, int radius);

// r, g, b 0..1 to hue, saturation and value 0..1.
void RGBtoHSV(float r, float g, float b, float* h, float* s, float* v);

// The crossing of a1·x + b1·y + c1 = 0 and a2·x + b2·y + c2 = 0; false for (nearly) parallel lines.
bool intersect(float* x, float* y, float a1, float b1, float c1, float a2, float b2, float c2);
// Whether two lines' coefficients are (nearly) proportional.
bool equivalent(float a1, float b1, float c1, float a2, float b2, float c2);
// Signed distance of (x, y) from the line of normal angle `angle` (radians) at `distance`.
float dist_to_line(float angle, float distance, float x, float y);
// The two points where the line cos(a)·x + sin(a)·y = distance (a in degrees) crosses the border
// of 0..width × 0..height; false unless there are exactly two.
bool intersect_line_rect(float* x1, float* y1, float* x2, float* y2, float angleDeg, float distance, float width,
                         float height);

// The 8-connected line writing the whole 32-bit `value` into every pixel inside the buffer.
void draw_line(uint32_t* buffer, int width, int height, int bypr, int x1, int y1, int x2, int y2, uint32_t value);
// Lowers mins[y] and raises maxs[y] to every x the line visits, for rows rowFirst..rowLast; the
// arrays are indexed by row − rowFirst.
void MinMaxLine(int* mins, int* maxs, int rowFirst, int rowLast, int x1, int y1, int x2, int y2);
// Sum of the bytes of a one-byte-per-pixel buffer inside the quadrilateral of the four corners.
int64_t get_quadr_brightness(const uint8_t* buffer, int width, int height, int bypr, const int xs[4], const int ys[4]);
// Sets byte 2 of every 4-byte pixel inside the quadrilateral to 255. Corners must lie in rows
// −height..2·height − 1; otherwise nothing is drawn and false is answered.
bool fill_quadr(uint8_t* buffer, int width, int height, int bypr, const int xs[4], const int ys[4]);
