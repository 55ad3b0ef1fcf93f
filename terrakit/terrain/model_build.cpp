#include "terrakit/terrain/model_build.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

constexpr double kTileWaitSeconds = 6;
constexpr int kTileWaitStepMs = 50;

constexpr float kNoSampleElevation = -1.0f;
constexpr float kLowestSample = -9000;

// A tile sample: values above 32768 are 16-bit signed values read unsigned.
float tileSampleValue(float e)
{
    if (e > 32768)
        e = static_cast<float>(static_cast<int16_t>(static_cast<int32_t>(e)));
    return e;
}

// The sentinels and anything below -9000 are no data, kept as -1 m for drawing.
bool isTileSample(float value) { return !(value < kLowestSample); }

// The nearest of the known vertices of a run (a row, or the column of rows) for each one not
// known: `index(k)` is the k-th of `count`; `copy(to, from)` takes one's elevation for another.
template <typename Known, typename Copy>
void extendAlongRun(int count, const Known& known, const Copy& copy)
{
    std::vector<int> nearest(static_cast<size_t>(count), -1);
    int last = -1;
    for (int k = 0; k < count; ++k) {
        if (known(k))
            last = k;
        nearest[static_cast<size_t>(k)] = last;
    }
    last = -1;
    for (int k = count - 1; k >= 0; --k) {
        if (known(k))
            last = k;
        int& from = nearest[static_cast<size_t>(k)];
        if (last >= 0 && (from < 0 || last - k < k - from))
            from = last;
    }
    for (int k = 0; k < count; ++k) {
        const int from = nearest[static_cast<size_t>(k)];
        if (from >= 0 && from != k && !known(k))
            copy(k, from);
    }
}

// Vertices where no source has an elevation take the elevation of the nearest vertex that has
// one in their row, and rows without any take the nearest such row's: the ground runs on level
// past the edge of the data instead of falling to a made-up height, which would light the edge
// as a cliff. Without any elevation the vertices keep -1 m. The vertices stay unmeasured: the run
// is for drawing, and the elevation query finds no elevation there.
void extendKnownElevations(ModelGrid& g)
{
    std::vector<uint8_t> rowKnown(static_cast<size_t>(g.rows), 0);
    for (int r = 0; r < g.rows; ++r) {
        const auto isKnown = [&](int c) { return g.at(r, c).measured; };
        for (int c = 0; c < g.columns && !rowKnown[static_cast<size_t>(r)]; ++c)
            rowKnown[static_cast<size_t>(r)] = isKnown(c);
        extendAlongRun(g.columns, isKnown, [&](int to, int from) { g.at(r, to).elevation = g.at(r, from).elevation; });
    }
    extendAlongRun(
        g.rows, [&](int r) { return rowKnown[static_cast<size_t>(r)] != 0; },
        [&](int to, int from) {
            for (int c = 0; c < g.columns; ++c)
                g.at(to, c).elevation = g.at(from, c).elevation;
        });
}

void reportModelProgress(const ModelSources& s, float percent)
{
    if (s.progress)
        s.progress(percent);
}

bool modelBuildCancelled(const ModelSources& s) { return s.cancelled && s.cancelled(); }

// Walks one row of the query source. After a column without data the next `skip` columns are
// stored as no data unasked and the one beyond is asked; when it answers, the walk goes back to
// the start of that skip and asks every column up to it.
void queryModelRow(
    ModelGrid& g, int row, const ModelArea& area, int mode, int skip, const ModelSources& s, double northing)
{
    auto ask = [&](int c) {
        const double easting = area.west + c * g.cellWidth;
        const float e = s.query(easting, northing, area.zone, mode);
        ModelVertex& v = g.at(row, c);
        v.easting = easting;
        v.northing = northing;
        v.elevation = e;
        v.measured = e != kModelNoData;
        if (v.measured)
            g.widenRange(e);
        return e;
    };
    auto storeNoData = [&](int c) {
        ModelVertex& v = g.at(row, c);
        v.easting = area.west + c * g.cellWidth;
        v.northing = northing;
        v.elevation = kModelNoData;
        v.measured = false;
    };
    int c = 0, guard = -1;
    while (c < g.columns) {
        if (ask(c) != kModelNoData || c <= guard || skip <= 0) {
            ++c;
            continue;
        }
        for (;;) {
            const int skipStart = c + 1;
            for (int k = skipStart; k <= std::min(c + skip, g.columns - 1); ++k)
                storeNoData(k);
            const int probe = c + skip + 1;
            if (probe >= g.columns) {
                c = g.columns;
                break;
            }
            if (ask(probe) != kModelNoData) {
                guard = probe;
                c = skipStart;
                break;
            }
            c = probe;
        }
    }
}

bool queryModel(ModelGrid& g, const ModelArea& area, int mode, const ModelSources& s)
{
    const int skip = static_cast<int>(std::trunc(g.columns * 0.05));
    for (int r = 0; r < g.rows; ++r) {
        queryModelRow(g, r, area, mode, skip, s, area.north - r * g.cellHeight);
        if (r % 10 == 0)
            reportModelProgress(s, static_cast<float>(r) / g.rows * 100);
        if (modelBuildCancelled(s))
            return false;
    }
    return true;
}

// Waits for the view's elevation tiles while downloading is on: false when cancelled or when
// they did not all come within six seconds.
bool waitForElevationTiles(const ModelSources& s)
{
    const double start = s.secondsNow ? s.secondsNow() : 0;
    for (;;) {
        const int share = s.requestTiles ? s.requestTiles() : 0;
        if (share >= 0 || !(s.downloading && s.downloading()))
            return true;
        reportModelProgress(s, -share / 2.0f);
        if (s.sleep)
            s.sleep(kTileWaitStepMs);
        if (modelBuildCancelled(s))
            return false;
        if (s.secondsNow && s.secondsNow() - start >= kTileWaitSeconds) {
            if (s.tilesTimedOut)
                s.tilesTimedOut();
            return false;
        }
    }
}

void vertexLatLon(
    const ModelArea& area, const ModelGrid& g, int r, int c, double easting, double northing, double& lat, double& lon)
{
    if (area.degreeGridded) {
        lat = area.northLat - r * g.cellHeightDegrees;
        lon = area.westLon + c * g.cellWidthDegrees;
    } else {
        UTMToLatLong(kWgs84Ellipsoid, northing, easting, area.zone, lat, lon);
    }
}

bool tileModel(ModelGrid& g, const ModelArea& area, const ModelSources& s)
{
    if (!waitForElevationTiles(s))
        return false;
    reportModelProgress(s, 50);
    for (int r = 0; r < g.rows; ++r) {
        const double northing = area.north - r * g.cellHeight;
        for (int c = 0; c < g.columns; ++c) {
            ModelVertex& v = g.at(r, c);
            v.easting = area.west + c * g.cellWidth;
            v.northing = northing;
            vertexLatLon(area, g, r, c, v.easting, v.northing, v.latitude, v.longitude);
            const float value = tileSampleValue(s.tileElevation(v.latitude, v.longitude));
            v.measured = isTileSample(value);
            v.elevation = v.measured ? value : kNoSampleElevation;
            g.widenRange(static_cast<float>(v.elevation));
        }
        if (r % 10 == 0)
            reportModelProgress(s, 50 + static_cast<float>(r) / g.rows * 50);
        if (modelBuildCancelled(s))
            return false;
    }
    return true;
}

// Sizes the arrays (at least `least` vertices each way) and the cells: the metre cells divide
// the area into (vertices - metreGaps) steps, the degree cells into (vertices - degreeGaps).
void layOutModelGrid(ModelGrid& g, const ModelArea& area, ModelGridSize size, int least, int metreGaps, int degreeGaps)
{
    g.allocate(std::max(least, size.columns), std::max(least, size.rows));
    g.zone = area.zone;
    g.cellWidth = (area.east - area.west) / (g.columns - metreGaps);
    g.cellHeight = (area.north - area.south) / (g.rows - metreGaps);
    g.cellWidthDegrees = (area.eastLon - area.westLon) / (g.columns - degreeGaps);
    g.cellHeightDegrees = (area.northLat - area.southLat) / (g.rows - degreeGaps);
    g.minElevation = kModelMinUnset;
    g.maxElevation = kModelMaxUnset;
}

} // namespace

ModelGridSize sizeModelGrid(int budget, float unitSize, int windowWidth, int windowHeight, double metresPerPixel)
{
    const double aspect = windowHeight > 0 ? static_cast<double>(windowWidth) / windowHeight : 1.0;
    auto rowsFor = [&](int n) { return static_cast<int>(std::trunc(std::sqrt(static_cast<float>(n / aspect)))); };
    int rows = rowsFor(budget);
    auto cellHeight = [&] { return rows > 0 ? windowHeight * metresPerPixel / rows : 0.0; };
    while (cellHeight() < unitSize && budget > 100) {
        budget -= 100;
        rows = rowsFor(budget);
    }
    return {static_cast<int>(std::trunc(rows * aspect)), rows};
}

ModelSource chooseModelSource(const ModelArea& area, const ModelBuildSettings& settings, const ModelSources& sources)
{
    if (settings.interpolation == 3)
        return ModelSource::Query;
    if (!settings.forceNasa && sources.query(area.west, area.north, area.zone, settings.interpolation) != kModelNoData)
        return ModelSource::Query;
    return ModelSource::Tiles;
}

bool buildModelGrid(const ModelArea& area, const ModelBuildSettings& settings, const ModelSources& s, ModelGrid& g)
{
    // A grid needs two vertices each way for its cells to have a size.
    layOutModelGrid(g, area,
        sizeModelGrid(
            settings.numVertices, settings.unitSize, area.windowWidth, area.windowHeight, area.metresPerPixel),
        2, 1, 1);
    reportModelProgress(s, 0);

    const bool built = chooseModelSource(area, settings, s) == ModelSource::Query
        ? queryModel(g, area, settings.interpolation, s)
        : tileModel(g, area, s);
    if (!built)
        return false;
    if (g.minElevation == kModelMinUnset)
        g.minElevation = static_cast<float>(s.lowestTrackElevation ? s.lowestTrackElevation() : 0.0);
    for (ModelVertex& v : g.vertices)
        if (v.elevation == kModelNoData)
            v.elevation = g.minElevation - 200;
    computeModelNormals(g);
    return true;
}

int reliefVertexBudget(int detail)
{
    switch (detail) {
    case 0: return 8000;
    case 1: return 15000;
    case 2: return 25000;
    case 3: return 50000;
    case 4: return 100000;
    default: return 4000;
    }
}

void buildReliefMesh(const ModelArea& area, const ReliefMeshSettings& settings, const ModelSources& s, ModelGrid& g)
{
    int budget = reliefVertexBudget(settings.detail);
    const double viewDegrees = area.windowWidth * area.degreesPerPixel;
    if (settings.tilePixelDegrees > 0 &&
        viewDegrees / std::sqrt(static_cast<double>(budget)) < settings.tilePixelDegrees &&
        (settings.detail < 4 || area.metresPerPixel > 3)) {
        const int k = std::max(5, static_cast<int>(std::trunc(viewDegrees / settings.tilePixelDegrees)));
        budget = k * k;
    }
    // The lattice reaches one cell beyond the view on each side: at least four vertices each way.
    layOutModelGrid(g, area,
        sizeModelGrid(budget, settings.unitSize, area.windowWidth, area.windowHeight, area.metresPerPixel), 4, 3, 2);

    double originE = 0, originN = 0, originLat = 0, originLon = 0;
    if (area.degreeGridded) {
        originLon = area.westLon - std::fmod(area.westLon, g.cellWidthDegrees) - g.cellWidthDegrees;
        originLat = area.northLat - std::fmod(area.northLat, g.cellHeightDegrees) + g.cellHeightDegrees;
        double viewN = 0, viewE = 0, snapN = 0, snapE = 0;
        int zoneA = 0, zoneB = 0;
        latLongToUTM(kWgs84Ellipsoid, area.northLat, area.westLon, viewN, viewE, zoneA);
        latLongToUTM(kWgs84Ellipsoid, originLat, originLon, snapN, snapE, zoneB);
        originE = area.west + (snapE - viewE);
        originN = area.north + (snapN - viewN);
    } else {
        originE = area.west - std::fmod(area.west, g.cellWidth) - g.cellWidth;
        originN = area.north - std::fmod(area.north, g.cellHeight) + g.cellHeight;
    }
    if (s.requestTiles)
        s.requestTiles();
    bool anyKnown = false, anyUnknown = false;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            ModelVertex& v = g.at(r, c);
            v.easting = originE + c * g.cellWidth;
            v.northing = originN - r * g.cellHeight;
            if (area.degreeGridded) {
                v.latitude = originLat - r * g.cellHeightDegrees;
                v.longitude = originLon + c * g.cellWidthDegrees;
            } else {
                UTMToLatLong(kWgs84Ellipsoid, v.northing, v.easting, area.zone, v.latitude, v.longitude);
            }
            const float value = tileSampleValue(s.tileElevation(v.latitude, v.longitude));
            const bool sampled = isTileSample(value);
            v.measured = sampled;
            anyKnown = anyKnown || sampled;
            anyUnknown = anyUnknown || !sampled;
            v.elevation = sampled ? value : kNoSampleElevation;
        }
    }
    if (anyKnown && anyUnknown)
        extendKnownElevations(g);
    for (const ModelVertex& v : g.vertices)
        g.widenRange(static_cast<float>(v.elevation));
    computeModelNormals(g);
}

} // namespace terrakit
