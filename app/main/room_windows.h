#pragma once
// Windows one room shows on behalf of another that may not include it (window rooms include only
// the rooms below them): the owning room sets the opener when it connects.
#include <functional>

namespace mapwright {

struct RoomWindows {
    // The downloaded-track merge dialog (the GPS room's), shown by the maintenance panel.
    std::function<void()> showDownloadedTrackMerge;
};

RoomWindows& roomWindows();

} // namespace mapwright
