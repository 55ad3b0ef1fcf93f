/*
 * Turns typed engine calls into host events, each function flattening its arguments or struct into
 * one raise with its EventId; the values go by position, so two swapped fields of the same type
 * would still compile.
 */
#include "terrakit/core/event_firing.h"

#include "terrakit/core/events.h"

namespace terrakit {

void FireUpdateStatusBar(const std::string& text) { raise(EventId::updateStatusBar, text); }

void FireReturnLayerProp(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
    const std::string& t5, const std::string& t6, const std::string& t7, const std::string& t8)
{
    raise(EventId::returnLayerProp, t1, t2, t3, t4, t5, t6, t7, t8);
}

void FireRequestWPDialog(double easting, double northing, double elevation, int16_t zone, const WaypointTexts& t,
    const std::string& layerPath)
{
    // Thirteen values: four for the position, the eight texts of t, then the layer path.
    raise(EventId::requestWPDialog, easting, northing, elevation, zone, t.name, t.comment, t.desc, t.waytype, t.url,
        t.urlname, t.symbol, t.time, layerPath);
}

void FireReturnTracks(const TrackSummary& t)
{
    // The fifth value is an empty string whatever the track; leaving it out would move climb and
    // everything after it one place forward.
    raise(EventId::returnTracks, t.name, t.length, t.numPoints, t.color, std::string(), t.climb, t.descend, t.avgSpeed,
        t.date, t.trackNumber, t.highlighted, t.modified);
}

void FireUpdateTileSet(int32_t tileSet) { raise(EventId::updateTileSet, tileSet); }

void FireRequestPopup(
    int16_t menu, const std::string& layerPath, const std::string& caption, int32_t track, int32_t segment)
{
    raise(EventId::requestPopup, menu, layerPath, caption, track, segment);
}

void FireSetViewMode(bool mode3d) { raise(EventId::setViewMode, mode3d); }

void FireReturnMinMax(const ValueRanges& r)
{
    // Seven pairs, the minimum before the maximum in each.
    raise(EventId::returnMinMax, r.minEle, r.maxEle, r.minSpeed, r.maxSpeed, r.minGrade, r.maxGrade, r.minHr, r.maxHr,
        r.minCad, r.maxCad, r.minPower, r.maxPower, r.minTemp, r.maxTemp);
}

void FireReturnMakeNetworkMessage(const std::string& text, double value)
{
    raise(EventId::returnMakeNetworkMessage, text, value);
}

} // namespace terrakit
