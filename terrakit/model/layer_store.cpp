#include "terrakit/model/layer_store.h"

#include <cstring>

#include "platform/port/file_formats.h"
#include "platform/port/paths.h"
#include "platform/port/read_note.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/damaged_file_backup.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/save_losses.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/track_number.h"
#include "terrakit/model/unit_texts.h"

namespace terrakit {

std::vector<Layer> layers;
std::vector<Layer> gisLayers;
std::vector<Layer> spotLayers;

namespace {

// A file read with errors holds more than the layer does: writing the layer over it would lose
// the rest, so the user decides.
// A copy of the file is kept first; without one nothing is written.
bool userAcceptsOverwritingDamagedFile(const Layer& layer)
{
    const std::string question = "\"" + layer.path + "\" was not read whole (" + layer.readProblem +
        ").  Saving replaces the file with only what was read; a copy of it is kept in \"" +
        damagedFileBackupFolder(layer.path) + "\".  Save anyway?";
    if (hostMessageBox(question, MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    std::string reason;
    if (!keepBackupCopy(layer.path, &reason).empty())
        return true;
    const std::string folder = damagedFileBackupFolder(layer.path);
    hostMessageBox("No copy of \"" + layer.path + "\" could be made in \"" + folder + "\", so it was not saved over." +
            port::writeFailureLine(folder, reason),
        MB_ICONERROR);
    return false;
}

// What a save to the target would leave out of the layer; nothing for a target no format saves.
const port::FileFormatRow* savedFormatOf(const std::string& target)
{
    return port::isSpotBoardTarget(target) ? port::FileFormatOf(".spot") : port::FileFormatOf(target);
}

SaveLosses lossesOfSaving(const Layer& layer, const std::string& target)
{
    const port::FileFormatRow* format = savedFormatOf(target);
    return format ? saveLossesOf(layer, *format) : SaveLosses{};
}

// A file that keeps less than the layer is written only when the user agrees, told what goes.
bool userAcceptsLosses(const Layer& layer, const SaveLosses& losses, const std::string& target)
{
    const port::FileFormatRow* format = savedFormatOf(target);
    return hostMessageBox(saveLossQuestion(lossQuestionName(layer), losses, *format), MB_YESNO | MB_ICONQUESTION) ==
        IDYES;
}

int findExact(const std::vector<Layer>& list, const char* path)
{
    if (!path)
        return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].path == path)
            return static_cast<int>(i);
    return -1;
}

// The spot board is written without the ".gpx" a board's name may carry.
std::string spotBoardPath(std::string target)
{
    if (port::endsWithNoCase(target, ".gpx"))
        target.resize(target.size() - 4);
    return target;
}

// The writer's extension of a save target; "" when no format writes it. A layer whose own path is
// an export format is saved by that export's writer.
std::string_view saveFormatOf(std::string_view target)
{
    if (port::isSpotBoardTarget(target))
        return ".spot";
    const port::FileFormatRow* format = port::FileFormatOf(target);
    if (!format || !(format->can(port::kSavesAsOwnFile) || format->can(port::kSavesAsExport)))
        return {};
    return format->extension;
}

// The export format of a new name, or of the SPOT board; none when the layer would become the file.
const char* exportFormatOf(std::string_view target)
{
    if (port::isSpotBoardTarget(target))
        return ".spot";
    const port::FileFormatRow* format = port::FileFormatOf(target);
    return format && format->can(port::kSavesAsExport) ? format->extension : nullptr;
}

// A file saved under a new name is known by that name: a lone track without a name of its own is
// written and labelled with its file's name, and a lone track that took its old file's name when
// it was written before follows the file too. A track with a name of its own keeps it.
void takeFileNameOf(Layer& layer, const std::string& target)
{
    const std::string renamed(port::fileNameOf(target));
    if (layer.numTracks() == 1 && !layer.fileName.empty() && layer.tracks.front().name == layer.fileName)
        layer.tracks.front().name = renamed;
    layer.fileName = renamed;
}

// A save killed on its way left its hidden copy beside the target: the next save of the file
// removes it.
int runWriter(std::string_view extension, const std::string& target, const Layer& layer)
{
    TrackWriter write = formatFor(extension).write;
    if (!write) {
        logPrintf("writeLayerFile: no writer for '%s'\n", target.c_str());
        return kFailed;
    }
    port::removeStaleSaveCopiesOf(target);
    return write(target, layer);
}

// Runs the reader of one matching extension on the layer; the store's result code.
int readWithFormat(const char* extension, const std::string& path, Layer& layer)
{
    FormatFunctions format = formatFor(extension);
    if (std::strcmp(extension, ".kmz") == 0) {
        std::string document, reason;
        TrackBufferReader readKml = formatFor(".kml").readBuffer;
        if (!extractKmzDocument(path, document, &reason)) {
            logPrintf("AddLayer: Unable to read '%s': %s\n", path.c_str(), reason.c_str());
            return kFailed;
        }
        if (!readKml) {
            logPrintf("AddLayer: no reader for '%s' yet\n", path.c_str());
            return kFailed;
        }
        return readKml(document, path, layer);
    }
    if (!format.read) {
        logPrintf("AddLayer: no reader for '%s' yet\n", path.c_str());
        return kFailed;
    }
    if (std::strcmp(extension, ".tgf") == 0)
        initLayer(layer);
    return format.read(path, layer);
}

// Fits the map to the only layer of the list (the first file opened).
void moveMapToFirstLayer(const std::string& path)
{
    if (layers.size() == 1)
        fitViewToLayer(path);
}

// The figures a file's points do not give reach the host as missing: texts saying so, and -1 for
// a number, as for the climb of a file without elevations.
void fireLayerEvents(const Layer& layer)
{
    const LayerStatistics& s = layer.stats;
    constexpr double kMissing = -1;
    const bool hasTimes = layerGivesTimes(layer), hasElevations = layerGivesElevations(layer);
    auto timed = [&](int64_t seconds) { return printDuration(seconds, hasTimes); };
    auto timedOnSlopes = [&](int64_t seconds) { return hasElevations ? timed(seconds) : std::string(kNoData); };
    raise(EventId::updateLayer, layer.path, s.length, s.numPoints, layer.color, timed(s.totalTime), s.climb, s.descend,
        hasTimes ? s.avgSpeed : kMissing, layer.date, int16_t(layer.enabled), int16_t(0), int16_t(layer.modified));
    raise(EventId::updateLayerP2, int16_t(layer.isGraph), timed(s.movingTime), timed(s.stoppedTime),
        timedOnSlopes(s.upTime), timedOnSlopes(s.downTime), timedOnSlopes(s.flatTime), printDuration(s.pace),
        hasTimes ? s.maxSpeed * 3600.0 : kMissing, s.upDist, s.downDist, s.flatDist, s.upGrade, s.downGrade,
        s.toughness, s.effort);
}

bool hasKeptPoint(const PointList& list)
{
    for (const TrackPoint& p : list.points)
        if (!p.isDeleted())
            return true;
    return false;
}

// The statistics pass measures every track with a point it keeps, as computeTrackLength does,
// so when it follows only the others are measured here.
void computeLengths(Layer& layer, bool statisticsFollow)
{
    for (Track& track : layer.tracks)
        if (!statisticsFollow || !hasKeptPoint(track.list))
            computeTrackLength(track.list);
}

// The layer an open on this thread has just refreshed while the map is fitted to it: the fit
// refreshes it again with nothing changed, so that refresh only reports it.
thread_local const Layer* freshlyRefreshed = nullptr;

class FreshLayerScope {
public:
    explicit FreshLayerScope(const Layer& layer) { freshlyRefreshed = &layer; }
    ~FreshLayerScope() { freshlyRefreshed = nullptr; }
    FreshLayerScope(const FreshLayerScope&) = delete;
    FreshLayerScope& operator=(const FreshLayerScope&) = delete;
};

int16_t setEnabled(const std::string& path, uint8_t enabled)
{
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(path.c_str());
    if (index >= 0) {
        layers[static_cast<size_t>(index)].enabled = enabled;
        refreshLayer(layers[static_cast<size_t>(index)]);
        return kOk;
    }
    index = findGisLayer(path.c_str());
    if (index >= 0) {
        gisLayers[static_cast<size_t>(index)].enabled = enabled;
        return kOk;
    }
    return kFailed;
}

} // namespace

int findLayerByPath(const char* path) { return findExact(layers, path); }

int findLayerById(int32_t id)
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].id == id)
            return static_cast<int>(i);
    return -1;
}

Layer* layerWithId(int32_t id)
{
    const int index = findLayerById(id);
    return index < 0 ? nullptr : &layers[static_cast<size_t>(index)];
}

Layer* layerWithPath(const std::string& path)
{
    const int index = findLayerByPath(path.c_str());
    return index < 0 ? nullptr : &layers[static_cast<size_t>(index)];
}

int findGisLayer(const char* path)
{
    if (!path)
        return -1;
    for (size_t i = 0; i < gisLayers.size(); ++i)
        if (port::equalsNoCase(gisLayers[i].path, path))
            return static_cast<int>(i);
    return -1;
}

int16_t AddLayer(const std::string& path, bool doPaint, bool GIS, bool quiet)
{
    // What a reader has to tell of this file, and nothing an earlier open left.
    port::forgetReadNote();
    {
        EngineGuard lock(sceneLock);
        bool loaded = GIS ? findGisLayer(path.c_str()) >= 0 : findLayerByPath(path.c_str()) >= 0;
        if (loaded) {
            showLayer(path);
            requestRepaint(0);
            return kAlreadyLoaded;
        }
    }

    // The folders of the files a run opens are the ones it saves into: what killed saves left
    // there goes.
    port::removeStaleSaveCopiesOnceIn(std::string(port::folderOf(path)));

    const port::FileFormatRow* format = port::FileFormatOf(path);
    if (!format || !format->can(port::kOpens)) {
        logPrintf("AddLayer: Unable to open\n");
        return kFailed;
    }
    const char* extension = format->extension;
    if (std::strcmp(extension, ".mwv") == 0) {
        FileAction act = formatFor(extension).act;
        if (!act) {
            logPrintf("AddLayer: no reader for '%s' yet\n", path.c_str());
            return kFailed;
        }
        return static_cast<int16_t>(act(path));
    }
    Layer layer;
    if (const int result = readWithFormat(extension, path, layer); result < 0)
        return static_cast<int16_t>(
            std::strcmp(extension, ".kml") == 0 || std::strcmp(extension, ".kmz") == 0 ? result : kFailed);

    layer.path = path; // the key of the layer, whatever the reader set
    if (const std::optional<TimeStepBack> back = firstStepBackInTime(layer))
        logPrintf("AddLayer: the times of '%s' go backwards at point %zu of track %d\n", path.c_str(), back->point + 1,
            trackNumber(back->track));
    const bool readWithErrors = !layer.readProblem.empty();
    computeLengths(layer, GIS || !quiet);
    // The refresh of a reported layer computes the bounds itself; a second pass over every
    // point would only repeat it.
    if (GIS || quiet)
        computeLayerBounds(layer);
    {
        EngineGuard lock(sceneLock);
        if (GIS) {
            gisLayers.push_back(std::move(layer));
            computeLayerStats(gisLayers.back());
        } else {
            layers.push_back(std::move(layer));
            computeShadeRange();
            if (!quiet) {
                refreshLayer(layers.back());
                FreshLayerScope fresh(layers.back());
                moveMapToFirstLayer(path);
            }
        }
    }
    if (doPaint)
        requestRepaint(1);
    return readWithErrors ? kReadWithErrors : kOk;
}

void warnReadWithErrors(const std::string& path)
{
    std::string problem;
    {
        EngineGuard lock(sceneLock);
        const int index = findLayerByPath(path.c_str());
        if (index < 0)
            return;
        problem = layers[static_cast<size_t>(index)].readProblem;
    }
    hostMessageBox("\"" + path + "\" was not read whole: " + problem + ".", MB_ICONWARNING);
}

void warnNothingToShow(const std::string& path)
{
    const std::string note = port::lastReadNote();
    if (!note.empty())
        hostMessageBox("\"" + path + "\" shows nothing on the map. " + note, MB_ICONWARNING);
}

int16_t writeLayerFile(const std::string& path, const std::string& newPath)
{
    purgeDeleted();
    Layer snapshot;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(path.c_str());
        if (index < 0)
            return kFailed;
        // The snapshot shares the point arrays: edits made while the writer runs give the
        // layer arrays of its own and leave the snapshot's as they were.
        snapshot = layers[static_cast<size_t>(index)];
    }

    if (port::endsWithNoCase(path, ".svg"))
        return static_cast<int16_t>(runWriter(".svg", path, snapshot));
    if (const char* exportFormat = newPath.empty() ? nullptr : exportFormatOf(newPath)) {
        const bool spotBoard = port::isSpotBoardTarget(newPath);
        return static_cast<int16_t>(runWriter(exportFormat, spotBoard ? spotBoardPath(newPath) : newPath, snapshot));
    }

    const bool rename = !newPath.empty() && newPath != path;
    const std::string& target = rename ? newPath : path;
    if (!rename && !snapshot.readProblem.empty() && !userAcceptsOverwritingDamagedFile(snapshot))
        return kSaveDeclined;
    // What the file cannot keep stays in the layer, which then holds more than its file.
    const SaveLosses losses = lossesOfSaving(snapshot, target);
    if (losses.any() && !userAcceptsLosses(snapshot, losses, target))
        return kSaveDeclined;

    if (rename)
        takeFileNameOf(snapshot, target);
    std::string_view format = saveFormatOf(target);
    if (format.empty()) {
        logPrintf("writeLayerFile: no writer for '%s'\n", target.c_str());
        return kFailed;
    }
    const std::string written = port::isSpotBoardTarget(target) ? spotBoardPath(target) : target;
    int result = runWriter(format, written, snapshot);
    if (result < 0)
        return static_cast<int16_t>(result);
    noteWrittenThisRun(written);

    bool removedOther = false;
    {
        EngineGuard lock(sceneLock);
        if (rename && findLayerByPath(target.c_str()) >= 0) {
            removeLayer(target);
            removedOther = true;
        }
        int index = findLayerByPath(path.c_str());
        if (index >= 0) {
            Layer& saved = layers[static_cast<size_t>(index)];
            if (rename) {
                saved.path = target;
                takeFileNameOf(saved, target);
            }
            saved.modified = losses.any() ? 1 : 0;
            // The host marks the file by the answer below.
            if (saved.modifiedTold != Layer::kNeverTold)
                saved.modifiedTold = saved.modified;
            saved.readProblem.clear(); // the file on disk now holds all that was read
        }
    }
    // A renamed file's labels show its new name.
    if (rename)
        requestRepaint(0);
    if (removedOther)
        updateShadeScale();
    return losses.any() ? kSavedInPart : kOk;
}

int16_t createEmptyLayer(const std::string& path)
{
    {
        EngineGuard lock(sceneLock);
        if (findLayerByPath(path.c_str()) >= 0) {
            showLayer(path);
            return kAlreadyLoaded;
        }
        Layer layer;
        initLayer(layer);
        layer.path = path;
        computeLayerBounds(layer);
        layers.push_back(std::move(layer));
        computeShadeRange();
    }
    int16_t written = writeLayerFile(path, "");
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(path.c_str());
    if (index < 0)
        return written < 0 ? written : kOk;
    // A file that could not be written is not listed: the host would show one that is nowhere,
    // or stands for the file still there that the user meant to replace.
    if (written < 0) {
        Layer dropped = std::move(layers[static_cast<size_t>(index)]);
        layers.erase(layers.begin() + index);
        freeLayer(dropped);
        computeShadeRange();
        return written;
    }
    refreshLayer(layers[static_cast<size_t>(index)]);
    return kOk;
}

int16_t removeLayer(const std::string& path)
{
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(path.c_str());
    if (index >= 0) {
        clearPointSelection();
        clearCrossings();
        Layer removed = std::move(layers[static_cast<size_t>(index)]);
        layers.erase(layers.begin() + index);
        freeLayer(removed);
        computeShadeRange();
        return kOk;
    }
    removeGisLayer(path);
    return kFailed;
}

bool removeGisLayer(const std::string& path)
{
    EngineGuard lock(sceneLock);
    int index = findGisLayer(path.c_str());
    if (index < 0)
        return false;
    Layer removed = std::move(gisLayers[static_cast<size_t>(index)]);
    gisLayers.erase(gisLayers.begin() + index);
    freeLayer(removed);
    return true;
}

int16_t showLayer(const std::string& path) { return setEnabled(path, 1); }

int16_t hideLayer(const std::string& path) { return setEnabled(path, 0); }

void refreshLayer(Layer& layer)
{
    if (&layer != freshlyRefreshed) {
        computeLayerStats(layer);
        if (displaySettings.unitSystem.load() == UnitsStatute)
            layer.stats.pace = static_cast<int64_t>(static_cast<double>(layer.stats.pace) * 1.609344);
        computeLayerBounds(layer);
    }
    computeShadeRange();
    updateShadeScale();
    layer.modifiedTold = layer.modified;
    fireLayerEvents(layer);
}

void reportUntoldChanges()
{
    // The summaries it sends may bring the host back into the engine, whose return comes here.
    static thread_local bool reporting = false;
    if (reporting)
        return;
    reporting = true;
    {
        EngineGuard lock(sceneLock);
        for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i].modifiedTold != Layer::kNeverTold && layers[i].modified != layers[i].modifiedTold)
                refreshLayer(layers[i]);
    }
    reporting = false;
}

int16_t setLayerColor(const std::string& path, int32_t colour)
{
    int index = findLayerByPath(path.c_str());
    if (index < 0)
        return 0;
    Layer& layer = layers[static_cast<size_t>(index)];
    layer.color = colour;
    bool changed = false;
    for (Track& track : layer.tracks) {
        changed = changed || track.list.color != colour;
        track.list.color = colour;
    }
    if (changed) {
        layer.modified = 1;
        refreshLayer(layer);
    }
    return 0;
}

void freeAllLayers()
{
    EngineGuard lock(sceneLock);
    for (Layer& layer : layers)
        freeLayer(layer);
    for (Layer& layer : gisLayers)
        freeLayer(layer);
    layers.clear();
    gisLayers.clear();
}

} // namespace terrakit
