#pragma once
// The race-tracking replay: a race's event list, then one event with its route, checkpoints and
// one rider layer per satellite-messenger feed, all fetched from the data-download host. The jobs
// run on the race-tracking thread and send their rows to the host as posted texts; the show, hide
// and clear operations run on the UI thread and leave the repaint to their caller.
//
// Nothing is written to the current folder: the texts are read in memory and the two KML files go
// through a private folder that is removed at once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// The race data lives on the data-download host; the scheme is the replay's own.
struct RaceServiceSettings {
    bool tls = true;
};
extern RaceServiceSettings raceService;

inline constexpr size_t kMaxRiders = 500;
inline constexpr int kRiderFeedBytes = 10'000'000;
inline constexpr int kRaceListBytes = 2'000'000;
inline constexpr const char* kRacePositionsPath = "curSPOTpos.gpx";
inline constexpr const char* kRaceRouteName = "route.kml";
inline constexpr const char* kRaceCheckpointsName = "check.kml";

// The markers of the loaded riders; the positions layer holds the shown ones. A hidden marker is
// kept here rather than flagged in the layer, so nothing that purges deleted points loses it.
struct RaceMarkers {
    std::vector<Waypoint> markers;
    std::vector<uint8_t> hidden;
};
extern RaceMarkers raceMarkers;

// One rider line of an event file.
struct RaceRider {
    std::string feedName;
    std::string colour; // six hexadecimal digits
};
struct RaceEvent {
    bool hasStartTime = false;
    int64_t startTime = 0;
    std::vector<RaceRider> riders;
};
RaceEvent parseRaceEvent(std::string_view text);

// The feed name with each "%" and the two characters after it made one "-", and path separators
// made "-" as well: the name the rider is shown and keyed by.
std::string riderDisplayName(std::string_view feedName);
// A name placed in a remote path: escapes that are already there stay, every other byte outside
// the unreserved set is escaped; false for "", "." and "..".
bool raceUrlPart(std::string_view name, std::string& out);
// How long ago the rider's last point was, to the minute; kNoTimeData for a point without time.
std::string riderElapsedText(int64_t pointTime, int64_t now);
// "rrggbb" as the Windows colour 0x00BBGGRR.
int32_t riderColour(std::string_view hex);

// Race-tracking thread: the event list (prefix containing "eventlist") or the active list, one
// posted text per line of at most 511 characters. 0.
int loadSpotEventList(const std::string& prefix);
// Race-tracking thread: the event named by prefix. 0 when at least one rider was loaded, else -1.
int loadSpotEvent(const std::string& prefix);
// The race-tracking thread's jobs, as its loop calls them.
void LoadSpotEventList(const std::string& prefix);
void LoadSpotEvent(const std::string& prefix);

// UI thread, sceneLock taken inside. Whether the map changed, so the caller repaints.
bool toggleSpotPositions();
bool toggleSpotCheckpoints();
// Hides or shows the markers and rider layers whose names contain text.
void toggleSpotRider(const std::string& text);
// The position of the last shown marker whose name contains text; false for none.
bool findSpotRider(const std::string& text, TrackPoint& position);
// Removes the positions layer and the race overlays; the rider layers stay until the next event.
void clearSpotLayers();

} // namespace terrakit
