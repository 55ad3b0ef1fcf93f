#pragma once
// What windows above the main window follow of the view: a resize of the map, a new zoom, a new
// range of the track shading and a switch between the 2-D and the 3-D view. A room adds its handlers in its RoomConnection; the
// main window runs them after its own handling.
#include <functional>
#include <map>
#include <string>

namespace forms {
class Form;
class PictureBox;
} // namespace forms

namespace mapwright {

// The profile window while it is showing, and its chart; both null while none shows.
struct ShownProfile {
    forms::Form* window = nullptr;
    forms::PictureBox* chart = nullptr;
};

// Each list is keyed by the room's own name, so that a later load of the main window replaces
// what an earlier one added.
using ViewHookList = std::map<std::string, std::function<void()>>;

struct ViewHooks {
    ViewHookList mapResized;
    ViewHookList zoomChanged;
    ViewHookList shadingRangeChanged;
    ViewHookList viewModeChanged;
    // The blend values changed from the map's keys (already in the settings variables), and the
    // blend's tile sets changed by a command of the main window.
    ViewHookList blendChanged;
    ViewHookList blendTileSetsChanged;
    // The view export appends the profile's chart below the map; the profile room answers it.
    std::function<ShownProfile()> shownProfile;
};

ViewHooks& viewHooks();
void RunViewHooks(const ViewHookList& hooks);

} // namespace mapwright
