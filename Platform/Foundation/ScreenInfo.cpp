/*
 * Keeps the scale in an atomic, so threads can read it during a change.
 */
#include "Foundation/ScreenInfo.h"
#include <atomic>

namespace {
std::atomic<double> g_scale{1.0};
}

double ScreenInfo::backingScaleFactor()
{
    return g_scale.load();
}

void ScreenInfo::setBackingScaleFactor(double scale)
{
    // Zero, negative and NaN all fail this test and store 1.
    g_scale.store(scale > 0 ? scale : 1.0);
}
