#pragma once
// The bilinear texture samplers taken apart for row loops. A picture row of an effect that tiles a
// texture over the picture reads the texture at one v (two texture rows and their weight, found
// once per row) and at a u that depends on x alone (two columns and their weight, looked up in a
// table made once per render). The arithmetic is that of tex_get_pixel_bilinear*, so the bytes
// are the same.
//
// A texture read with rows and columns exchanged (u from the picture's y, v from its x) walks down
// the texture's columns along a picture row: every pixel lands in another texture row, and each
// is a cache and TLB miss. Such readers keep a transposed copy and read it along its rows.
#include "PostProcess/Additional/Texture.h"
#include "PostProcess/Additional/Lanes.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace texrows {

// One axis of a bilinear lookup. The second sample sits one past the first, and the last column
// continues the slope of the two before it; a single column reads just itself.
struct Axis {
    int i0 = 0, i1 = 0;
    float w = 0;
};

inline Axis bilinearAxis(float f, int n)
{
    Axis a;
    if (n < 2) return a;
    int i0 = int(std::floor(f));
    if (i0 + 1 >= n) i0 = n - 2;
    if (i0 < 0) i0 = 0;
    a.i0 = i0;
    a.i1 = i0 + 1;
    a.w = f - float(i0);
    return a;
}

// The tiling position: whole turns removed, negatives (and NaN) at 0.
inline float wrapUnit(float u)
{
    if (u >= 1) u -= std::floor(u);
    if (!(u >= 0)) u = 0;
    return u;
}

inline float clampUnit(float u)
{
    if (!(u >= 0)) return 0;
    return u > 1 ? 1 : u;
}

inline bool isEmpty(const Texture* t)
{
    return !t || !t->data || t->width <= 0 || t->height <= 0;
}

// Channels firstChannel .. firstChannel + 2 of the bilinear mix of four pixels, packed red in bits
// 0-7; wx weighs p01 and p11 against p00 and p10, wy the second row against the first.
inline uint32_t mixPacked(const uint8_t* p00, const uint8_t* p01, const uint8_t* p10, const uint8_t* p11, float wx, float wy,
                          int firstChannel)
{
    // The four channels side by side, each lane as the channel on its own.
    using lanes::f4;
    using lanes::i4;
    using lanes::splat;
    const f4 sx = splat(1 - wx), x4 = splat(wx), y4 = splat(wy), sy = splat(1 - wy);
    f4 value = (lanes::bytes(p10) * sx + lanes::bytes(p11) * x4) * y4 + (lanes::bytes(p00) * sx + lanes::bytes(p01) * x4) * sy;
    // Extrapolation at the last column or row may leave 0..255; clamp rather than wrap (as
    // std::clamp does: below the low end, else above the high end).
    value = lanes::select(value < splat(-1.0f), splat(-1.0f), lanes::select(splat(256.0f) < value, splat(256.0f), value));
    i4 iv = __builtin_convertvector(value, i4);
    iv = iv < 0 ? i4{0, 0, 0, 0} : (i4{255, 255, 255, 255} < iv ? i4{255, 255, 255, 255} : iv);
    return uint32_t(iv[firstChannel]) | uint32_t(iv[firstChannel + 1]) << 8 | uint32_t(iv[firstChannel + 2]) << 16;
}

// Where a tiled texture (wrapped u and v) is read along one picture row: the two texture lines
// at the row's coordinate and their weight; a pixel's samples lie `pitch` bytes apart along them.
// `acrossColumns`: the row's coordinate is the texture's u (the lines are columns, or rows of the
// transposed copy) and the per-pixel one its v.
struct Line {
    const uint8_t* at0 = nullptr; // null: an empty texture, which reads as 0
    const uint8_t* at1 = nullptr;
    size_t pitch = 4;
    float w = 0;
    bool acrossColumns = false;

    // Channels from firstChannel of the texture at the per-pixel axis `a`.
    uint32_t sample(const Axis& a, int firstChannel) const
    {
        if (!at0) return 0;
        const uint8_t *a0 = at0 + size_t(a.i0) * pitch, *b0 = at0 + size_t(a.i1) * pitch;
        const uint8_t *a1 = at1 + size_t(a.i0) * pitch, *b1 = at1 + size_t(a.i1) * pitch;
        if (!acrossColumns) return mixPacked(a0, b0, a1, b1, a.w, w, firstChannel);
        return mixPacked(a0, a1, b0, b1, w, a.w, firstChannel);
    }
};

// The texture at a fixed (unwrapped) v; the per-pixel axes run along its width.
inline Line rowLine(const Texture* t, float v)
{
    Line l;
    if (isEmpty(t)) return l;
    const Axis a = bilinearAxis(wrapUnit(v) * float(t->height), t->height);
    l.at0 = t->data + size_t(a.i0) * size_t(t->width) * 4;
    l.at1 = t->data + size_t(a.i1) * size_t(t->width) * 4;
    l.w = a.w;
    return l;
}

// The texture at a fixed (unwrapped) u; the per-pixel axes run along its height. Read from the
// transposed copy when there is one (`transposed`, which may be null), else down the columns.
inline Line columnLine(const Texture* t, const Texture* transposed, float u)
{
    Line l;
    l.acrossColumns = true;
    if (isEmpty(t)) return l;
    const Axis a = bilinearAxis(wrapUnit(u) * float(t->width), t->width);
    l.w = a.w;
    if (!isEmpty(transposed) && transposed->width == t->height && transposed->height == t->width) {
        l.at0 = transposed->data + size_t(a.i0) * size_t(t->height) * 4;
        l.at1 = transposed->data + size_t(a.i1) * size_t(t->height) * 4;
    } else {
        l.at0 = t->data + size_t(a.i0) * 4;
        l.at1 = t->data + size_t(a.i1) * 4;
        l.pitch = size_t(t->width) * 4;
    }
    return l;
}

// The per-pixel axes along the stored rows of a tiled texture n pixels wide, for every picture x
// of 0 .. width − 1; coordOf(x) is the (unwrapped) texture coordinate of column x.
template <class CoordOf>
std::vector<Axis> wrappedAxes(int n, int width, CoordOf coordOf)
{
    std::vector<Axis> axes(size_t(std::max(0, width)));
    for (int x = 0; x < width; ++x) axes[size_t(x)] = bilinearAxis(wrapUnit(coordOf(x)) * float(n), n);
    return axes;
}

// A transposed copy of t (its rows are t's columns); nothing when it cannot be made.
std::shared_ptr<const Texture> transposedCopy(const Texture& t);

// The transposed copy of a bundle texture, made once and kept like the texture itself; nothing
// when it cannot be made.
std::shared_ptr<const Texture> keptTransposed(const QString& name);

} // namespace texrows
