#pragma once
// Colour-island segmentation: labels grow from the picture's border (background) and from a disc
// around a seed point (foreground), each cell taken over by the neighbour whose strength, weakened
// by their colour distance, beats its own. The cell table lives on between calls for pictures of
// one size, so later seeds refine the earlier result; a picture of another size starts afresh.
#include <cstdint>

// Writes 255 into all four bytes of the foreground pixels of `pixels` (A, R, G, B rows of `bypr`
// bytes) and 0 into the rest. The four trailing values are not used.
void fill_color_island(uint8_t* pixels, int width, int height, int bypr, int seedX, int seedY, float a = 0, float b = 0,
                       float c = 0, float d = 0);

// Forgets the kept cell table.
void reset_color_island();
