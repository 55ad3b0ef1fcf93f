/*
 * Holds the one RoomWindows that all callers share, built on first use.
 */
#include "app/main/room_windows.h"

namespace mapwright {

RoomWindows& roomWindows()
{
    static RoomWindows windows;
    return windows;
}

} // namespace mapwright
