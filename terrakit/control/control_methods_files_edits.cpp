// Member bodies of the point and waypoint edits: the edit keys, undo, deleting points and whole
// tracks, waypoints added, copied, converted from track points and shown in the host's dialog.
#include <climits>

#include "platform/port/numbers.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/gps_jobs.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/navigation.h"

namespace terrakit {
namespace {

// The operations answer -1 when they could not run; the methods themselves answer 0 otherwise.

// The layer of a loaded file when index is one of its tracks (or, with waypoints set, one of its
// waypoints); nullptr otherwise. Call with sceneLock held.
Layer* layerWithTrack(const char* filename, int32_t index)
{
    int found = findLayerByPath(filename);
    if (found < 0)
        return nullptr;
    Layer& layer = layers[static_cast<size_t>(found)];
    return index >= 0 && index < layer.numTracks() ? &layer : nullptr;
}

// What the host's waypoint dialog opens with.
struct WaypointDialog {
    TrackPoint position{}; // display coordinates
    std::string name, comment, desc, type, link, linkText, symbol, time;
};

void fireWaypointDialog(const WaypointDialog& d, const char* filename)
{
    raise(EventId::requestWPDialog, d.position.easting, d.position.northing, d.position.ele, int16_t(d.position.zone),
        d.name, d.comment, d.desc, d.type, d.link, d.linkText, d.symbol, d.time, std::string(filename));
}

} // namespace

int16_t CTerrakitCtrl::m_insertPressed()
{
    insertPointsAtSelection();
    return 0;
}

int16_t CTerrakitCtrl::m_deletePressed()
{
    deleteSelectedPoints();
    return 0;
}

int16_t CTerrakitCtrl::m_doUndo() { return static_cast<int16_t>(undoLastEdit()); }

int16_t CTerrakitCtrl::m_GetTrack(const char* filename, int32_t tracknum)
{
    if (!filename || !*filename)
        return -1;
    return static_cast<int16_t>(sendPointsToHost(filename, tracknum));
}

void CTerrakitCtrl::m_setMapPosToPoint(const char* filename, int32_t tracknum, int32_t pointnum)
{
    centreOnPoint(filename, tracknum, pointnum);
}

int16_t CTerrakitCtrl::m_deletePoint(const char* filename, int32_t tracknum, int32_t pointnum)
{
    const auto result = static_cast<int16_t>(flagPointDeleted(filename, tracknum, pointnum));
    if (selection.undoAvailable)
        offerUndoOfDeletions();
    return result;
}

int32_t CTerrakitCtrl::m_copyWaypoint(const char* filesource, const char* filedest, int32_t wpnumber)
{
    return copyWaypoint(filesource, filedest, wpnumber);
}

int32_t CTerrakitCtrl::m_addWayPoint(double easting, double northing, double ele, int16_t zone, const char* name,
    const char* comment, const char* desc, const char* waytype, const char* url, const char* urlname,
    const char* symbol, const char* filename, int32_t number)
{
    return insertWaypoint(
        easting, northing, ele, zone, name, comment, desc, waytype, url, urlname, symbol, filename, number, true);
}

double CTerrakitCtrl::m_computeArea(const char* filename, int32_t tracknum)
{
    purgeDeleted();
    EngineGuard lock(sceneLock);
    const Layer* layer = layerWithTrack(filename, tracknum);
    if (!layer)
        return 0.0;
    const PointList& list = layer->tracks[static_cast<size_t>(tracknum)].list;
    return polygonArea(list.count(), list.points.data());
}

int16_t CTerrakitCtrl::m_requestWPDialog(const char* filename, int32_t number)
{
    WaypointDialog dialog;
    std::string link;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename);
        if (index < 0)
            return -1;
        const Layer& layer = layers[static_cast<size_t>(index)];
        if (number >= 0 && number < layer.numWaypoints()) {
            const Waypoint& w = layer.waypoints[static_cast<size_t>(number)];
            dialog = {wgs84todisplay(w.position), w.name.str(), w.cmt.str(), w.desc, w.type.str(), w.url.str(),
                w.urlname.str(), w.symbol.str(), pointTimeToText(w.position.time, w.position.fraction)};
            selection.pendingWaypointTime = kNoTime;
        } else if (number < 0 && -int64_t{number} < layer.numWaypoints()) {
            link = layer.waypoints[static_cast<size_t>(-int64_t{number})].url.str();
        } else {
            return -1;
        }
    }
    if (number < 0) {
        // The link goes to the host's opener only when it is a web address or a picture on disk;
        // the shell never runs what a file names.
        const std::string address = linkAddress(link);
        if (address.empty())
            logPrintf("requestWPDialog: the link of waypoint %d is neither a web address nor an image file\n", -number);
        else
            hostOpenUrl(address);
        return 0;
    }
    fireWaypointDialog(dialog, filename);
    return 0;
}

void CTerrakitCtrl::m_requestEditTrack(const char* filename, int32_t tracknum)
{
    if (tracknum >= 0) {
        std::string texts[6];
        PointList look;
        {
            EngineGuard lock(sceneLock);
            const Layer* layer = layerWithTrack(filename, tracknum);
            if (!layer)
                return;
            const Track& t = layer->tracks[static_cast<size_t>(tracknum)];
            texts[0] = t.name, texts[1] = t.cmt, texts[2] = t.desc, texts[3] = t.src, texts[4] = t.url,
            texts[5] = t.urlname;
            look.width = t.list.width, look.alpha = t.list.alpha, look.pattern = t.list.pattern;
            look.color = t.list.color;
        }
        raise(EventId::returnTrackProp, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], float(look.width),
            int16_t(look.alpha), int16_t(look.pattern), look.color);
        return;
    }
    // A whole track is deleted as a selection of all its points, so that undo can bring it back.
    {
        EngineGuard lock(sceneLock);
        const int64_t track = -int64_t{tracknum} - 1;
        Layer* layer = track <= INT32_MAX ? layerWithTrack(filename, static_cast<int32_t>(track)) : nullptr;
        if (!layer)
            return;
        std::vector<TrackPoint>& points = layer->tracks[static_cast<size_t>(track)].list.points;
        // The edited flag is what makes the deletion mark the file modified and refresh its
        // figures in the host's list.
        layer->selected = 1;
        selection.selectedPoints.clear();
        for (TrackPoint& point : points)
            selection.selectedPoints.push_back(&point);
        selection.numSelected = static_cast<int32_t>(points.size());
        selection.selectionKind = kTrackPointSelection;
    }
    deleteSelectedPoints();
}

int32_t CTerrakitCtrl::m_convertTrackPointToWaypoint(const char* filename, int32_t tracknum, int32_t pointnum)
{
    WaypointDialog dialog;
    {
        EngineGuard lock(sceneLock);
        const Layer* layer = layerWithTrack(filename, tracknum);
        if (!layer)
            return -1;
        const PointList& list = layer->tracks[static_cast<size_t>(tracknum)].list;
        if (pointnum < 0 || pointnum >= list.count())
            return -1;
        const TrackPoint& point = list.points[static_cast<size_t>(pointnum)];
        dialog.position = wgs84todisplay(point);
        dialog.comment = port::cformat("From Track %d, Pt %d", tracknum + 1, pointnum + 1);
        dialog.time = timeToText(point.time);
        selection.pendingWaypointTime = point.time;
    }
    fireWaypointDialog(dialog, filename);
    return 0;
}

} // namespace terrakit
