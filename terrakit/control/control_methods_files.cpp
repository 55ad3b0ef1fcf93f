// Member bodies of the file methods: loading, saving, showing and closing files, their
// properties and track lists, merging files and reading a receiver's track folder.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/port/numbers.h"

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/gps_jobs.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

// The enabled flag of a file in the main list, else in the GIS list; -1 when in neither.
int enabledFlagOf(const char* path)
{
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(path);
    if (index >= 0)
        return layers[static_cast<size_t>(index)].enabled;
    index = findGisLayer(path);
    return index >= 0 ? gisLayers[static_cast<size_t>(index)].enabled : -1;
}

// The mergeFiles values that clear every merge flag and that build the merged file; any other
// value flags the named file.
constexpr int16_t kMergeClear = -1;
constexpr int16_t kMergeBuild = 1;

// The GPS job that reads the track files of a mass-storage receiver's folder.
constexpr int16_t kImportDeviceFolderJob = 6;

// An unnamed track copied into a merged file is named after the file it came from.
std::string mergedTrackName(const Layer& source, size_t trackIndex)
{
    const Track& track = source.tracks[trackIndex];
    if (!track.name.empty())
        return track.name;
    if (source.numTracks() == 1)
        return source.fileName;
    return port::cformat("%s-%d", source.fileName.c_str(), static_cast<int>(trackIndex));
}

// A new layer holding copies of the tracks and waypoints of every file flagged for merging, in
// list order. Call with sceneLock held.
Layer mergeFlaggedLayers()
{
    Layer merged;
    initLayer(merged);
    size_t trackCount = 0, waypointCount = 0;
    for (const Layer& source : layers) {
        if (source.mergeFlag) {
            trackCount += source.tracks.size();
            waypointCount += source.waypoints.size();
        }
    }
    merged.tracks.reserve(trackCount);
    merged.waypoints.reserve(waypointCount);
    for (const Layer& source : layers) {
        if (!source.mergeFlag)
            continue;
        for (size_t t = 0; t < source.tracks.size(); ++t) {
            merged.tracks.push_back(source.tracks[t]);
            merged.tracks.back().name = mergedTrackName(source, t);
        }
        merged.waypoints.insert(merged.waypoints.end(), source.waypoints.begin(), source.waypoints.end());
    }
    return merged;
}

// The merged file, listed and written; a write that fails keeps it listed as unsaved (the caller
// says why), so that the merge is not lost and Exit asks about it. Onto a loaded file's path
// nothing is built (the host refuses that path before it asks) and nothing is lost.
int16_t buildMergedFile(const std::string& path)
{
    purgeDeleted();
    {
        EngineGuard lock(sceneLock);
        // A second layer under a loaded file's path would never be found, and the save would
        // write the loaded one.
        if (findLayerByPath(path.c_str()) >= 0) {
            logPrintf("mergeFiles: '%s' is a loaded file; the merged file needs a path of its own\n", path.c_str());
            return kOk;
        }
        layers.push_back(mergeFlaggedLayers());
        Layer& merged = layers.back();
        merged.path = path;
        computeLayerBounds(merged);
        computeShadeRange();
    }
    const int16_t written = writeLayerFile(path, "");
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(path.c_str());
    if (index >= 0) {
        Layer& merged = layers[static_cast<size_t>(index)];
        if (written < 0)
            merged.modified = 1;
        refreshLayer(merged);
    }
    return written < 0 ? written : kOk;
}

// The photo folders of a loaded file that has a picture folder, as returnPicProps.
void firePictureFolders(const char* filename)
{
    std::string folder, webFolder;
    int32_t offset = 0;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename);
        if (index < 0)
            return;
        const Layer& layer = layers[static_cast<size_t>(index)];
        folder = layer.picDirectory;
        webFolder = layer.picHTMLDirectory;
        offset = layer.picOffset;
    }
    if (!folder.empty())
        raise(EventId::returnPicProps, folder, webFolder, offset);
}

struct TrackListRow {
    std::string name;
    double length = 0, climb = 0;
    int32_t numPoints = 0, color = 0;
    int16_t highlighted = 0;
};

} // namespace

int16_t CTerrakitCtrl::m_removeTrack(const char* filename)
{
    removeLayer(filename);
    updateShadeScale();
    return kOk;
}

int16_t CTerrakitCtrl::m_setColor(const char* filename, int32_t color) { return setLayerColor(filename, color); }

int16_t CTerrakitCtrl::m_toggleTrack(const char* filename)
{
    int enabled = enabledFlagOf(filename);
    if (enabled < 0)
        return kFailed;
    if (enabled)
        hideLayer(filename);
    else
        showLayer(filename);
    if (currentViewMode() == ViewMode::View3d) {
        regenerateTexture();
        Paint(1);
    }
    return kOk;
}

int16_t CTerrakitCtrl::m_newLayer(const char* filename) { return createEmptyLayer(filename); }

int16_t CTerrakitCtrl::m_saveLayer(const char* filename, const char* newname)
{
    return writeLayerFile(filename, newname);
}

int16_t CTerrakitCtrl::m_addTrack(const char* filename, int16_t doPaint, int16_t GIS)
{
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    const int16_t result = AddLayer(filename, doPaint != 0, GIS != 0, false);
    if (result == kReadWithErrors && GIS == 0)
        warnReadWithErrors(filename);
    if (result == kOk && GIS == 0)
        warnNothingToShow(filename);
    return result;
}

namespace {

// The line width a track holds (whole pixels in a signed byte): a width that is no number keeps
// the one it has, a width beyond the byte the nearest the byte holds.
int8_t heldTrackWidth(float width, int8_t kept)
{
    if (std::isnan(width))
        return kept;
    return static_cast<int8_t>(std::clamp(width, 0.0f, static_cast<float>(std::numeric_limits<int8_t>::max())));
}

} // namespace

void CTerrakitCtrl::m_setTrackProps(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
    const char* t6, const char* filename, int32_t tracknum, float width, int16_t alpha, int16_t pattern, int32_t color)
{
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename);
        if (index < 0)
            return;
        Layer& layer = layers[static_cast<size_t>(index)];
        if (tracknum < 0 || tracknum >= layer.numTracks())
            return;
        Track& track = layer.tracks[static_cast<size_t>(tracknum)];
        const int8_t held = heldTrackWidth(width, track.list.width);
        // The property dialog's OK sends what it shows even when nothing was changed: an
        // untouched file is not marked modified.
        if (track.name == t1 && track.cmt == t2 && track.desc == t3 && track.src == t4 && track.url == t5 &&
            track.urlname == t6 && track.list.width == held && track.list.alpha == static_cast<uint8_t>(alpha) &&
            track.list.pattern == static_cast<uint8_t>(pattern) && track.list.color == color)
            return;
        track.name = t1;
        track.cmt = t2;
        track.desc = t3;
        track.src = t4;
        track.url = t5;
        track.urlname = t6;
        track.list.width = held;
        track.list.alpha = static_cast<uint8_t>(alpha);
        track.list.pattern = static_cast<uint8_t>(pattern);
        track.list.color = color;
        layer.modified = 1;
        refreshLayer(layer);
    }
    Paint(0);
}

// t7 carries the time text that getLayerProps sent; the time itself is not edited here.
void CTerrakitCtrl::m_setLayerProps(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
    const char* t6, const char* /*t7*/, const char* t8, const char* filename)
{
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(filename);
    if (index < 0)
        return;
    Layer& layer = layers[static_cast<size_t>(index)];
    // An empty text and an absent one compare equal: both arrive as "".
    if (layer.name == t1 && layer.desc == t2 && layer.author == t3 && layer.email == t4 && layer.url == t5 &&
        layer.urlname == t6 && layer.keywords == t8)
        return;
    layer.name = t1;
    layer.desc = t2;
    layer.author = t3;
    layer.email = t4;
    layer.url = t5;
    layer.urlname = t6;
    layer.keywords = t8;
    layer.modified = 1;
    refreshLayer(layer);
}

int16_t CTerrakitCtrl::m_getLayerPicProps(const char* filename)
{
    firePictureFolders(filename);
    return 0;
}

int16_t CTerrakitCtrl::m_getLayerProps(const char* filename, int16_t trackOnly)
{
    Layer props; // texts and scalars only
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename);
        if (index < 0)
            return 0;
        const Layer& layer = layers[static_cast<size_t>(index)];
        props.name = layer.name, props.desc = layer.desc, props.author = layer.author, props.email = layer.email;
        props.url = layer.url, props.urlname = layer.urlname, props.keywords = layer.keywords;
        props.time = layer.time;
    }
    if (trackOnly == 0) {
        raise(EventId::returnLayerProp, props.name, props.desc, props.author, props.email, props.url, props.urlname,
            props.time == 0 ? std::string() : timeToText(props.time), props.keywords);
        firePictureFolders(filename);
    }
    purgeDeleted();

    std::vector<TrackListRow> tracks;
    LayerStatistics stats;
    std::string date;
    int16_t modified = 0;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(filename);
        if (index < 0)
            return 0;
        const Layer& layer = layers[static_cast<size_t>(index)];
        for (const Track& t : layer.tracks)
            tracks.push_back({t.name, t.list.length, t.list.climb, t.list.count(), t.list.color, t.list.selected});
        stats = layer.stats;
        date = layer.date;
        modified = layer.modified;
    }
    // No per-track descent or speed is kept: the file's stand in for them.
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TrackListRow& t = tracks[i];
        raise(EventId::returnTracks, t.name, t.length, t.numPoints, t.color, std::string(), t.climb, stats.descend,
            stats.avgSpeed, date, int16_t(i), t.highlighted, modified);
    }
    return 0;
}

int16_t CTerrakitCtrl::m_mergeFiles(const char* filename, int16_t final)
{
    if (final == kMergeClear) {
        EngineGuard lock(sceneLock);
        for (Layer& layer : layers)
            layer.mergeFlag = 0;
        return 0;
    }
    if (final == kMergeBuild)
        return buildMergedFile(filename);
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(filename);
    if (index >= 0)
        layers[static_cast<size_t>(index)].mergeFlag = 1;
    return 0;
}

int16_t CTerrakitCtrl::m_addDLTracks(const char* path, int16_t option)
{
    setGpsJob(kImportDeviceFolderJob, option, path, 0, 0, option != 0, false, false);
    return 0;
}

} // namespace terrakit
