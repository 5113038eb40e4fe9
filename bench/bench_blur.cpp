// Blur cost on a 24-megapixel picture: the buffer Gaussian and the per-pixel two-pass Gaussian
// that the Gaussian effects run, at radius 10 and 50, and the running-sum box blur, whose cost
// must not grow with the radius.
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const std::vector<uint8_t>& picture()
{
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
        uint32_t s = 12345;
        for (auto& b : p) {
            s = s * 1103515245u + 12345u;
            b = uint8_t(s >> 16);
        }
        return p;
    }();
    return px;
}

void BM_GaussianBuffer(benchmark::State& state)
{
    const int r = int(state.range(0));
    const float* weights = GaussianBlur::sharedGaussianBlur().gaussianMatrixForRadius(uint64_t(r));
    std::vector<uint8_t> out(picture().size());
    for (auto _ : state) {
        gaussianBlurARGB(picture().data(), out.data(), kWidth, kHeight, weights, 2 * r + 1, 1);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_GaussianPasses(benchmark::State& state)
{
    const int r = int(state.range(0));
    GaussianBlur& g = GaussianBlur::sharedGaussianBlur();
    Texture* tex = tex_create_empty(kWidth, kHeight, 4);
    for (auto _ : state) {
        // Column by column, as the render driver visits pixels.
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y) g.gaussianBlurFirstPassForData(picture().data(), tex, r, 1, x, y);
        float sink = 0;
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y) sink += g.gaussianBlurSecondPassForTexture(tex, r, 1, x, y).r;
        benchmark::DoNotOptimize(sink);
    }
    tex_free(tex);
}

void BM_BoxBlur(benchmark::State& state)
{
    const int r = int(state.range(0));
    std::vector<uint8_t> out(picture().size());
    for (auto _ : state) {
        fast_blur_argb(picture().data(), out.data(), kWidth, kHeight, kWidth * 4, kWidth * 4, r, r);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_GaussianBuffer)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GaussianPasses)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BoxBlur)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
