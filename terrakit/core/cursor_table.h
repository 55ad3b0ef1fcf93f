#pragma once
// The control's cursor table: the engine names a cursor by its index here, and the host draws
// the picture that index stands for.
#include <array>
#include <cstdint>

namespace terrakit {

enum CursorIndex : int {
    kPanCursor = 0,
    kPanHeldCursor = 1,
    kBoxSelectCursor = 2,
    kBoxSelectedCursor = 3,
    kArrowCursor = 4,
    kZoomBoxCursor = 5, // also over a photo thumbnail in pan mode
    kProfileCursor = 6,
    kReloadCursor = 7,
    kWaypointCursor = 8,
    kSplitCursor = 9,
    kDrawCursor = 10,
    kWaitCursor = 11, // during repaints started from the keyboard
    kMergeCursor = 12,
    kLinkCursor = 13, // over the map attribution link
    kQueryCursor = 14,
    kCursorCount = 15,
};

// The resource each entry was loaded from; the system's arrow and wait cursors have none.
inline constexpr int kSystemCursor = 0;
inline constexpr std::array<int16_t, kCursorCount> kCursorResources = {
    201, 202, 203, 204, kSystemCursor, 205, 206, 207, 208, 209, 212, kSystemCursor, 253, 260, 262};

inline constexpr bool isCursorIndex(int index) { return index >= 0 && index < kCursorCount; }

} // namespace terrakit
