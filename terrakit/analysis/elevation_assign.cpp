#include "terrakit/analysis/elevation_assign.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/port/numbers.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/event_firing.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/download_threads.h"

namespace terrakit {

std::atomic<bool> assignElevationCancel{false};

namespace {

constexpr int32_t kFineTerrainTiles = 2365;
constexpr int32_t kCoarseTerrainTilesAssign = 2367;
constexpr int kTileRetries = 20;
constexpr float kTileDownloading = -32765;
constexpr int kStatusEvery = 100;

const char* const kMissingDownloadOff = "Error, some elevation data is missing from Mapwright's local cache.  Enable "
                                        "internet downloading to allow DEM download.";
const char* const kMissingDownloadOn =
    "Error, some elevation data is missing from Mapwright's local cache.  Try again adding elevation data again (it "
    "may still be currently downloading) or check your internet connection / proxy / firewall settings.";

enum class AssignOutcome { Stored, Missing, Gone };

// What the status line says once a track is done: how much of it the model covered, and what the
// points past its edge kept, so a seam where the model ends is never a surprise.
std::string trackCorrectedText(size_t corrected, size_t count, bool heldElevations)
{
    if (corrected == count)
        return "Elevation assignment finished.";
    if (corrected == 0)
        return "The elevation model covers none of this track";
    const size_t outside = count - corrected;
    return port::cformat("%d of %d points corrected; %d outside the elevation model %s", static_cast<int>(corrected),
        static_cast<int>(count), static_cast<int>(outside),
        heldElevations ? "kept their recorded heights" : "have no elevation");
}

// The model's answer as an elevation; none where the model has no data (past its edge, or a
// value out of every range).
std::optional<double> storableElevation(double v)
{
    if (v < -3000 || v > 30000)
        return std::nullopt;
    return v;
}

// Puts the model's value into a point of the layer: where the model has none the point keeps what
// it holds, as a barometric height the file recorded. Only a change marks the layer modified, so a
// correction that changed nothing leaves the file as it was.
void takeModelElevation(Layer& layer, TrackPoint& p, std::optional<double> value)
{
    if (!value || p.ele == *value)
        return;
    p.ele = *value;
    layer.modified = 1;
}

// A track that held no elevations starts holding them with its first value from the model: its
// other points hold none until the model gives them one.
void startElevations(PointList& list)
{
    if (list.hasEle)
        return;
    list.hasEle = 1;
    for (TrackPoint& p : list.points)
        p.ele = kNoElevation;
}

float tileAnswer(int32_t tileSet, const TrackPoint& at)
{
    int32_t previous = elevationTileSet();
    setElevationTileSet(tileSet);
    float v = getTileElevation(tileSet, true, at.lat, at.lon);
    setElevationTileSet(previous);
    return static_cast<float>(static_cast<int16_t>(v));
}

// The tile answer at a position, waiting for a tile that is still on its way; false when the
// retries ran out.
bool waitForTileElevation(int32_t tileSet, const TrackPoint& at, bool waypoint, float& value)
{
    for (int retries = 0;; ++retries) {
        value = tileAnswer(tileSet, at);
        if (retries >= kTileRetries)
            return false;
        if (value > -9998)
            return true;
        if (!waypoint && value == kTileDownloading && !downloadState().downloadingEnabled)
            retries = kTileRetries + 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(waypoint ? 500 : 100));
        if (!waypoint)
            requestRepaint(1);
    }
}

// Runs fn on the layer with this id under sceneLock; false when the layer is gone or fn says so.
template <typename Fn>
bool withLayer(int32_t id, Fn&& fn)
{
    EngineGuard lock(sceneLock);
    int index = findLayerById(id);
    if (index < 0)
        return false;
    return fn(layers[static_cast<size_t>(index)]);
}

struct Assignment {
    int32_t id;
    int mode;
    bool tiles;
    int32_t tileSet;

    // Queries one position and stores it through store; Missing ends the assignment.
    template <typename Store>
    AssignOutcome assignOne(const TrackPoint& at, bool waypoint, Store&& store)
    {
        float v = 0;
        if (tiles) {
            if (!waitForTileElevation(tileSet, at, waypoint, v))
                return AssignOutcome::Missing;
        } else {
            v = GetElevation(at.easting, at.northing, at.zone, mode, -1);
        }
        const std::optional<double> value = storableElevation(v);
        return withLayer(id, [&](Layer& layer) { return store(layer, value); }) ? AssignOutcome::Stored
                                                                                : AssignOutcome::Gone;
    }
};

int assignEveryElevation(const std::string& path, int mode, bool coarseTiles, bool& progressShown)
{
    int32_t id = 0;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(path.c_str());
        if (index < 0)
            return -1;
        id = layers[static_cast<size_t>(index)].id;
    }
    bool tiles = elevationsForcedFromTiles();
    Assignment job{id, mode, tiles, coarseTiles ? kCoarseTerrainTilesAssign : kFineTerrainTiles};

    for (size_t t = 0;; ++t) {
        size_t count = 0, corrected = 0;
        bool heldElevations = false;
        bool exists = withLayer(id, [&](Layer& layer) {
            if (t >= layer.tracks.size())
                return false;
            count = layer.tracks[t].list.points.size();
            heldElevations = layer.tracks[t].list.hasEle != 0;
            return true;
        });
        if (!exists)
            break;
        for (size_t i = 0; i < count; ++i) {
            if (assignElevationCancel) {
                withLayer(id, [](Layer& layer) {
                    computeLayerBounds(layer);
                    return true;
                });
                return -1;
            }
            if (i % kStatusEvery == 0) {
                FireUpdateStatusBar(port::cformat("---Assign Elevation: Track %d, point %d of %d\n",
                    static_cast<int>(t + 1), static_cast<int>(i), static_cast<int>(count)));
                progressShown = true;
            }
            TrackPoint at{};
            // The host ran its messages while the status line was shown: the file or its points
            // may have gone.
            bool present = withLayer(id, [&](Layer& layer) {
                if (t >= layer.tracks.size() || i >= layer.tracks[t].list.points.size())
                    return false;
                at = layer.tracks[t].list.points[i];
                return true;
            });
            if (!present)
                return -1;
            AssignOutcome outcome = job.assignOne(at, false, [&](Layer& layer, std::optional<double> value) {
                if (t >= layer.tracks.size() || i >= layer.tracks[t].list.points.size())
                    return false;
                PointList& list = layer.tracks[t].list;
                if (value) {
                    startElevations(list);
                    ++corrected;
                }
                takeModelElevation(layer, list.points[i], value);
                return true;
            });
            if (outcome == AssignOutcome::Gone)
                return -1;
            if (outcome == AssignOutcome::Missing) {
                hostMessageBox(
                    downloadState().downloadingEnabled ? kMissingDownloadOn : kMissingDownloadOff, MB_ICONERROR);
                return -2;
            }
        }
        FireUpdateStatusBar(trackCorrectedText(corrected, count, heldElevations));
        progressShown = false;
    }

    for (size_t w = 0;; ++w) {
        TrackPoint at{};
        bool present = withLayer(id, [&](Layer& layer) {
            if (w >= layer.waypoints.size())
                return false;
            at = layer.waypoints[w].position;
            return true;
        });
        if (!present)
            break;
        AssignOutcome outcome = job.assignOne(at, true, [&](Layer& layer, std::optional<double> value) {
            if (w >= layer.waypoints.size())
                return false;
            takeModelElevation(layer, layer.waypoints[w].position, value);
            return true;
        });
        if (outcome == AssignOutcome::Gone)
            return -1;
        if (outcome == AssignOutcome::Missing) {
            hostMessageBox(kMissingDownloadOn, MB_ICONERROR);
            return -1;
        }
    }

    bool present = withLayer(id, [](Layer& layer) {
        computeLayerBounds(layer);
        computeShadeRange();
        return true;
    });
    return present ? 0 : -1;
}

} // namespace

int assignElevations(const std::string& path, int mode, bool coarseTiles)
{
    bool progressShown = false;
    const int result = assignEveryElevation(path, mode, coarseTiles, progressShown);
    // A run that stopped short (missing data, a cancel, the file closed) leaves no line telling
    // of a run under way.
    if (progressShown)
        FireUpdateStatusBar("");
    return result;
}

} // namespace terrakit
