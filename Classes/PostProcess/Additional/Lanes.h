#pragma once
// Four pixels at a time for the row entries of row-parallel effects, written with the compiler's
// vector types so that a formula reads as it does per pixel: every operation is the per-lane
// operation of the scalar code, in the same precision, so the bytes stay the same. A branch of the
// scalar code becomes a select of both sides (`select`), which is exact as long as both sides are
// computed the way the scalar code would compute the one it takes.
#include "PostProcess/PostProcess.h"
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The four-double vectors live in registers inside inline code only; no call passes them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lanes {

typedef float f4 __attribute__((vector_size(16)));
typedef double d4 __attribute__((vector_size(32)));
typedef int32_t i4 __attribute__((vector_size(16)));
typedef int64_t l4 __attribute__((vector_size(32)));

inline f4 splat(float v) { return f4{v, v, v, v}; }

// The four bytes of one pixel as it is stored, one lane each: a formula that treats the channels
// alike computes them together, each lane as the scalar code computes its channel.
inline f4 bytes(const uint8_t* p)
{
#ifdef __SSE2__
    // GCC converts a byte vector lane by lane; widening with zeros is four instructions.
    int32_t v;
    std::memcpy(&v, p, 4);
    const __m128i z = _mm_setzero_si128();
    return f4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), z), z)));
#else
    return f4{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
#endif
}
inline d4 splatd(double v) { return d4{v, v, v, v}; }
inline d4 wide(f4 v) { return __builtin_convertvector(v, d4); }
inline f4 narrow(d4 v) { return __builtin_convertvector(v, f4); }
inline f4 select(i4 mask, f4 a, f4 b) { return mask ? a : b; }
// std::max and std::min as the scalar code calls them.
inline f4 max(f4 a, f4 b) { return a < b ? b : a; }
inline f4 min(f4 a, f4 b) { return b < a ? b : a; }

// The channel bytes of four pixels of row y at x0 + (i .. i+3) × step, each × 1/255 as the effects
// read them.
struct Pixels {
    f4 r, g, b;
};
inline Pixels load(const SourcePixels& src, int y, int x0, int step, int i)
{
    const uint8_t* p = src.at(x0 + i * step, y);
    const size_t stride = size_t(step) * 4;
    i4 px;
    for (int k = 0; k < 4; ++k) {
        // Through a plain value: a lane of a vector has no address of its own for every compiler.
        int32_t v;
        std::memcpy(&v, p + size_t(k) * stride, 4);
        px[k] = v;
    }
    const f4 kByte = splat(0.003921569f);
    return {__builtin_convertvector((px >> 8) & 0xff, f4) * kByte, __builtin_convertvector((px >> 16) & 0xff, f4) * kByte,
            __builtin_convertvector((px >> 24) & 0xff, f4) * kByte};
}

inline void store(float* r, float* g, float* b, int i, f4 R, f4 G, f4 B)
{
    std::memcpy(r + i, &R, sizeof R);
    std::memcpy(g + i, &G, sizeof G);
    std::memcpy(b + i, &B, sizeof B);
}

// The row in blocks of four by `block(i)`, the rest pixel by pixel through the effect's own function.
template <class Effect, class Block>
inline void row(Effect& e, const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b,
                Block block)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) block(i);
    for (; i < count; ++i) {
        const rgb_t c = e.Effect::process_pixel_x(run, x0 + i * step, y, pass);
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}

// Eight pixels at a time, for builds with wider registers: the same operations on twice the lanes.
typedef float f8 __attribute__((vector_size(32)));
typedef double d8 __attribute__((vector_size(64)));
typedef int32_t i8 __attribute__((vector_size(32)));
inline d8 wide(f8 v) { return __builtin_convertvector(v, d8); }
inline f8 narrow(d8 v) { return __builtin_convertvector(v, f8); }
inline f8 select(i8 mask, f8 a, f8 b) { return mask ? a : b; }
inline f8 max(f8 a, f8 b) { return a < b ? b : a; }
inline f8 min(f8 a, f8 b) { return b < a ? b : a; }

// Forms for either width F (f4 or f8): a value in every lane, the pixels' channels, the stores and
// the row in blocks of as many pixels as F has lanes.
template <class F>
inline F all(float v)
{
    return F{} + v;
}
template <class F>
using WideOf = decltype(wide(F{}));
template <class F>
inline WideOf<F> allWide(double v)
{
    return WideOf<F>{} + v;
}
template <class F>
constexpr int lanesOf = int(sizeof(F) / sizeof(float));
template <class F>
struct PixelsOf {
    F r, g, b;
};
template <class F>
inline PixelsOf<F> loadOf(const SourcePixels& src, int y, int x0, int step, int i)
{
    using I = decltype(F{} < F{});
    const uint8_t* p = src.at(x0 + i * step, y);
    const size_t stride = size_t(step) * 4;
    I px;
    for (int k = 0; k < lanesOf<F>; ++k) {
        int32_t v;
        std::memcpy(&v, p + size_t(k) * stride, 4);
        px[k] = v;
    }
    const F kByte = all<F>(0.003921569f);
    return {__builtin_convertvector((px >> 8) & 0xff, F) * kByte, __builtin_convertvector((px >> 16) & 0xff, F) * kByte,
            __builtin_convertvector((px >> 24) & 0xff, F) * kByte};
}
template <class F>
inline void storeOf(float* r, float* g, float* b, int i, F R, F G, F B)
{
    std::memcpy(r + i, &R, sizeof R);
    std::memcpy(g + i, &G, sizeof G);
    std::memcpy(b + i, &B, sizeof B);
}
template <class F, class Effect, class Block>
inline void rowOf(Effect& e, const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b,
                  Block block)
{
    int i = 0;
    for (; i + lanesOf<F> <= count; i += lanesOf<F>) block(i);
    for (; i < count; ++i) {
        const rgb_t c = e.Effect::process_pixel_x(run, x0 + i * step, y, pass);
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
}

// Machines with AVX2 run a row function's vectors with it: a double vector is one register there
// instead of two, at the same per-lane operations (no fused multiply-add, which would round
// differently). The row function is inlined whole into either build.
// Tests turn them off to check the other builds on the same machine.
inline bool g_avx2 = __builtin_cpu_supports("avx2");
inline bool g_avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                       __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
inline bool hasAvx2() { return g_avx2; }
inline bool hasAvx512() { return g_avx512 && g_avx2; }
template <auto Row, class... A>
__attribute__((target("avx2"), flatten)) void rowAvx2(A... a)
{
    Row(a...);
}
template <auto Row, class... A>
__attribute__((flatten)) void rowBase(A... a)
{
    Row(a...);
}
template <auto Row, class... A>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"), flatten)) void rowAvx512(A... a)
{
    Row(a...);
}
// Wide(a...) with AVX-512 or AVX2 where the processor has them, else Narrow(a...).
template <auto Wide, auto Narrow, class... A>
inline void dispatchWide(A... a)
{
    if (hasAvx512())
        rowAvx512<Wide, A...>(a...);
    else if (hasAvx2())
        rowAvx2<Wide, A...>(a...);
    else
        rowBase<Narrow, A...>(a...);
}
// Row(a...) in the build for this processor.
template <auto Row, class... A>
inline void dispatch(A... a)
{
    if (hasAvx2())
        rowAvx2<Row, A...>(a...);
    else
        rowBase<Row, A...>(a...);
}

} // namespace lanes
