#pragma once
// Firing functions for the events that several places raise with the same values. Each fires at
// once on the UI thread and posts from any other (raiseEvent).
#include <cstdint>
#include <string>

namespace terrakit {

void FireUpdateStatusBar(const std::string& text);
// Name, description, author, e-mail, link, link text, time text, keywords.
void FireReturnLayerProp(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
    const std::string& t5, const std::string& t6, const std::string& t7, const std::string& t8);

// The texts of the waypoint dialog, in the event's order.
struct WaypointTexts {
    std::string name, comment, desc, waytype, url, urlname, symbol, time;
};
void FireRequestWPDialog(double easting, double northing, double elevation, int16_t zone, const WaypointTexts& texts,
    const std::string& layerPath);

// One track's summary for the host's per-track list; the time text is always empty.
struct TrackSummary {
    std::string name;
    double length = 0;
    int32_t numPoints = 0;
    int32_t color = 0;
    double climb = 0, descend = 0, avgSpeed = 0;
    std::string date;
    int16_t trackNumber = 0;
    int16_t highlighted = 0;
    int16_t modified = 0;
};
void FireReturnTracks(const TrackSummary& track);

void FireUpdateTileSet(int32_t tileSet);
void FireRequestPopup(
    int16_t menu, const std::string& layerPath, const std::string& caption, int32_t track, int32_t segment);
void FireSetViewMode(bool mode3d);

// The value ranges of the profile chart, in the event's order.
struct ValueRanges {
    double minEle = 0, maxEle = 0, minSpeed = 0, maxSpeed = 0, minGrade = 0, maxGrade = 0;
    int16_t minHr = 0, maxHr = 0, minCad = 0, maxCad = 0;
    double minPower = 0, maxPower = 0;
    float minTemp = 0, maxTemp = 0;
};
void FireReturnMinMax(const ValueRanges& ranges);

// Every status text of the trail-network build goes through here, from whichever thread.
void FireReturnMakeNetworkMessage(const std::string& text, double value);

} // namespace terrakit
