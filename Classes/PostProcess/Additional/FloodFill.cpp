/*
 * Entry points over the traversals in FloodFill.h, supplying only the access to the buffer.
 */
#include "PostProcess/Additional/FloodFill.h"
#include <memory>

void flood_fill(uint8_t* buffer, int width, int height, int bypr, int x, int y, uint32_t value)
{
    CPixelProcessorBase pp(buffer, width, height, bypr);
    // The segment stack is large; keep it off the worker's stack.
    auto fill = std::make_unique<CFloodFill<CPixelProcessorBase>>(pp, x, y, value);
    fill->process();
}

void draw_line_alpha(uint8_t* buffer, int width, int height, int bypr, int x1, int y1, int x2, int y2, uint8_t value)
{
    walk_line(x1, y1, x2, y2, [&](long long x, long long y) {
        // Points outside are skipped one by one, so a line may start or end beyond the buffer.
        if (x >= 0 && x < width && y >= 0 && y < height) buffer[size_t(y) * size_t(bypr) + size_t(x) * 4] = value;
    });
}
