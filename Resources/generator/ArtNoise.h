#pragma once
// Deterministic noise and colour helpers of the artwork generator. Everything here is a pure
// function of its arguments and seeds, so the tool writes the same pictures on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace art {

constexpr float kPi = 3.14159265358979f;

struct RGBf {
    float r = 0, g = 0, b = 0;
};

inline RGBf rgb(float r, float g, float b) { return {r, g, b}; }
inline RGBf gray(float v) { return {v, v, v}; }
inline RGBf operator+(RGBf a, RGBf b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline RGBf operator-(RGBf a, RGBf b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline RGBf operator*(RGBf a, RGBf b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline RGBf operator*(RGBf a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline RGBf operator*(float k, RGBf a) { return a * k; }
inline RGBf mix(RGBf a, RGBf b, float t) { return a + (b - a) * t; }
inline float mixf(float a, float b, float t) { return a + (b - a) * t; }
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float smoothstep(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float fract(float x) { return x - std::floor(x); }
inline int pmod(int a, int m) { int r = a % m; return r < 0 ? r + m : r; }

inline uint32_t hash3(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
// A value in 0..1 for a lattice point.
inline float rnd(int x, int y, uint32_t seed) { return float(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f); }

// Smooth value noise in 0..1. A positive period makes it repeat every `px` (or `py`) units.
inline float vnoise(float x, float y, uint32_t seed, int px = 0, int py = 0)
{
    float fx = std::floor(x), fy = std::floor(y);
    int x0 = int(fx), y0 = int(fy), x1 = x0 + 1, y1 = y0 + 1;
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    if (px > 0) { x0 = pmod(x0, px); x1 = pmod(x1, px); }
    if (py > 0) { y0 = pmod(y0, py); y1 = pmod(y1, py); }
    float a = rnd(x0, y0, seed), b = rnd(x1, y0, seed), c = rnd(x0, y1, seed), d = rnd(x1, y1, seed);
    return mixf(mixf(a, b, tx), mixf(c, d, tx), ty);
}

// Fractal sum of value noise in 0..1; periods double with each octave so the sum stays periodic.
inline float fbm(float x, float y, uint32_t seed, int octaves, int px = 0, int py = 0)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * vnoise(x, y, seed + uint32_t(i) * 1013u, px, py);
        norm += amp;
        x *= 2;
        y *= 2;
        px *= 2;
        py *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

// A small counter-based generator for placing spots, scratches and strokes.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        uint32_t xorshifted = uint32_t(((state >> 18u) ^ state) >> 27u);
        uint32_t rot = uint32_t(state >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
    float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); }
    float range(float a, float b) { return a + (b - a) * uniform(); }
};

inline RGBf hsv(float h, float s, float v)
{
    h = fract(h) * 6;
    int i = int(h);
    float f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

} // namespace art
