/*
 * Keeps the table that gives each mouse mode its name, cursor and help text, and switches the map
 * from one mode to another. mouseModeInfo looks a mode up, and selectMouseMode uses it to store
 * the mode and drop the selection under sceneLock. Once the lock is released, it sets the cursor,
 * shows the help, tells the host and repaints.
 */
#include "terrakit/view/mouse_modes.h"

#include <array>
#include <string>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/status_message.h"

namespace terrakit {

namespace {

constexpr uint32_t kModeMessageMs = 6000;

// The order must follow the mode constants, as the index is mode - kPanMode: the mode two above
// kPanMode gets "rect". A new mode needs its row here and a larger array size.
constexpr std::array<MouseModeInfo, 11> kModes = {{
    {"pan", kPanCursor, "Left click on map to pan.  Right click selects tracks and waypoints."},
    {"zoom", kZoomBoxCursor, "Zoom the map to a specific area by drawing a box around it."},
    {"rect", kBoxSelectCursor, "Select groups of track points by drawing a box around them."},
    {"point", kArrowCursor,
        "Select a track point or waypoint by left clicking.  Del key deletes.  Ins inserts points."},
    {"graph", kProfileCursor, "Click on a track in the map to profile it."},
    {"markwp", kWaypointCursor, "Left click to place a waypoint. Right click on waypoints to edit their attributes."},
    {"draw", kDrawCursor, "Left click to draw a new track.  Right click to save drawn track."},
    {"cuttrack", kSplitCursor, "Left click on a line segment to split a track, deleting the segment."},
    {"reload", kReloadCursor,
        "Left click on a single map tile to force a reload. Or draw a box for (limited) batch map download."},
    {"merge", kMergeCursor,
        "Merge tracks by clicking on them in succession.\n  * Right click for options (reversing, saving merged "
        "tracks)."},
    {"info", kQueryCursor, "Mouse over track points and waypoints to query for info."},
}};

} // namespace

std::optional<MouseModeInfo> mouseModeInfo(int mode)
{
    // Both ends are inclusive; a number outside them gives an empty result, not a wrong row.
    if (mode < kPanMode || mode > kQueryMode)
        return std::nullopt;
    return kModes[static_cast<size_t>(mode - kPanMode)];
}

// The mode and the selection are what a frame and the workers that edit layers read: they change
// under sceneLock. The host hears of it with no lock held.
int selectMouseMode(int16_t mode)
{
    std::string text(kNoModeText);
    const std::optional<MouseModeInfo> info = mouseModeInfo(mode);
    bool alreadyCurrent = false;
    {
        EngineGuard lock(sceneLock);
        // Read before the assignment below, which would make it true in every case. Choosing the
        // current mode again still clears the selection and updates the status bar, but shows no
        // message.
        alreadyCurrent = mode == paintInputs.mouseMode;
        paintInputs.mouseMode = mode;
        if (info) {
            text = info->helpText;
            selection.numSelected = 0;
        }
        clearSelection();
    }
    if (info)
        setMouseCursor(info->cursor);
    if (!alreadyCurrent)
        showStatusMessage(text, kModeMessageMs);
    raise(EventId::updateStatusBar, text);
    Paint(0);
    return 0;
}

} // namespace terrakit
