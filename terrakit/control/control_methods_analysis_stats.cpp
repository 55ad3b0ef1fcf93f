// Member bodies of the climbing, training-load, lap and power-meter tools, which run at once on
// the UI thread and answer through their results and events.
#include "terrakit/analysis/climbing_stats.h"
#include "terrakit/analysis/elevation_assign.h"
#include "terrakit/analysis/govss.h"
#include "terrakit/analysis/lap_analysis.h"
#include "terrakit/analysis/power_attach.h"
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/cursor_table.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/power_file.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/view3d.h"

namespace terrakit {
namespace {

// The numbers the host passes as command. A number outside them does nothing and returns 0.
enum ClimbingCommand { kClimbStats = 0, kClimbAssign = 1, kClimbTerrain = 2, kClimbCancel = 3 };

// Holds the wait cursor for the life of a scope, so that an early return resets it too. Copying is
// deleted because a copy would reset the cursor a second time.
class StatsWaitCursor {
public:
    StatsWaitCursor() { setMouseCursor(kWaitCursor); }
    ~StatsWaitCursor() { resetCursor(); }
    StatsWaitCursor(const StatsWaitCursor&) = delete;
    StatsWaitCursor& operator=(const StatsWaitCursor&) = delete;
};

// The samples of a power-meter file, as the format's reader gives them.
int readPowerSamples(PowerSamples& samples, const std::string& path)
{
    PointList list;
    const int result = readPowerFile(list, path);
    // The samples are replaced even when the read fails, so callers test the result, where 0 means
    // success, before using them.
    samples = std::move(list.points);
    return result;
}

// The 3-D terrain grid over one file, built on the calling thread, so that the elevation queries
// of that area have a model.
int loadElevationForLayer(const std::string& path)
{
    StatsWaitCursor wait;
    {
        // An unloaded path returns -1 here, before the map, the selection or the grid is touched.
        // The lock covers the lookup alone and is released before the view calls.
        EngineGuard lock(sceneLock);
        if (findLayerByPath(path.c_str()) < 0)
            return -1;
    }
    // generate3dModel is given no path, so the layer has to be shown and the map moved to it
    // before the grid is built.
    showLayer(path);
    moveMapTo(0, 0, 0, true, path);
    clearSelection();
    discard3dGrid();
    return generate3dModel(nullptr) ? 0 : -1;
}

int refreshLayerByPath(const std::string& path)
{
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(path.c_str());
    if (index >= 0)
        refreshLayer(layers[static_cast<size_t>(index)]);
    return index;
}

} // namespace

// The arguments change meaning with the command: statistics take them all as options, while
// assigning reads only toggle1, as the interpolation, and toggle2, as a flag.
int32_t CTerrakitCtrl::m_requestClimbingStats(const char* filename, int32_t command, int16_t datasource, double mingain,
    double extra1, double extra2, double extra3, int16_t toggle1, int16_t toggle2)
{
    switch (command) {
    case kClimbStats: {
        StatsWaitCursor wait;
        ClimbingOptions o;
        o.datasource = datasource;
        o.mingain = mingain;
        o.extra1 = extra1;
        o.extra2 = extra2;
        o.movingOnly = extra3 != 0.0;
        o.toggle1 = toggle1;
        o.toggle2 = toggle2;
        return computeClimbingStats(filename, o);
    }
    case kClimbAssign: {
        StatsWaitCursor wait;
        // A cancel left over from an earlier request is cleared before the run starts.
        assignElevationCancel = false;
        int16_t previous = 0;
        {
            // The interpolation is a shared setting, lent to this run and put back after the
            // refresh: if it was 2 and toggle1 is 1, the run sees 1 and 2 is back on return. The
            // lock is not held during the run itself.
            EngineGuard lock(sceneLock);
            previous = settings3d.interpolation;
            settings3d.interpolation = toggle1;
        }
        int result = assignElevations(filename, toggle1, toggle2 != 0);
        refreshLayerByPath(filename);
        EngineGuard lock(sceneLock);
        settings3d.interpolation = previous;
        return result;
    }
    case kClimbTerrain: return loadElevationForLayer(filename);
    // Cancelling only raises the flag. It takes no lock, so it does not wait for a holder of
    // sceneLock.
    case kClimbCancel: assignElevationCancel = true; return 0;
    default: return 0;
    }
}

int32_t CTerrakitCtrl::m_requestLapAnalysis(const char* filename, int32_t command, com::Bool exportFlag,
    const char* expfilename, double mindist, double interval, double /*p1*/, double /*p2*/)
{
    LapRequest r;
    r.command = command;
    r.exportCsv = static_cast<bool>(exportFlag);
    r.mindist = mindist;
    r.interval = interval;
    // A null path becomes an empty one, since a std::string cannot be built from null.
    r.exportPath = expfilename ? expfilename : "";
    return analyzeLaps(filename, r);
}

int16_t CTerrakitCtrl::m_setAthleteStats(const char* /*name*/, float age, int16_t sex, float height, float weight,
    int16_t type, const char* filename, float dist, float slope, int32_t time, float /*restHR*/, float /*maxHR*/,
    float /*tmp*/, float /*tmp2*/, const char* /*tmp3*/)
{
    AthleteEntry e;
    e.age = age;
    e.sex = sex;
    e.height = height;
    e.weight = weight;
    e.type = type;
    e.filename = filename ? filename : "";
    e.dist = dist;
    e.slope = slope;
    e.time = time;
    setAthleteValues(e);
    return 0;
}

double CTerrakitCtrl::m_computeGOVSS(const char* filename, double /*param*/, const char* /*results*/)
{
    StatsWaitCursor wait;
    return calcGOVSS(filename);
}

// Returns 0 when the file is not loaded, -1 when it has no tracks or the samples cannot be read,
// and otherwise what attachPowerData gives.
double CTerrakitCtrl::m_attachPower(int16_t command, const char* filename, const char* pfilename, double offset)
{
    bool hasTracks = false;
    {
        // Only a flag leaves this block, so that the lock is free while a message box is open or
        // the power file is read.
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename);
        if (index < 0)
            return 0.0;
        hasTracks = !layers[static_cast<size_t>(index)].tracks.empty();
    }
    if (!hasTracks) {
        hostMessageBox("Error: no tracks in this file.  Choose a file with GPS tracks.", MB_ICONERROR);
        return -1.0;
    }
    PowerSamples samples;
    // Resampling needs no power file: the test stops at the command and the samples stay empty.
    if (command != kPowerResample && readPowerSamples(samples, pfilename ? pfilename : "") != 0) {
        hostMessageBox("Error reading power tap file.", MB_ICONERROR);
        return -1.0;
    }
    StatsWaitCursor wait;
    double result = 0;
    {
        EngineGuard lock(sceneLock);
        // Looked up again: the message boxes above let the host run its messages.
        int index = findLayerByPath(filename);
        if (index < 0)
            return 0.0;
        // The reference holds only while sceneLock does, because a change to the layer list can
        // move its elements.
        Layer& layer = layers[static_cast<size_t>(index)];
        if (layer.tracks.empty())
            return -1.0;
        layer.modified = 1;
        result = attachPowerData(command, layer, samples, offset);
        // Statistics, shading range and scale come with the refresh.
        refreshLayer(layer);
    }
    Paint(0);
    return result;
}

} // namespace terrakit
