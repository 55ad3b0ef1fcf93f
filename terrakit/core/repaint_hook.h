#pragma once
// How the rooms below the map view ask it for a frame without including it: the layer store and
// point editing repaint after a change and fit the view to the first file opened; a DEM file
// loading for the 3-D model keeps the build's progress screen moving. The view installs its
// functions when the library loads; until then a request does nothing.
#include <cstdint>
#include <string>

namespace terrakit {

struct RepaintHook {
    // Draws one frame; with stampTick set the tiles are composed again.
    void (*repaint)(uint8_t stampTick) = nullptr;
    // Moves the view so that the layer loaded from this path fills it.
    void (*fitToLayer)(const std::string& path) = nullptr;
    // While the 3-D model is being built, asks for its progress screen to be drawn again.
    void (*pingModelProgress)() = nullptr;
};

// Answers the hook it replaces, so that a test can put the view's back.
RepaintHook installRepaintHook(const RepaintHook& hook);

void requestRepaint(uint8_t stampTick);
void fitViewToLayer(const std::string& path);
void pingModelProgress();

} // namespace terrakit
