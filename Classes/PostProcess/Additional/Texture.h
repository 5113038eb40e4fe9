#pragma once
// Auxiliary pixel data beside the working bitmap: a plain record of width × height × 4 bytes
// that effects make in their preparation step and free with tex_free when the run ends.
//
// The byte order inside a pixel is the source's: A, R, G, B when made from the working bitmap,
// R, G, B, A when made from a bundle picture; the samplers come in variants for both.
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>

struct Texture {
    uint8_t* data = nullptr; // owned; rows of width × 4 bytes, top row first
    int width = 0;
    int height = 0;
    int bpp = 4; // bytes per pixel, always 4
};

// `bpp` arguments are accepted for the callers' sake and ignored: every texture has 4 bytes per
// pixel. Sizes below 0 count as 0.
Texture* tex_create_empty(int width, int height, int bpp);
Texture* tex_create_copy(int width, int height, const uint8_t* src, int bpp);
// A copy resampled (nearest) to (int)(sx · width) × (int)(sy · height), each side at least 10.
Texture* tex_create(int width, int height, const uint8_t* src, int bpp, float sx, float sy);
// As tex_create with every byte b stored as 255 − b, alpha included.
Texture* tex_create_inv(int width, int height, const uint8_t* src, int bpp, float sx, float sy);
// As tex_create with a contrast about 128 on bytes 1 to 3, optionally turned grey first.
Texture* tex_create_ct_bw(int width, int height, const uint8_t* src, int bpp, bool grey, float sx, float sy,
                          float contrast);
void tex_free(Texture* t);

// Box mean of bytes 1, 2, 3 over every step-th position of the 2r window, packed as
// 0xFF000000 + mean3 · 65536 + mean2 · 256 + mean1.
uint32_t tex_blur_pixel(const Texture* t, int x, int y, int r, int step);
void tex_blur(Texture* t, int r, int step);

// Packed colours: red in bits 0-7, green 8-15, blue 16-23. The nearest samplers set bits 24-31
// to 0xFF, the bilinear ones leave them 0. An empty texture reads as 0; one under 2 pixels wide
// or high reads its single column or row.
uint32_t tex_get_pixel_nearest(const Texture* t, float u, float v);      // A, R, G, B data
uint32_t tex_get_pixel_nearest_rgba(const Texture* t, float u, float v); // R, G, B, A data
// u and v clamped to 0..1.
uint32_t tex_get_pixel_bilinear(const Texture* t, float u, float v);
// u and v wrap (the texture tiles); negatives clamp to 0.
uint32_t tex_get_pixel_bilinear_argb(const Texture* t, float u, float v);
// The two columns (or rows) of n that tex_get_pixel_bilinear reads at u.
std::pair<int, int> tex_bilinear_taps(float u, int n);
uint32_t tex_get_pixel_bilinear_rgba(const Texture* t, float u, float v);

// The bundle picture `name` (with its extension, or else tried as "name.jpg" then "name.png")
// as R, G, B, A premultiplied bytes; a 0 × 0 texture when there is no such picture.
Texture* tex_create_from_file(const QString& name);
// The same, shared and kept for the next render (BundleCache): papers and grains are read once.
std::shared_ptr<const Texture> tex_kept_from_file(const QString& name);
