// The numbered maintenance commands of the host's hidden maintenance dialog: track repairs and
// conversions, tile-cache invalidation, display switches, the GPS-logger import, the race
// organisers' speed-zone check and a drawing benchmark. All run at once on the UI thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"

#include "terrakit/analysis/track_repair.h"
#include "terrakit/analysis/track_simplify.h"
#include "terrakit/analysis/turns_crossings.h"
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/display_switch.h"
#include "terrakit/control/maintenance_commands.h"
#include "terrakit/control/maintenance_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/event_firing.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/model/crash_report.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/file_change_undo.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/scale_bar.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

MaintenanceSettings maintenanceSettings;

namespace {

// Where the track mover puts every track's first point.
constexpr double kMovedStartLat = 32.23283, kMovedStartLon = -111.00003;
// The maintenance panel's "Subtract 7 hours" moves the file's first track seven hours earlier.
constexpr int64_t kShiftedSeconds = -7 * 3600;
// The tile sets of the old aerial photo servers, dropped together.
constexpr int32_t kFirstAerialSet = 22, kLastAerialSet = 27;
constexpr int32_t kFirstTemplateSet = 2000, kTemplateSetsPerServer = 20;
constexpr double kShortestExportedTrack = 1000;

// Runs fn on the loaded layer under sceneLock; false when no layer has the path.
bool withLayer(const std::string& path, const std::function<void(Layer&)>& fn)
{
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(path.c_str());
    if (index < 0)
        return false;
    fn(layers[static_cast<size_t>(index)]);
    return true;
}

void markAndRefresh(Layer& layer)
{
    layer.modified = 1;
    refreshLayer(layer);
}

double showTrackNames(double v1)
{
    // The host passes its true, -1.
    return switchDisplay(waypointDisplay.showTrackNames, v1 < 0, "Track Name Display: ON", "Track Name Display: OFF");
}

double chainPickedTracks(const std::string& path)
{
    EngineGuard lock(sceneLock);
    if (workTrack.list.points.empty() || workingTracks.numPickedTracks == 0)
        return 0;
    const int index = findLayerByPath(path.c_str());
    if (index < 0)
        return 0;
    Layer& layer = layers[static_cast<size_t>(index)];
    if (layer.tracks.empty())
        return 0;
    chainTracks(layer, workTrack.list.points.front());
    markAndRefresh(layer);
    return 0;
}

double orderWaypoints(const std::string& path)
{
    int result = -1;
    withLayer(path, [&](Layer& layer) {
        result = orderWaypointsAlongTrack(layer);
        if (result == 0)
            markAndRefresh(layer);
    });
    return result;
}

double densify(const std::string& path, double spacing)
{
    bool ok = false;
    const bool found = withLayer(path, [&](Layer& layer) {
        ok = true;
        for (Track& t : layer.tracks)
            ok = densifyPointList(t.list, spacing) && ok;
        markAndRefresh(layer);
    });
    return found && ok ? 0 : -1;
}

double refreshAfter(const std::string& path, void (*repair)(Layer&))
{
    withLayer(path, [&](Layer& layer) {
        repair(layer);
        markAndRefresh(layer);
    });
    return 0;
}

double trackLength(const std::string& path, double track)
{
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(path.c_str());
    if (index < 0)
        return -1;
    const Layer& layer = layers[static_cast<size_t>(index)];
    if (!(track >= 0 && track < layer.numTracks()))
        return -1;
    return layer.tracks[static_cast<size_t>(track)].list.length;
}

double dropCachedTiles(int32_t firstSet, int32_t lastSet)
{
    const size_t dropped = invalidateTileSets(firstSet, lastSet);
    logPrintf("Dropped %d cached tiles of tile sets %d to %d\n", static_cast<int>(dropped), firstSet, lastSet);
    Paint(0);
    return 0;
}

double setArrows(double size, double interval)
{
    {
        EngineGuard lock(sceneLock);
        setArrowSizeAndInterval(size, interval);
    }
    Paint(0);
    return 0;
}

// Points of track t of the loaded file; 0 when the file or the track is gone.
int32_t trackPointCount(const std::string& path, size_t t)
{
    int32_t points = 0;
    withLayer(path, [&](Layer& layer) { points = t < layer.tracks.size() ? layer.tracks[t].list.count() : 0; });
    return points;
}

// Simplifies every track above count points, one after another; stops at a cancel.
void simplifyEveryTrack(const std::string& path, int32_t count, size_t tracks)
{
    for (size_t t = 0; t < tracks; ++t) {
        if (trackPointCount(path, t) <= count)
            continue;
        const auto track = static_cast<int32_t>(t);
        simplifyTracks(track, static_cast<int16_t>(SimplifyCommand::simplify), count, 0, path);
        {
            EngineGuard lock(sceneLock);
            if (simplifyState.simplifyDone) {
                simplifyState.showSimplifyPreview = false;
                return;
            }
        }
        // Applying takes the preview down with it; without a shown preview there is nothing to apply.
        simplifyTracks(track, static_cast<int16_t>(SimplifyCommand::applyQuietly), count, 0, path);
        FireUpdateStatusBar(port::cformat("Progress = %d of %d, %d points\n", static_cast<int>(t),
            static_cast<int>(tracks), static_cast<int>(trackPointCount(path, t))));
    }
    withLayer(path, markAndRefresh);
    FireUpdateStatusBar("Full File Simplification complete");
}

// Every track's simplification flags its removed points deleted, and the next one purges them:
// the file's points as they were are kept whole for the next undo instead.
double simplifyWholeFile(const std::string& path, double target)
{
    // A target that is no number asks for nothing; one beyond what a count holds is held to it.
    if (std::isnan(target))
        return 0;
    const auto count =
        static_cast<int32_t>(std::clamp(std::floor(target), static_cast<double>(std::numeric_limits<int32_t>::min()),
            static_cast<double>(std::numeric_limits<int32_t>::max())));
    size_t tracks = 0;
    if (!withLayer(path, [&](Layer& layer) { tracks = layer.tracks.size(); }))
        return 0;
    changeFileUndoably(path, [&] { simplifyEveryTrack(path, count, tracks); });
    return 0;
}

// Times and sensor data stripped are gone from the points: the points as they were are kept for
// the next undo.
double stripSensorData(const std::string& path, bool times)
{
    changeFileUndoably(path, [&] {
        withLayer(path, [&](Layer& layer) {
            clearSensorData(layer, times);
            markAndRefresh(layer);
        });
    });
    return 0;
}

double showCrossings(const std::string& path, double v1)
{
    {
        EngineGuard lock(sceneLock);
        crossingDisplay.showCrossings = v1 > 0;
        crossingDisplay.crossingsLayerPath = path;
    }
    flagTurnsAndCrossings(path);
    Paint(0);
    return 0;
}

double hideCrossings()
{
    {
        EngineGuard lock(sceneLock);
        crossingDisplay.showCrossings = false;
        selection.numCrossings = 0;
    }
    Paint(0);
    return 0;
}

double exportLongTracks()
{
    const std::string folder =
        maintenanceSettings.exportFolder.empty() ? mapSettings.defaultTracksDir : maintenanceSettings.exportFolder;
    std::vector<Layer> scratch;
    {
        EngineGuard lock(sceneLock);
        for (const Layer& layer : layers) {
            if (!layer.enabled)
                continue;
            for (const Track& t : layer.tracks) {
                if (!(t.list.length > kShortestExportedTrack))
                    continue;
                Layer one;
                initLayer(one);
                one.tracks.push_back(t);
                scratch.push_back(std::move(one));
            }
        }
    }
    for (size_t i = 0; i < scratch.size(); ++i) {
        const std::string path = port::joinPath(folder, port::cformat("TMP-Project-%d.gpx", static_cast<int>(i + 1)));
        if (writeTrack_GPX(path, scratch[i]) != 0)
            logPrintf("Track export: could not write %s\n", path.c_str());
    }
    return 0;
}

double benchmarkDrawing()
{
    constexpr double kEasting = 502266.0, kNorthing = 3573579.0;
    constexpr int kZone = 12;
    constexpr int kSteps = 150, kZoomOutEvery = 20, kPanPixels = 25, kNotch = -120;
    const auto started = std::chrono::steady_clock::now();
    moveMapTo(kEasting, kNorthing, kZone, false, std::string());
    {
        EngineGuard lock(sceneLock);
        view.UTMzoom = 5;
        view.TileSet = 0;
    }
    selectTileLevel(false);
    for (int step = 0; step < kSteps; ++step) {
        if (step % kZoomOutEvery == 0)
            zoomBySteps(kNotch);
        panByPixels(kPanPixels, -kPanPixels);
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    logPrintf("took %d ms to complete Benchmark\n", static_cast<int>(ms));
    return 0;
}

} // namespace

double runMaintenanceCommand(int16_t command, const std::string& path, double v1, double v2)
{
    switch (command) {
    case 10010: return showTrackNames(v1);
    case 909: return chainPickedTracks(path);
    case 908: return orderWaypoints(path);
    case 907: {
        EngineGuard lock(sceneLock);
        moveTracksToStart(layers, kMovedStartLat, kMovedStartLon);
        return 0;
    }
    case 701: return importGpsLogger(v1);
    case 702: return checkSpeedZones(path);
    case 2201: return densify(path, v1);
    case 201: return refreshAfter(path, smoothTrackElevations);
    case 202: {
        withLayer(path, [](Layer& layer) {
            clampNegativeElevations(layer);
            markAndRefresh(layer);
        });
        return 0;
    }
    case 9221: withLayer(path, thinLongTracks); return 0;
    case 1: return stripSensorData(path, true);
    case 2: return stripSensorData(path, false);
    case 4012: {
        EngineGuard lock(sceneLock);
        interaction.extraTileKeys = 1;
        return 0;
    }
    case 4013: {
        // A number that names none of the template servers drops nothing.
        if (!(v1 >= 0 && v1 < (kTileSetRows - kFirstTemplateSet) / kTemplateSetsPerServer))
            return -1;
        const auto first = kFirstTemplateSet + kTemplateSetsPerServer * static_cast<int32_t>(v1);
        return dropCachedTiles(first, first + kTemplateSetsPerServer - 1);
    }
    case 45: return dropCachedTiles(kFirstAerialSet, kLastAerialSet);
    case 44: return setArrows(v1, v2);
    case 99: sendReport(maintenanceSettings.senderAddress, "forced a crash\n\n\n"); return 0;
    case 922: return simplifyWholeFile(path, v1);
    case 923: return showCrossings(path, v1);
    case 9231: return hideCrossings();
    case 12:
        withLayer(path, [](Layer& layer) {
            shiftFirstTrackTimes(layer, kShiftedSeconds);
            layer.modified = 1;
        });
        return 0;
    case 0: return benchmarkDrawing();
    case -2: return exportLongTracks();
    case kTrackLengthCommand: return trackLength(path, v1);
    case kGroundMetresPerPixelCommand: {
        EngineGuard lock(sceneLock);
        return scaleBarMetresPerPixel();
    }
    default: return 0;
    }
}

double CTerrakitCtrl::m_cmdDebug(int16_t command, const char* filename, const char* /*pfilename*/, double v1, double v2)
{
    return runMaintenanceCommand(command, filename ? filename : "", v1, v2);
}

} // namespace terrakit
