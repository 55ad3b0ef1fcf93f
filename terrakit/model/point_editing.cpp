/*
 * Edits points and waypoints in the shared layer list and reports them to the host. Deleting has
 * two stages: a sign flip marks a record where it stands, and a later purge compacts the arrays,
 * after which indices taken earlier may name other records. The calls that take a path, and the
 * purge, work on the list under sceneLock; point and waypoint events and repaint requests go out
 * once that guard's scope has closed. The helpers that take a Layer lock nothing themselves. The
 * global selection holds raw pointers into these arrays, so code that shifts records must move or
 * drop them.
 */
#include "terrakit/model/point_editing.h"

#include <algorithm>
#include <unordered_set>

#include "platform/port/numbers.h"
#include "platform/win/sync.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/track_number.h"
#include "terrakit/model/unit_texts.h"

namespace terrakit {
namespace {

// The sign of the easting alone carries the flag, because a northing is negative anywhere south of
// the equator. Calling this twice gives the point back; zone, latitude and longitude stay as they
// are.
void toggleDeleted(TrackPoint& point)
{
    point.easting = -point.easting;
    point.northing = -point.northing;
}

// hoverWaypoint points straight into a layer's waypoint vector, so it has to go whenever that
// vector may move or lose records.
void clearHoveredPhoto()
{
    selection.hoverPhotoSlot = -1;
    selection.hoverWaypoint = nullptr;
}

// Moves the records whose position is not flagged deleted down over the deleted ones, keeping
// their order, and drops the rest. The first selected point follows its record.
template <typename T, typename PositionOf>
void compactKept(std::vector<T>& records, PositionOf positionOf)
{
    // Read once, before anything moves, so the address test below compares original places. For a
    // track's points, edit() has already run as the caller's argument, so an array copied there is
    // in its new place by now.
    const TrackPoint* firstSelected =
        selection.numSelected > 0 && !selection.selectedPoints.empty() ? selection.selectedPoints[0] : nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const TrackPoint& position = positionOf(records[i]);
        if (position.isDeleted())
            continue;
        // Nothing moves until the first deleted record is passed. With A, deleted B and selected
        // C, C goes from slot 2 to slot 1, and the selection's pointer and index are both set to
        // slot 1.
        if (kept != i) {
            const bool selected = &position == firstSelected;
            records[kept] = std::move(records[i]);
            if (selected) {
                selection.selectedPoints[0] = &positionOf(records[kept]);
                selection.selectedPointIndex = static_cast<int32_t>(kept);
            }
        }
        ++kept;
    }
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
}

void purgeLayer(Layer& layer)
{
    // Only a list with deleted points is changed: one a save still holds is not copied for nothing.
    for (Track& track : layer.tracks)
        if (std::ranges::any_of(track.list.points.view(), &TrackPoint::isDeleted))
            compactKept(track.list.points.edit(), [](TrackPoint& p) -> TrackPoint& { return p; });
    // Waypoints sit in a plain vector that is never shared, so no scan for deleted ones is needed
    // first.
    compactKept(layer.waypoints, [](Waypoint& w) -> TrackPoint& { return w.position; });
    // Runs after the compaction, which may just have emptied a track; tracks that had no points
    // before go as well.
    std::erase_if(layer.tracks, [](const Track& track) { return track.list.points.empty(); });
}

// Reports the layer again after the host's batch of deletions.
void refreshAfterDeletions(Layer& layer)
{
    layer.modified = 1;
    refreshLayer(layer);
    computeLayerBounds(layer);
}

// Half-open range test: a pointer one past the last waypoint does not count as inside.
bool pointsInto(const Waypoint* pointer, const std::vector<Waypoint>& waypoints)
{
    return pointer && !waypoints.empty() && pointer >= waypoints.data() &&
        pointer < waypoints.data() + waypoints.size();
}

// Appends a waypoint with its defaults. The vector grows geometrically; when it moves, the
// hovered-photo pointer into it is dropped with the selection.
Waypoint& appendWaypoint(Layer& layer)
{
    // Has to be worked out before the append: once the vector has moved, the old pointer can no
    // longer be tested against its range.
    const bool hoverHere = pointsInto(selection.hoverWaypoint, layer.waypoints);
    const Waypoint* before = layer.waypoints.data();
    layer.waypoints.emplace_back();
    if (hoverHere && layer.waypoints.data() != before)
        clearHoveredPhoto();
    clearPointSelection();
    Waypoint& waypoint = layer.waypoints.back();
    initWaypoint(waypoint);
    return waypoint;
}

const char* orEmpty(const char* text) { return text ? text : ""; }

// insertWaypoint fills this by position in a braced list. All members have the same type, so
// reordering them here alone would still compile and would swap texts silently.
struct WaypointTexts {
    const char* name;
    const char* comment;
    const char* description;
    const char* type;
    const char* link;
    const char* linkText;
    const char* symbol;
};

// The WaypointText fields cut their input to 254 bytes at a whole character; desc is a std::string
// and takes the text in full.
void assignTexts(Waypoint& waypoint, const WaypointTexts& texts)
{
    waypoint.name = orEmpty(texts.name);
    waypoint.cmt = orEmpty(texts.comment);
    waypoint.type = orEmpty(texts.type);
    waypoint.url = orEmpty(texts.link);
    waypoint.urlname = orEmpty(texts.linkText);
    waypoint.symbol = orEmpty(texts.symbol);
    if (texts.description)
        waypoint.desc = texts.description;
}

// The given coordinates go into the point first because both branches convert from there. The
// display branch replaces the whole point with the converted one, the other adds only latitude and
// longitude.
void placeWaypoint(Waypoint& waypoint, double easting, double northing, double ele, int zone, bool display)
{
    TrackPoint& position = waypoint.position;
    position.easting = easting;
    position.northing = northing;
    position.ele = ele;
    position.zone = static_cast<uint8_t>(zone);
    if (display) {
        position = displaytowgs84(position);
    } else {
        UTMToLatLong(kWgs84Ellipsoid, position.northing, position.easting, position.zone, position.lat, position.lon);
    }
}

// Easting and northing are converted to the display form for the event; the stored position stays
// in WGS-84. The caller formats the time, since the two callers use different formatters.
void fireWaypoint(int32_t number, const Waypoint& waypoint, const std::string& timeText)
{
    TrackPoint shown = wgs84todisplay(waypoint.position);
    raise(EventId::returnWayPoint, number, shown.easting, shown.northing, waypoint.position.ele,
        int16_t(waypoint.position.zone), waypoint.name.str(), waypoint.cmt.str(), waypoint.desc, waypoint.type.str(),
        waypoint.url.str(), waypoint.urlname.str(), waypoint.symbol.str(), timeText);
}

void fireTrackPoint(int32_t trackNumber, int32_t pointNumber, const TrackPoint& point)
{
    TrackPoint shown = wgs84todisplay(point);
    raise(EventId::returnTrackPoint, trackNumber, pointNumber, shown.easting, shown.northing, point.ele,
        int16_t(shown.zone), pointTimeToText(point.time, point.fraction), int16_t(point.hr), int16_t(point.cad),
        double(point.power), point.temp);
}

// Real track points are numbered from 1, so a negative value in both number fields cannot be
// mistaken for one.
void fireBatchMarker(int32_t marker)
{
    raise(EventId::returnTrackPoint, marker, marker, 0.0, 0.0, 0.0, int16_t(0), std::string(), int16_t(0), int16_t(0),
        0.0, 0.0f);
}

} // namespace

int flagPointDeleted(const std::string& path, int track, int point)
{
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(path.c_str());
        if (index < 0)
            return -1;
        Layer& layer = layers[static_cast<size_t>(index)];
        // Flagging one point neither refreshes nor repaints, so a host can flag many cheaply and
        // then call once with a negative point to do both for the batch. The track number is not
        // looked at in that closing call.
        if (point >= 0) {
            TrackPoint* target = nullptr;
            if (track < 0 && point < layer.numWaypoints())
                target = &layer.waypoints[static_cast<size_t>(point)].position;
            else if (track >= 0 && track < layer.numTracks() &&
                point < layer.tracks[static_cast<size_t>(track)].list.count())
                target = &layer.tracks[static_cast<size_t>(track)].list.points[static_cast<size_t>(point)];
            if (!target)
                return -1;
            toggleDeleted(*target);
            selection.undoAvailable = true;
            layer.modified = 1;
            if (track < 0)
                clearHoveredPhoto();
            return 0;
        }
        refreshAfterDeletions(layer);
    }
    requestRepaint(1);
    return 0;
}

// Works on every layer, not just one. Indices behind a removed record drop: with point 2 deleted,
// the former point 3 becomes point 2. It takes sceneLock itself, and sendPointsToHost calls it
// before opening its own guard.
void purgeDeleted()
{
    EngineGuard lock(sceneLock);
    for (Layer& layer : layers)
        purgeLayer(layer);
    selection.numSelected = 0;
    clearHoveredPhoto();
}

int insertWaypoint(double easting, double northing, double ele, int zone, const char* name, const char* comment,
    const char* description, const char* type, const char* link, const char* linkText, const char* symbol,
    const std::string& path, int index, bool display)
{
    {
        EngineGuard lock(sceneLock);
        int layerIndex = findLayerByPath(path.c_str());
        if (layerIndex < 0)
            return -1;
        Layer& layer = layers[static_cast<size_t>(layerIndex)];
        // An index equal to the count is refused here; only -1 asks for an append. So the equality
        // test further down can only be true for an append.
        if (index < -1 || index >= layer.numWaypoints())
            return -1;
        // The count before the append is the new waypoint's index: with 5 waypoints, -1 becomes 5,
        // and 5 is returned.
        if (index == -1)
            index = static_cast<int>(layer.numWaypoints());
        Waypoint& waypoint =
            index == layer.numWaypoints() ? appendWaypoint(layer) : layer.waypoints[static_cast<size_t>(index)];

        assignTexts(waypoint, {name, comment, description, type, link, linkText, symbol});
        // Has to come before placeWaypoint, whose display branch passes the whole point, time
        // included, through the conversion. With no pending time, an overwritten waypoint keeps
        // the time it had.
        if (selection.pendingWaypointTime != kNoTime)
            waypoint.position.time = selection.pendingWaypointTime;
        placeWaypoint(waypoint, easting, northing, ele, zone, display);
        // Tests the symbol assignTexts has just written, so a waypoint that this call turns into a
        // photo gets a new id too.
        if (waypoint.isPhoto())
            waypoint.id = nextWaypointId.fetch_add(1); // photo thumbnails cached by id are made again

        computeLayerBounds(layer);
        layer.modified = 1;
        refreshLayer(layer);
    }
    requestRepaint(0);
    return index;
}

// Works in three steps: copy the source under the lock, append through insertWaypoint, which locks
// for itself, then read the result back under the lock. Source and target may be the same layer.
int copyWaypoint(const std::string& sourcePath, const std::string& targetPath, int index)
{
    Waypoint source;
    {
        EngineGuard lock(sceneLock);
        int from = findLayerByPath(sourcePath.c_str());
        int to = findLayerByPath(targetPath.c_str());
        if (from < 0 || to < 0) {
            logPrintf("copyWaypoint: couldn't find file\n");
            return -1;
        }
        const Layer& layer = layers[static_cast<size_t>(from)];
        if (index < 0 || index >= layer.numWaypoints())
            return -1;
        source = layer.waypoints[static_cast<size_t>(index)]; // a copy: appending may move the array
    }

    const TrackPoint& at = source.position;
    // Stored positions are already WGS-84 UTM, hence display false. The text pointers belong to
    // the local source, which outlives the call.
    int copied = insertWaypoint(at.easting, at.northing, at.ele, at.zone, source.name.c_str(), source.cmt.c_str(),
        source.desc.c_str(), source.type.c_str(), source.url.c_str(), source.urlname.c_str(), source.symbol.c_str(),
        targetPath, -1, false);
    if (copied < 0)
        return -1;

    Waypoint copy;
    {
        EngineGuard lock(sceneLock);
        int to = findLayerByPath(targetPath.c_str());
        // The lock was free since the append, so the target may have been removed or shortened
        // meanwhile; the lookup and the range are checked again.
        if (to < 0 || copied >= layers[static_cast<size_t>(to)].numWaypoints())
            return -1;
        copy = layers[static_cast<size_t>(to)].waypoints[static_cast<size_t>(copied)];
    }
    fireWaypoint(copied, copy, timeToText(copy.position.time));
    return 0;
}

int sendPointsToHost(const std::string& path, int track)
{
    // Flagged points are removed first, so the host receives none of them and the numbers it gets
    // match the compacted arrays.
    purgeDeleted();
    const uint64_t started = win::GetTickCount64();
    // The host gets a snapshot: its handlers run without the engine's lock held, and may let
    // messages run that change the track meanwhile. The track's points are shared, not copied: a
    // change gives the layer its own array, and these stay as they were asked for.
    PointArray points;
    std::vector<Waypoint> waypoints;
    {
        EngineGuard lock(sceneLock);
        // An unknown path or track leaves both snapshots empty, and the host still receives the
        // two markers with nothing between them.
        int index = findLayerByPath(path.c_str());
        if (index >= 0) {
            const Layer& layer = layers[static_cast<size_t>(index)];
            if (track >= 0 && track < layer.numTracks())
                points = layer.tracks[static_cast<size_t>(track)].list.points;
            else if (track < 0)
                waypoints = layer.waypoints;
        }
    }
    // Read through a const view on purpose: indexing the non-const points would call edit() and
    // copy the shared array.
    const PointArray::Vector& sent = points.view();
    fireBatchMarker(-1);
    // Track and point numbers count from 1 here, so the first point of track 0 is reported as 1,
    // 1. Waypoints below keep their indices from 0.
    for (size_t i = 0; i < sent.size(); ++i)
        fireTrackPoint(track + 1, static_cast<int32_t>(i + 1), sent[i]);
    for (size_t i = 0; i < waypoints.size(); ++i) {
        const Waypoint& waypoint = waypoints[i];
        fireWaypoint(
            static_cast<int32_t>(i), waypoint, pointTimeToText(waypoint.position.time, waypoint.position.fraction));
    }
    fireBatchMarker(-2);
    logPrintf("sendPointsToHost: %llu ms\n", static_cast<unsigned long long>(win::GetTickCount64() - started));
    return 0;
}

// insert() reports false for a name already in the set, and that waypoint goes: A, B, A, a leaves
// A, B, a. Waypoints without a name share the empty one, so only the first of them stays.
void removeDuplicateWaypoints(Layer& layer)
{
    std::unordered_set<std::string> seen;
    std::erase_if(
        layer.waypoints, [&seen](const Waypoint& waypoint) { return !seen.insert(waypoint.name.str()).second; });
}

void nameUnnamedTracks(Layer& layer)
{
    for (size_t i = 0; i < layer.tracks.size(); ++i) {
        Track& track = layer.tracks[i];
        if (!track.name.empty())
            continue;
        // Counts all tracks, named ones included: one unnamed track beside a named one still gets
        // the numbered form.
        if (layer.tracks.size() == 1)
            track.name = layer.fileName;
        else
            track.name = port::cformat("Track #%d from \"%s\"", trackNumber(i), layer.fileName.c_str());
    }
}

// A layer without tracks passes, while a track with hasTime unset fails the layer even if it has
// no points.
bool layerTimesValid(const Layer& layer)
{
    for (const Track& track : layer.tracks) {
        if (!track.list.hasTime)
            return false;
        const std::vector<TrackPoint>& points = track.list.points;
        for (size_t i = 1; i < points.size(); ++i) {
            const TrackPoint& p = points[i];
            // Compares with the first point, not the previous one: times 100, 150, 120 pass, 100,
            // 90 do not. The kNoTime test also catches a missing time when the first point has
            // none itself.
            if (p.isWalked() && (p.time == kNoTime || p.time < points[0].time))
                return false;
        }
    }
    return true;
}

} // namespace terrakit
