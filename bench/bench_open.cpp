// Opening a 100-megapixel JPEG the way the editor opens a picture above its 32-megapixel limit:
// decoded band by band and scaled while it is read. Time and peak memory beside a plain
// full-size decode of the same file (and libvips' shrink-on-load thumbnail where installed).
#ifdef LUMIVANE_HAVE_VIPS
#include <vips/vips.h> // before Qt, whose "signals" keyword glib's headers use as a name
#endif
#include "Graphics/ImageFile.h"
#include "Graphics/ImageScaleDown.h"
#include "ResidentMemory.h"
#include "TestJpeg.h"
#include <OpenImageIO/imageio.h>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 10000; // 100 megapixels
constexpr double kLimit = 32000000.0;

const QString& largeJpeg()
{
    static QTemporaryDir dir;
    static const QString path = TestJpeg::write(dir.filePath("large.jpg"), kSide, kSide, 1, 8);
    return path;
}

// The scaled picture's bytes, the memory goal's unit.
double scaledBytes()
{
    const QSize s = scaledDownImageSize(kSide, kSide, kLimit);
    return double(s.width()) * s.height() * 4.0;
}

// Seconds and peak bytes of the last run of each, for the ratios printed at the end.
struct Figure {
    double seconds = 0, peak = 0;
};
Figure g_open, g_full, g_vips;

template <class F> Figure measure(F&& work)
{
    Figure f;
    const auto start = std::chrono::steady_clock::now();
    f.peak = ResidentMemory::peakBytesOf(work);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return f;
}

void OpenLargeScaledWhileReading(benchmark::State& state)
{
    const QString path = largeJpeg();
    ImageFileReadOptions options;
    options.maxPixels = kLimit;
    for (auto _ : state) {
        g_open = measure([&] {
            ImageFileContents c = readImageFileContents(path, options);
            benchmark::DoNotOptimize(c.image);
            if (!c.image) state.SkipWithError("the picture did not open");
        });
    }
    const double peak = g_open.peak;
    // The goal: under twice the scaled picture plus the decoder's band (64 rows of floats).
    const double band = double(kSide) * 64 * 3 * 4 + double(kSide) * 64 * 4;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_scaled_x"] = peak / scaledBytes();
    state.counters["peak_within_goal"] = peak < 2.0 * scaledBytes() + band ? 1 : 0;
}
BENCHMARK(OpenLargeScaledWhileReading)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Anchor: the same file decoded whole at full size, as opening did before it scaled while reading.
void FullSizeDecodeAnchor(benchmark::State& state)
{
    const std::string path = largeJpeg().toStdString();
    for (auto _ : state) {
        g_full = measure([&] {
            auto in = OIIO::ImageInput::open(path);
            std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
            in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, px.data(), 4);
            benchmark::DoNotOptimize(px.data());
        });
    }
    const double peak = g_full.peak;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_scaled_x"] = peak / scaledBytes();
}
BENCHMARK(FullSizeDecodeAnchor)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef LUMIVANE_HAVE_VIPS
// Anchor: libvips' thumbnail to the same long side, which shrinks inside the JPEG decoder.
void VipsThumbnailAnchor(benchmark::State& state)
{
    const QSize s = scaledDownImageSize(kSide, kSide, kLimit);
    const std::string path = largeJpeg().toStdString();
    for (auto _ : state) {
        g_vips = measure([&] {
            VipsImage* out = nullptr;
            if (vips_thumbnail(path.c_str(), &out, s.width(), nullptr) == 0) {
                size_t size = 0;
                void* mem = vips_image_write_to_memory(out, &size);
                benchmark::DoNotOptimize(mem);
                g_free(mem);
                g_object_unref(out);
            }
        });
    }
    const double peak = g_vips.peak;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_scaled_x"] = peak / scaledBytes();
}
BENCHMARK(VipsThumbnailAnchor)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef LUMIVANE_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0);
#endif
    if (largeJpeg().isEmpty()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_open.seconds > 0 && g_full.seconds > 0)
        std::printf("open scaled / full-size decode: time %.2fx, peak memory %.2fx\n", g_open.seconds / g_full.seconds,
                    g_open.peak / g_full.peak);
    if (g_open.seconds > 0 && g_vips.seconds > 0)
        std::printf("open scaled / libvips thumbnail: time %.2fx, peak memory %.2fx\n", g_open.seconds / g_vips.seconds,
                    g_open.peak / std::max(1.0, g_vips.peak));
    return 0;
}
