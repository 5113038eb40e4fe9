#pragma once
// A colour of three single-precision channels, nominally 0..1: the result of every per-pixel
// function and the operand of the blend modes and kernels.
struct rgb_t {
    float r = 0, g = 0, b = 0;
};
