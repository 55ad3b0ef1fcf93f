#include "terrakit/analysis/climbing_stats.h"

#include <cmath>
#include <optional>

#include "platform/port/numbers.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/track_analysis.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/download_threads.h"

namespace terrakit {
namespace {

constexpr float kDemNoData = -32766;
constexpr float kDemDownloading = -32765;
// Past this many answers that a tile is still downloading, a slow download must not hold the UI
// thread any longer: the rest of the file counts as missing.
constexpr int kMaxDownloadingAnswers = 500;
constexpr int32_t kCoarseTerrainTiles = 2367;
constexpr double kMaptechMinRun = 10.0;
constexpr double kTopoUsaSpacing = 20.0;
constexpr int kStravaHalfWidth = 2;

bool climbingSentinel(float v) { return v == kDemNoData || v == kDemDownloading; }

TrackPoint pointAlongStep(const TrackPoint& p, const TrackPoint& c, double f) { return placeAlongStep(p, p, c, f); }

// The open runs and totals of one call; runs carry over from one track to the next.
struct ClimbingWalk {
    const ClimbingOptions& o;
    const ElevationAt& dem;
    ClimbingTotals totals;
    double gpsRun = 0, filteredRun = 0, coarseDemRun = 0, customDemRun = 0;
    int downloadingAnswers = 0;

    double& row(ClimbingRow r) { return totals.rows[r]; }

    float demAt(const TrackPoint& at)
    {
        if (downloadingAnswers >= kMaxDownloadingAnswers)
            return kDemDownloading;
        return dem(at);
    }

    void customDemStep(double d)
    {
        if (d > 0) {
            customDemRun += d;
            if (o.datasource == 1 && o.mingain <= 0)
                row(kRowCustom) += d;
            return;
        }
        if (o.datasource == 1 && o.mingain > 0 && customDemRun > o.mingain)
            row(kRowCustom) += customDemRun;
        customDemRun = 0;
    }

    // A sample on either side of a step that has no model data tells nothing about the climb, so
    // the step is left out rather than counted from the sentinel value.
    void sampleAlong(const TrackPoint& p, const TrackPoint& c, double dist, float eP, double spacing, bool custom)
    {
        float last = eP;
        for (double x = spacing; x < dist + spacing; x += spacing) {
            float sample = demAt(pointAlongStep(p, c, std::min(1.0, x / dist)));
            if (!climbingSentinel(sample) && !climbingSentinel(last)) {
                double d = static_cast<double>(sample) - last;
                if (custom)
                    customDemStep(d);
                else if (d > 0)
                    row(kRowTopoUsa) += d;
            }
            last = sample;
        }
    }

    // The rows of the recorded elevations as they are, for the change from the measured point gi
    // to ci.
    void gpsStep(const PointList& list, size_t gi, size_t ci, bool counts)
    {
        double dG = list.points[ci].ele - list.points[gi].ele;
        bool unfiltered = o.extra2 <= 0 && o.datasource == 0;
        if (dG > 0) {
            gpsRun += dG;
            row(kRowStraightGps) += dG;
            if (unfiltered && o.mingain <= 0 && counts)
                row(kRowCustom) += dG;
        } else {
            if (unfiltered && o.mingain > 0 && gpsRun > o.mingain)
                row(kRowCustom) += gpsRun;
            gpsRun = 0;
        }
    }

    // The change of the smoothed elevations e over the step from pi to ci; none where either end
    // holds no value (before the first or after the last measured point) or e is missing.
    static std::optional<double> changeOf(const SmoothedElevations* e, size_t pi, size_t ci)
    {
        if (!e || !e->known[pi] || !e->known[ci])
            return std::nullopt;
        return e->values[ci] - e->values[pi];
    }

    void filteredStep(double dF, bool counts)
    {
        bool filteredCustom = o.extra2 >= 0 && o.datasource == 0;
        if (dF > 0) {
            filteredRun += dF;
            if (filteredCustom && o.mingain <= 0 && counts)
                row(kRowCustom) += dF;
        } else {
            if (filteredCustom && o.mingain > 0 && filteredRun > o.mingain)
                row(kRowCustom) += filteredRun;
            filteredRun = 0;
        }
    }

    void smoothedStep(double dS, bool moving)
    {
        if (dS > 0) {
            row(kRowStrava) += dS;
            if (moving)
                row(kRowMapwright) += dS;
        }
    }

    // gi: the last point before ci that holds an elevation, if any; a point without one takes no
    // part in the rows of the track's own elevations.
    void step(const PointList& list, const SmoothedElevations* filtered, const SmoothedElevations* smoothed, size_t pi,
        size_t ci, std::optional<size_t> gi)
    {
        const TrackPoint& p = list.points[pi];
        const TrackPoint& c = list.points[ci];
        double dist = pointDistance(c, p);
        int64_t dt = c.time - p.time;
        bool moving = !list.hasTime || dt <= 0 || dist / static_cast<double>(dt) > displaySettings.minSpeed;
        bool counts = !o.movingOnly || moving;
        if (gi && hasMeasuredElevation(c))
            gpsStep(list, *gi, ci, counts);
        if (const std::optional<double> dS = changeOf(smoothed, pi, ci)) {
            // Without the filtered copy its change is 0, which ends the filtered run.
            filteredStep(changeOf(filtered, pi, ci).value_or(0), counts);
            smoothedStep(*dS, moving);
        }

        float eC = demAt(c), eP = demAt(p);
        if (eC == kDemDownloading)
            ++downloadingAnswers;
        double dD = 0;
        if (climbingSentinel(eC) || climbingSentinel(eP)) {
            totals.allDemValid = false;
        } else {
            totals.anyDemValid = true;
            dD = static_cast<double>(eC) - eP;
        }

        bool subdivided = o.toggle2 != 0 && o.extra1 < dist;
        if (dD > 0) {
            row(kRowStraightDem) += dD;
            coarseDemRun += dD;
            if (!subdivided)
                customDemRun += dD;
            if (o.datasource == 1 && o.mingain <= 0 && counts && !subdivided)
                row(kRowCustom) += dD;
        } else {
            if (coarseDemRun > kMaptechMinRun)
                row(kRowMaptech) += coarseDemRun;
            if (o.datasource == 1 && o.mingain > 0 && customDemRun > o.mingain) {
                row(kRowCustom) += customDemRun;
                // Restarted even on a subdivided segment, so the subdivision cannot count it again.
                customDemRun = 0;
            }
            coarseDemRun = 0;
            if (!subdivided)
                customDemRun = 0;
        }

        if (o.toggle2 != 0 && o.extra1 > 0 && dist > o.extra1)
            sampleAlong(p, c, dist, eP, o.extra1, true);
        if (dist > 0)
            sampleAlong(p, c, dist, eP, kTopoUsaSpacing, false);
    }

    // The track's elevations with their gaps bridged, smoothed over halfWidth points on either
    // side; none for a track without elevations.
    static std::optional<SmoothedElevations> smoothedOf(
        const PointList& list, const std::vector<size_t>& walk, int halfWidth)
    {
        if (!list.hasEle)
            return std::nullopt;
        return smoothedAcrossGaps(list.points, walk, halfWidth);
    }

    void track(const PointList& list)
    {
        const std::vector<size_t> walk = walkedPoints(list.points);
        std::optional<SmoothedElevations> filtered;
        if (o.extra2 > 0)
            filtered = smoothedOf(list, walk, static_cast<int>(o.extra2));
        const std::optional<SmoothedElevations> smoothed = smoothedOf(list, walk, kStravaHalfWidth);
        std::optional<size_t> lastMeasured;
        for (size_t w = 0; w < walk.size(); ++w) {
            const size_t i = walk[w];
            if (w > 0)
                step(list, filtered ? &*filtered : nullptr, smoothed ? &*smoothed : nullptr, walk[w - 1], i,
                    list.hasEle ? lastMeasured : std::nullopt);
            if (list.hasEle && hasMeasuredElevation(list.points[i]))
                lastMeasured = i;
        }
    }
};

const char* const kClimbingLabels[] = {
    "Mapwright", "Straight GPS", "Straight DEM", "Maptech", "TopoUSA", "Strava/Garmin", "Custom Algorithm"};

} // namespace

ElevationAt viewElevationModel(int mode)
{
    if (elevationsForcedFromTiles()) {
        return [](const TrackPoint& at) {
            int32_t previous = elevationTileSet();
            setElevationTileSet(kCoarseTerrainTiles);
            float v = getTileElevation(kCoarseTerrainTiles, true, at.lat, at.lon);
            setElevationTileSet(previous);
            return static_cast<float>(static_cast<int16_t>(v));
        };
    }
    return [mode](const TrackPoint& at) { return GetElevation(at.easting, at.northing, at.zone, mode, -1); };
}

ClimbingTotals computeClimbingTotals(const Layer& layer, const ClimbingOptions& options, const ElevationAt& dem)
{
    ClimbingWalk walk{options, dem, {}};
    for (const Track& t : layer.tracks)
        if (!t.list.points.empty())
            walk.track(t.list);
    ClimbingTotals& totals = walk.totals;
    const bool recorded = layerGivesElevations(layer), model = totals.anyDemValid;
    totals.given = {recorded, recorded, model, model, model, recorded, options.datasource == 1 ? model : recorded};
    return totals;
}

std::string climbingReport(const ClimbingTotals& totals, bool tilesForced, bool downloading, int unitSystem)
{
    std::string text;
    if (!totals.anyDemValid) {
        if (!tilesForced)
            text = "No DEM (elevation) data for track, select Download/Cache.\r\n";
        else
            text = downloading ? "No DEM (elevation) data, Downloading...\r\n"
                               : "No DEM (elevation) data, Downloading is Disabled.\r\n";
    } else if (!totals.allDemValid) {
        if (!tilesForced)
            text = "WARNING: Track covers missing DEM files!\r\n";
        else
            text = downloading ? "WARNING: Track covers missing DEM files! Downloading...\r\n"
                               : "WARNING: Track covers missing DEM files! Downloading is disabled.\r\n";
    }
    bool feet = unitSystem == UnitsStatute;
    for (size_t r = 0; r < totals.rows.size(); ++r) {
        if (!totals.given[r])
            text += port::cformat("%s: \t%8s\r\n", kClimbingLabels[r], kNoData);
        else
            text += port::cformat(
                "%s: \t%8.0f %s\r\n", kClimbingLabels[r], totals.rows[r] * (feet ? 3.2808 : 1.0), feet ? "ft" : "m");
    }
    return text;
}

namespace {

// The finest subdivision of the custom row: a spacing below it asks the elevation model again and
// again within one of its cells (and one near zero never reaches the step's end).
constexpr double kFinestSubdivisionMetres = 1;
// The widest box filter of the recorded elevations, in points on either side: beyond any track's
// use, and within what a half-width counted in an integer holds.
constexpr double kWidestFilterHalfWidth = 10000;

ClimbingOptions heldToUsableRanges(ClimbingOptions o)
{
    if (o.extra1 > 0 && o.extra1 < kFinestSubdivisionMetres)
        o.extra1 = kFinestSubdivisionMetres;
    if (o.extra2 > kWidestFilterHalfWidth)
        o.extra2 = kWidestFilterHalfWidth;
    return o;
}

} // namespace

int computeClimbingStats(const char* path, const ClimbingOptions& asked)
{
    const ClimbingOptions options = heldToUsableRanges(asked);
    ClimbingTotals totals;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(path);
        if (index < 0)
            return -1;
        totals =
            computeClimbingTotals(layers[static_cast<size_t>(index)], options, viewElevationModel(options.toggle1));
    }
    std::string text = climbingReport(
        totals, elevationsForcedFromTiles(), downloadState().downloadingEnabled, displaySettings.unitSystem);
    raise(EventId::returnClimbingStats, text, static_cast<int16_t>(totals.allDemValid ? 1 : 0), 0.0, 0.0);
    return 0;
}

} // namespace terrakit
