#pragma once
// What the engine needs to know of the screen without linking the GUI: the backing scale factor
// of the main screen, which the application sets at start-up (1 until then).
class ScreenInfo {
public:
    static double backingScaleFactor();
    static void setBackingScaleFactor(double scale);
};
