// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and
// opens the map-source windows for blending and reference layers as a user would with the
// keyboard: "G&IS Layers" (Ctrl+I) and Options > "&Combo Blending" (Alt+O, C). Each window's
// screenshot is kept as PNG, with its frame, at the size it opens with; then the window is closed
// by its close box, and the program last.
//     xvfb_blend_layers_session <program> <folder for the PNGs>
// Prints "step <name>: <width>x<height> drawn|black on-screen|off-screen" per window and
// "exit: <status>"; a failed step ends the session with "failed: <why>" and status 1.
#include <chrono>
#include <thread>

#include "tests/app/support/xvfb_shots.h"

using namespace xvfbtest;

int main(int argc, char** argv)
{
    FramedSession s;
    if (const int status = beginDriver(s, argc, argv, 2, "xvfb_blend_layers_session <program> <png folder>", 2))
        return status;
    if (const std::string why = startFramed(s, {argv[1]}); !why.empty())
        return failFramed(s, why);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    if (!shootWindow(s, {"ctrl+i"}, "1-gis-layers"))
        return failFramed(s, "Window > GIS Layers");
    if (!shootWindow(s, {"alt+o", "c"}, "2-combo-blending"))
        return failFramed(s, "Options > Combo Blending");
    return finishFramed(s);
}
