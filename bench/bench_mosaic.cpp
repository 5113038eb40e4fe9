// "Mosaic 2" on a 24-megapixel picture (6000 × 4000): the whole mosaic build at the smallest cell
// size (Size 0, 4-pixel cells, about 1.5 million Voronoi sites) beside the default size (9-pixel
// cells), timed in the same run. Prints both times and their ratio.
#include "BenchSupport.h"
#include "PostProcess/PostProcesses/PP_Mosaic.h"
#include <chrono>
#include <cstdio>

namespace {
double seconds(const ImagePtr& picture, double size)
{
    PP_Mosaic e;
    e.param_1()->setValue(size);
    const auto start = std::chrono::steady_clock::now();
    const ImagePtr out = BenchSupport::renderPerPixel(e, picture);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out) std::printf("render failed\n");
    return t;
}
}

int main()
{
    const ImagePtr picture = BenchSupport::gradientPicture(6000, 4000);
    seconds(picture, 0.1); // warm up: first touch of the buffers
    const double def = seconds(picture, 0.1);
    const double smallest = seconds(picture, 0.0);
    std::printf("Mosaic 2, 6000x4000, default size (9 px cells): %.2f s\n", def);
    std::printf("Mosaic 2, 6000x4000, smallest size (4 px cells): %.2f s\n", smallest);
    std::printf("ratio smallest / default: %.2f\n", smallest / def);
    return 0;
}
