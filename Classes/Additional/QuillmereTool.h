#pragma once
// The editor window's tools, one active at a time. The window controller switches between them;
// the canvas and the effect browser ask for or request a tool through their delegates.
#include <cstddef>

enum class QuillmereTool {
    EffectsStrip = 0,
    RotateAndFlip = 1,
    Crop = 2,
    // 3 was never a tool.
    EffectPanel = 4,
    MaskPainter = 5,
    Adjust = 6,
};

// Slots for per-tool tables, indexed by the tool.
inline constexpr std::size_t kQuillmereToolSlots = 7;
inline constexpr std::size_t toolSlot(QuillmereTool tool)
{
    return static_cast<std::size_t>(tool);
}
