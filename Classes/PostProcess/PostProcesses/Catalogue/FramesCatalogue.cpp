/*
 * Lists the picture frames in their own row type, which has no sliders and no class to build. A
 * frame is identified by its gallery number together with its frame number, while the position and
 * the name are what place and label it. The rows are grouped by gallery and their positions run
 * without a gap from 172 to 212.
 */
#include "PostProcess/PostProcesses/Catalogue/Families.h"

namespace {
// The number in the name is not always the frame number. Photo Border 3 is frame 6, G&A Frame 8 is
// frame 9, and Classic Frame 10 is frame 12, because the galleries skip some numbers. Frame
// numbers also repeat between galleries, so frame 1 means nothing without its gallery. The picture
// under the frame is set just for gallery 4. Scale is 1 except for the Photo Borders and G&A
// Frames 9 and 10.
constexpr FrameEntry kEntries[] = {
    // position, name, gallery (its category), gallery number, frame number, picture under the
    // frame, simple frame, scale
    {172, "Photo Border 1", "Photo Borders", 3, 1, false, false, 5},
    {173, "Photo Border 2", "Photo Borders", 3, 2, false, false, 5},
    {174, "Photo Border 3", "Photo Borders", 3, 6, false, false, 5},
    {175, "G&A Frame 1", "Grunge&Analog", 4, 1, true, false, 1},
    {176, "G&A Frame 2", "Grunge&Analog", 4, 2, true, false, 1},
    {177, "G&A Frame 3", "Grunge&Analog", 4, 3, true, false, 1},
    {178, "G&A Frame 4", "Grunge&Analog", 4, 4, true, true, 1},
    {179, "G&A Frame 5", "Grunge&Analog", 4, 5, true, true, 1},
    {180, "G&A Frame 6", "Grunge&Analog", 4, 6, true, true, 1},
    {181, "G&A Frame 7", "Grunge&Analog", 4, 7, true, true, 1},
    {182, "G&A Frame 8", "Grunge&Analog", 4, 9, true, false, 1},
    {183, "G&A Frame 9", "Grunge&Analog", 4, 10, true, true, 7},
    {184, "G&A Frame 10", "Grunge&Analog", 4, 11, true, true, 5},
    {185, "Art Frame 1", "Art", 2, 1, false, false, 1},
    {186, "Art Frame 2", "Art", 2, 2, false, false, 1},
    {187, "Art Frame 3", "Art", 2, 3, false, false, 1},
    {188, "Art Frame 4", "Art", 2, 4, false, false, 1},
    {189, "Art Frame 5", "Art", 2, 5, false, false, 1},
    {190, "Art Frame 6", "Art", 2, 6, false, false, 1},
    {191, "Art Frame 7", "Art", 2, 7, false, false, 1},
    {192, "Art Frame 8", "Art", 2, 8, false, false, 1},
    {193, "Art Frame 9", "Art", 2, 9, false, false, 1},
    {194, "Art Frame 10", "Art", 2, 10, false, false, 1},
    {195, "Art Frame 11", "Art", 2, 11, false, false, 1},
    {196, "Art Frame 12", "Art", 2, 12, false, false, 1},
    {197, "Art Frame 13", "Art", 2, 13, false, false, 1},
    {198, "Art Frame 14", "Art", 2, 14, false, false, 1},
    {199, "Art Frame 15", "Art", 2, 15, false, false, 1},
    {200, "Art Frame 16", "Art", 2, 16, false, false, 1},
    {201, "Classic Frame 1", "Classic", 1, 1, false, false, 1},
    {202, "Classic Frame 2", "Classic", 1, 2, false, false, 1},
    {203, "Classic Frame 3", "Classic", 1, 3, false, false, 1},
    {204, "Classic Frame 4", "Classic", 1, 4, false, false, 1},
    {205, "Classic Frame 5", "Classic", 1, 6, false, false, 1},
    {206, "Classic Frame 6", "Classic", 1, 7, false, false, 1},
    {207, "Classic Frame 7", "Classic", 1, 8, false, false, 1},
    {208, "Classic Frame 8", "Classic", 1, 9, false, false, 1},
    {209, "Classic Frame 9", "Classic", 1, 10, false, false, 1},
    {210, "Classic Frame 10", "Classic", 1, 12, false, false, 1},
    {211, "Classic Frame 11", "Classic", 1, 13, false, false, 1},
    {212, "Classic Frame 12", "Classic", 1, 14, false, false, 1},
};
} // namespace

std::span<const FrameEntry> frameEntries()
{
    return kEntries;
}
