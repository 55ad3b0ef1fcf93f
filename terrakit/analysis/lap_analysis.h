#pragma once
// Cuts every track of a file into laps at fixed distances, at returns to the start, at stops or
// at significant peaks and valleys, and reports each lap as returnLap, a CSV row and a waypoint.
#include <string>

namespace terrakit {

enum LapCommand {
    kLapFixed = 0,
    kLapReturns = 1,
    kLapMoving = 2,
    kLapFixedMarked = 3,
    kLapMarkOnly = 4,
    kLapMovingMarked = 5,
    kLapPeaks = 6
};

struct LapRequest {
    int command = 0;
    bool exportCsv = false;
    double mindist = 0;  // metres a lap must cover before a return to the start ends it
    double interval = 0; // metres between boundaries, or seconds a stop must last
    std::string exportPath;
};

// The answer to a fixed interval that would cut the file into more laps than its points tell
// apart (one lap for each point, or a thousand for a file of fewer): nothing is computed and nothing sent, not even the clearing row.
inline constexpr int kLapIntervalTooShort = -2;

// 0, also for an unknown path (nothing sent); -1 when the export file cannot be created;
// kLapIntervalTooShort.
int analyzeLaps(const std::string& path, const LapRequest& request);

} // namespace terrakit
