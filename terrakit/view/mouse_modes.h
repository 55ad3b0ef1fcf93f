#pragma once
// The eleven mouse modes of the map window: what the host's toolbar calls each, its cursor and
// the help text the host shows when it becomes current.
#include <cstdint>
#include <optional>
#include <string_view>

#include "terrakit/core/cursor_table.h"

namespace terrakit {

enum MouseMode : int16_t {
    kPanMode = 1,
    kZoomBoxMode = 2,
    kBoxSelectMode = 3,
    kPointMode = 4,
    kProfileMode = 5,
    kWaypointMode = 6,
    kDrawMode = 7,
    kSplitMode = 8,
    kReloadMode = 9,
    kMergeMode = 10,
    kQueryMode = 11,
};

struct MouseModeInfo {
    std::string_view toolbarKey;
    CursorIndex cursor;
    std::string_view helpText;
};

// The text of any value that is not a mode.
inline constexpr std::string_view kNoModeText = "No Mode";

// The table row of a mode; none for a value outside 1 to 11.
std::optional<MouseModeInfo> mouseModeInfo(int mode);

// Makes mode current: its cursor, its help text (on the map for a while when the mode changed,
// and always on the host's status bar), the selection cleared, the map repainted. A value that
// is no mode is stored all the same but keeps the cursor and the selection. Answers 0.
int selectMouseMode(int16_t mode);

} // namespace terrakit
