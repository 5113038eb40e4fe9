#pragma once
// The kernel "SetAlpha": every pixel of its one input with its opacity replaced by the first
// argument (0 transparent, 1 opaque), colour kept. The crop uses it to make its result opaque.
#include "CoreImage/CIKernel.h"

namespace SetAlphaKernel {
// Registers the kernel under "SetAlpha" once per process; later calls do nothing.
void registerOnce();
CIPixel apply(CIPixel premultiplied, float alpha);
}
