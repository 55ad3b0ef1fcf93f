// Member bodies of the profile chart: the samples of one track, the marker of a chart position on
// the map and the highlighted stretch between two chart positions.
#include <algorithm>

#include "platform/port/paths.h"
#include "platform/port/text_encoding.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/track_analysis.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/marker_frame.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/profile_marker.h"
#include "terrakit/view/track_profile.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr size_t kMaxProfileTitle = 255;
// The dist of showProfilePosition that removes the marker's point along with the marker.
constexpr double kForgetMarkerPoint = -2.0;
constexpr double kNoProfileDistance = -1.0;

// The layer index of a loaded file whose track number is in range; -1 otherwise, so that a
// track the file does not have is treated like a file that is not loaded.
int loadedTrackLayer(const char* filename, int32_t track)
{
    int index = findLayerByPath(filename);
    if (index < 0 || track < 0 || track >= layers[static_cast<size_t>(index)].numTracks())
        return -1;
    return index;
}

// Redraws after the marker moved; the 3-D view drapes a fresh map texture, drawn at full size
// so the marker is sharp.
void repaintForMarker()
{
    if (currentViewMode() != ViewMode::View3d) {
        if (profileSettings.autoFollow)
            Paint(1);
        else
            paintMarkerFrame();
        return;
    }
    profileSettings.autoFollow = false;
    const double kept = paintInputs.textureRatio;
    paintInputs.textureRatio = 1.0;
    regenerateTexture();
    paintInputs.textureRatio = kept;
    Paint(0);
}

// The points [first, last) of a track between two distances along it; first == last when the
// stretch is empty.
struct IntervalBounds {
    size_t first = 0, last = 0;
};

IntervalBounds intervalBetween(const std::vector<TrackPoint>& points, double startdist, double enddist)
{
    IntervalBounds bounds;
    if (points.size() < 2)
        return bounds;
    const size_t lastSegment = points.size() - 2;
    bool started = false;
    double covered = 0;
    for (size_t k = 0; k <= lastSegment; ++k) {
        covered += pointDistance(points[k], points[k + 1]);
        if (!started && covered > startdist) {
            started = true;
            bounds.first = k;
        }
        if (covered > enddist) {
            if (started)
                bounds.last = k;
            return bounds;
        }
    }
    if (started)
        bounds.last = points.size() - 1;
    return bounds;
}

} // namespace

int16_t CTerrakitCtrl::m_GetProfile(const char* filename, int32_t track, int32_t /*segment*/)
{
    if (!filename || !*filename)
        return -1;
    purgeDeleted();
    std::string title;
    PointList points;
    {
        EngineGuard lock(sceneLock);
        int index = loadedTrackLayer(filename, track);
        if (index < 0)
            return 0;
        Layer& layer = layers[static_cast<size_t>(index)];
        Track& source = layer.tracks[static_cast<size_t>(track)];
        source.list.selected = 0;
        title = port::utf8Prefix(port::fileNameOf(layer.path), kMaxProfileTitle);
        if (!source.name.empty())
            title += " - " + source.name;
        points = source.list;
    }
    sendProfile(points, title);
    return 0;
}

int16_t CTerrakitCtrl::m_showProfilePosition(const char* filename, int32_t track, double dist)
{
    bool drawnAlike = false;
    {
        EngineGuard lock(sceneLock);
        const bool hiddenBefore = !profileSettings.showProfileMarker && paintInputs.profileMarkerPoint == nullptr;
        const int index = loadedTrackLayer(filename, track);
        if (index >= 0) {
            const PointList& list = layers[static_cast<size_t>(index)].tracks[static_cast<size_t>(track)].list;
            profileSettings.profilePosition = profileIndexAtDistance(list, dist);
            profileSettings.showProfileMarker = true;
            profileSettings.profileLayerIndex = index;
            profileSettings.profileTrackIndex = track;
        }
        if (track == -1 && dist != kNoProfileDistance) {
            profileSettings.profilePosition = dist;
            profileSettings.showProfileMarker = true;
            profileSettings.profileLayerIndex = -1;
            profileSettings.profileTrackIndex = -1;
        }
        if (dist < 0) {
            paintInputs.profileMarkerPoint = nullptr;
            profileSettings.showProfileMarker = false;
        }
        if (dist == kForgetMarkerPoint && index >= 0)
            paintInputs.profileMarkerPoint = nullptr;
        // A marker hidden again leaves the 2-D map as it is: a window that hides it as it opens
        // (the profile of a million points) does not wait for the whole map drawn again.
        drawnAlike = hiddenBefore && !profileSettings.showProfileMarker && paintInputs.profileMarkerPoint == nullptr &&
            currentViewMode() != ViewMode::View3d;
    }
    if (!drawnAlike)
        repaintForMarker();
    return 0;
}

int32_t CTerrakitCtrl::m_showTrackInterval(
    const char* filename, int32_t track, double startdist, double enddist, double extra)
{
    if (startdist > enddist)
        return -1;
    bool centre = false;
    TrackPoint from{}, to{};
    {
        EngineGuard lock(sceneLock);
        const int index = loadedTrackLayer(filename, track);
        if (index >= 0) {
            PointList& source = layers[static_cast<size_t>(index)].tracks[static_cast<size_t>(track)].list;
            const IntervalBounds bounds = intervalBetween(source.points, startdist, enddist);
            // The work track takes the track's display settings but only the stretch's points:
            // the source's array is moved out for the copy and back (a move keeps it in place, so
            // pointers into it stay valid).
            std::vector<TrackPoint> points = std::move(source.points);
            workTrack.list = source;
            source.points = std::move(points);
            const auto begin = source.points.begin();
            workTrack.list.points.assign(
                begin + static_cast<std::ptrdiff_t>(bounds.first), begin + static_cast<std::ptrdiff_t>(bounds.last));
            workTrack.list.selected = 1;
            workingTracks.numPickedTracks = 1;
            if (extra < 0 && bounds.last > bounds.first) {
                centre = true;
                from = source.points[bounds.first];
                to = source.points[bounds.last];
            }
        }
        if (startdist < 0)
            workingTracks.numPickedTracks = 0;
    }
    if (centre)
        moveMapTo((from.easting + to.easting) / 2, (from.northing + to.northing) / 2, from.zone, true, "");
    Paint(1);
    return 0;
}

} // namespace terrakit
