// Blur cost on a 24-megapixel picture beside OpenCV with the same kernel in the same run: the
// buffer Gaussian at radius 10 and 50 (OpenCV's GaussianBlur with size 2r + 1 and the sigma of
// our radius-r table), the per-pixel two-pass Gaussian that the Gaussian effects run, and the
// running-sum box blur (OpenCV's blur with the same window), whose cost must not grow with the
// radius.
#include "Anchors.h"
#include "PostProcess/Additional/BlurKernels.h"
#include "PostProcess/Additional/GaussianBlur.h"
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Filled once, on the first call, and then shared by the benchmarks, so they must leave it
// unchanged. The fixed start value gives the same 96,000,000 bytes on every run.
const std::vector<uint8_t>& picture()
{
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
        uint32_t s = 12345;
        for (auto& b : p) {
            s = s * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very
            // few steps.
            b = uint8_t(s >> 16);
        }
        return p;
    }();
    return px;
}

void BM_GaussianBuffer(benchmark::State& state)
{
    const int r = int(state.range(0));
    // The table is fetched ahead of the timed loop and passed with its length, 2r + 1: 21 weights
    // for radius 10, 101 for radius 50.
    const float* weights = GaussianBlur::sharedGaussianBlur().gaussianMatrixForRadius(uint64_t(r));
    // The vector zeroes its bytes here, so the first touch of the output's memory is not timed.
    std::vector<uint8_t> out(picture().size());
    for (auto _ : state) {
        gaussianBlurARGB(picture().data(), out.data(), kWidth, kHeight, weights, 2 * r + 1, 1);
        benchmark::DoNotOptimize(out.data());
    }
}

// Makes one call per pixel and pass, 48 million an iteration. The first pass covers the whole
// picture before the second starts, since the second takes its input from the texture the first
// fills.
void BM_GaussianPasses(benchmark::State& state)
{
    const int r = int(state.range(0));
    GaussianBlur& g = GaussianBlur::sharedGaussianBlur();
    Texture* tex = tex_create_empty(kWidth, kHeight, 4);
    for (auto _ : state) {
        // Column by column, as the render driver visits pixels.
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y) g.gaussianBlurFirstPassForData(picture().data(), tex, r, 1, x, y);
        // Summing the red results and handing over the sum keeps the compiler from dropping the
        // second pass as unused work.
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
        // Rows are packed, so both strides are 6000 × 4 = 24,000 bytes.
        fast_blur_argb(picture().data(), out.data(), kWidth, kHeight, kWidth * 4, kWidth * 4, r, r);
        benchmark::DoNotOptimize(out.data());
    }
}

#ifdef LUMIVANE_HAVE_OPENCV
// Our weights are exp(−k²·q) with q = 4 / (√(2π)·r²), that is σ = r·√(√(2π) / 8).
void OpenCV_GaussianBlur(benchmark::State& state)
{
    const int r = int(state.range(0));
    // Setting k²·q equal to k² / (2σ²) gives σ² = 1 / (2q) = r²·√(2π) / 8. Radius 10 gives σ ≈
    // 5.60 and radius 50 gives σ ≈ 27.99.
    const double sigma = r * std::sqrt(std::sqrt(2.0 * M_PI) / 8.0);
    // This Mat wraps the shared picture without copying it. The constructor wants a non-const
    // pointer, hence the cast; `src` must stay an input only.
    cv::Mat src(kHeight, kWidth, CV_8UC4, const_cast<uint8_t*>(picture().data()));
    // Filling with zeros touches the memory before timing, and the matching size and type let
    // OpenCV reuse this buffer instead of allocating one.
    cv::Mat dst(kHeight, kWidth, CV_8UC4, cv::Scalar::all(0));
    for (auto _ : state) {
        cv::GaussianBlur(src, dst, cv::Size(2 * r + 1, 2 * r + 1), sigma, sigma, cv::BORDER_REFLECT_101);
        benchmark::DoNotOptimize(dst.data);
    }
}

void OpenCV_Blur(benchmark::State& state)
{
    const int r = int(state.range(0));
    cv::Mat src(kHeight, kWidth, CV_8UC4, const_cast<uint8_t*>(picture().data()));
    cv::Mat dst(kHeight, kWidth, CV_8UC4, cv::Scalar::all(0));
    for (auto _ : state) {
        // The anchor (-1, -1) centres the window on the pixel, and border pixels are repeated
        // outwards.
        cv::blur(src, dst, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    }
}

// A plain copy of the same 96 MB, as a yardstick for what moving the memory alone costs.
void OpenCV_CopyTo(benchmark::State& state)
{
    cv::Mat src(kHeight, kWidth, CV_8UC4, const_cast<uint8_t*>(picture().data()));
    cv::Mat dst(kHeight, kWidth, CV_8UC4, cv::Scalar::all(0));
    for (auto _ : state) {
        src.copyTo(dst);
        benchmark::DoNotOptimize(dst.data);
    }
}
// A fixed iteration count becomes part of the reported name, as in
// "OpenCV_GaussianBlur/10/iterations:3". Changing a count or radius here means changing the names
// in main too.
BENCHMARK(OpenCV_GaussianBlur)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenCV_Blur)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenCV_CopyTo)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

} // namespace

BENCHMARK(BM_GaussianBuffer)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GaussianPasses)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BoxBlur)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // The reporter looks these names up exactly and silently leaves out a pair when either side
    // has not run, as happens to all of them in a build without OpenCV.
    for (const char* r : {"10", "50"}) {
        const std::string a = std::string("OpenCV_GaussianBlur/") + r + "/iterations:3";
        Anchors::compare(std::string("BM_GaussianBuffer/") + r + "/iterations:3", a, "<= 1");
        Anchors::compare(std::string("BM_GaussianPasses/") + r + "/iterations:1", a);
        Anchors::compare(std::string("BM_BoxBlur/") + r + "/iterations:5", std::string("OpenCV_Blur/") + r + "/iterations:5",
                         "<= 1");
    }
    // Here the ratio tells how many plain copies one box blur costs.
    Anchors::compare("BM_BoxBlur/10/iterations:5", "OpenCV_CopyTo/iterations:5");
    // The pairs have to be registered by now, because the table is printed during this call.
    return Anchors::run(argc, argv);
}
