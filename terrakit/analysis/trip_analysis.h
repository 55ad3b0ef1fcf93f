#pragma once
// The batch trip analysis: a folder of visitors' recordings turned into trips between intercept
// polygons, with the locations each trip visited, for how long, on foot or by car, and in which
// order, written as "statout.csv", "triproutes.csv" and a log of the rules applied.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/port/safe_file.h"

#include "terrakit/model/records.h"

namespace terrakit {

// Limits of one trip's record; what goes beyond is not recorded.
inline constexpr size_t kMostLocationPolygons = 1000;
inline constexpr int kMostVisitsPerPolygon = 5;
inline constexpr size_t kMostItineraryEntries = 1000;
inline constexpr size_t kMostItineraryText = 2000;

struct RecordedVisit {
    int32_t duration = 0; // seconds
    bool onFoot = false;
    float distance = 0; // metres moved
    int32_t stopped = 0;
};

struct ItineraryEntry {
    int32_t polygon = 0;
    int32_t arrival = 0;
    int32_t departure = -1; // -1: not recorded
};

struct TripRecord {
    int32_t origin = -1, exitOrigin = -1, access = -1;
    double accuracy = -1; // metres
    // Per location polygon.
    std::vector<std::vector<RecordedVisit>> visits;
    std::vector<int32_t> totalDuration, totalStopped, totalDistance, openEntry;
    std::string itineraryText;
    float maxSpeed = 0; // metres per second
    float avgSpeed = 0; // metres per hour
    int32_t startTime = 0, endTime = 0, tripTime = 0, stoppedTime = 0;
    std::vector<ItineraryEntry> entries;
};

// The records of the last run.
extern std::vector<TripRecord> trips;

// Writes the three outputs of a run over the recordings (each cut to its first track and then to
// its trip) into their writers; the caller puts them in their files (commit) once the run is over.
struct TripOutputs {
    port::SafeFileWriter* log = nullptr;
    port::SafeFileWriter* statout = nullptr;
    port::SafeFileWriter* triproutes = nullptr;
};
struct TripPolygons {
    const Layer& locations;
    const Layer& intercepts;
    const Layer& network;
    const Layer& access;
};
int AnalyzeTrips(const TripOutputs& out, bool doNetwork, const TripPolygons& polygons, std::vector<Layer>& recordings);

// Metres as miles ("%.3f"), nautical miles or kilometres ("%.2f") by the unit setting.
std::string distanceText(double metres);

} // namespace terrakit
