#include "terrakit/analysis/batch_commands.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"
#include "platform/port/safe_file.h"

#include "terrakit/analysis/elevation_assign.h"
#include "terrakit/analysis/folder_scan.h"
#include "terrakit/analysis/trip_analysis.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/csv_report.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/regular_file.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"

namespace terrakit {

std::vector<Layer> batchLayers;

namespace {

constexpr double kFeetPerMetre = 3.28;
// A list file's line is a file name: no longer than the longest path.
constexpr size_t kLongestListLine = PATH_MAX;
// A batch file joins the map's list under this key, never the path of a file the user has open.
constexpr std::string_view kBatchKey = "batch:";

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

using Output = std::unique_ptr<port::SafeFileWriter>;

// A report is written whole beside its file and replaces it only once the run is over (commit), so
// that a kill or a full disk leaves the earlier report as it was. It replaces only a regular file:
// a folder, a named pipe or a device of that name is refused, as it was no file to write.
Output createOutput(const std::string& folder, const char* name)
{
    const std::string path = port::joinPath(folder, name);
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return nullptr;
    auto file = std::make_unique<port::SafeFileWriter>();
    if (!file->open(path))
        return nullptr;
    return file;
}

// Puts the written reports in their files; false, with the failure said, when one could not be.
bool reportsWritten(std::initializer_list<port::SafeFileWriter*> reports)
{
    for (port::SafeFileWriter* report : reports)
        if (!report->commit()) {
            sendBatchMessage(port::writeFailureMessage(report->target(), report->error()));
            return false;
        }
    return true;
}

// One line of a list file into line, without its line end; false at the end of the file or for
// a line longer than any file name, which ends the list.
bool readListLine(FILE* file, std::string& line)
{
    line.clear();
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n')
            return true;
        if (line.size() >= kLongestListLine)
            return false;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

void freeBatchLayers()
{
    for (Layer& layer : batchLayers)
        freeLayer(layer);
    batchLayers.clear();
}

bool readGpx(const std::string& path, Layer& layer)
{
    initLayer(layer);
    layer.path = path;
    if (readTrack_GPX(path, layer) == kOk) {
        computeLayerStats(layer);
        return true;
    }
    sendBatchMessage(port::cformat("Error reading %s.", path.c_str()));
    return false;
}

bool cannotCreate(const Output& file, const char* name)
{
    if (file)
        return false;
    sendBatchMessage(port::cformat("Output file %s cannot be opened.  Already open in Excel?\n", name));
    return true;
}

// A list file's line as a file name: the carriage return of a CR LF file dropped; names that
// would leave the folder refused.
bool listedName(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return !line.empty() && line.find('/') == std::string::npos && line != "." && line != "..";
}

// The statistics of one file after its elevations came from the elevation model.
struct StatsRow {
    std::string fileName;
    double length = 0, climb = 0, difficulty = 0, effort = 0;
};

StatsRow statisticsWithModelElevations(Layer layer)
{
    const std::string key = std::string(kBatchKey) + layer.path;
    layer.path = key;
    {
        EngineGuard lock(sceneLock);
        layers.push_back(std::move(layer));
    }
    assignElevations(key, 0, true);
    StatsRow row;
    {
        EngineGuard lock(sceneLock);
        const int index = findLayerByPath(key.c_str());
        if (index >= 0) {
            Layer& l = layers[static_cast<size_t>(index)];
            computeLayerStats(l);
            row = {l.fileName, l.stats.length, l.stats.climb, l.stats.toughness, l.stats.effort};
        }
    }
    removeLayer(key);
    return row;
}

int trackStatistics(const std::string& polygon, const std::string& gpxdir)
{
    listGpxFiles(gpxdir);
    Output out = createOutput(gpxdir, "trackstats.csv");
    if (cannotCreate(out, "trackstats.csv"))
        return -1;
    out->write("name,distance (miles),elevation gain (feet),difficulty index,effort index\n");
    freeBatchLayers();
    for (const std::string& name : folderFiles) {
        const std::string path = port::joinPath(gpxdir, name);
        Layer layer;
        if (port::equalsNoCase(path, polygon) || !readGpx(path, layer))
            continue;
        const StatsRow row = statisticsWithModelElevations(std::move(layer));
        out->write(port::cformat("%s,%s,%.0f,%.1f,%.1f\n", csvNameField(row.fileName).c_str(),
            distanceText(row.length).c_str(), row.climb * kFeetPerMetre, row.difficulty, row.effort));
    }
    return reportsWritten({out.get()}) ? 0 : -1;
}

int exportListedShapefiles(const std::string& listFile, const std::string& gpxdir, const std::string& destination)
{
    size_t size = 0;
    const int fd = openRegularFile(listFile, size);
    if (fd < 0)
        return -1;
    FilePtr list(::fdopen(fd, "rb"), std::fclose);
    if (!list) {
        ::close(fd);
        return -1;
    }
    const TrackWriter writeShapefile = formatFor(".shp").write;
    for (std::string name; readListLine(list.get(), name);) {
        if (!listedName(name)) {
            if (!name.empty())
                sendBatchMessage(port::cformat("Error reading %s.", name.c_str()));
            continue;
        }
        const std::string path = port::joinPath(gpxdir, name);
        Layer layer;
        if (!readGpx(path, layer))
            continue;
        const std::string target = port::joinPath(destination, name);
        if (!writeShapefile || writeShapefile(target, layer) != kOk) {
            sendBatchMessage(port::cformat("Error writing %s.", target.c_str()));
            return -1;
        }
    }
    if (!std::feof(list.get())) {
        sendBatchMessage(port::cformat("Error reading %s.", listFile.c_str()));
        return -1;
    }
    return 0;
}

// A copy of the reference overlay of path, opened first when it is not loaded.
bool isReferenceLoaded(const std::string& path)
{
    EngineGuard lock(sceneLock);
    return findGisLayer(path.c_str()) >= 0;
}

bool referenceLayer(const std::string& path, Layer& copy)
{
    if (!isReferenceLoaded(path))
        AddLayer(path, false, true, true);
    EngineGuard lock(sceneLock);
    const int index = findGisLayer(path.c_str());
    if (index < 0)
        return false;
    duplicateLayer(gisLayers[static_cast<size_t>(index)], copy);
    return true;
}

void splitAccessPolygons(Layer& locations, Layer& access)
{
    initLayer(access);
    std::vector<Track> kept;
    for (Track& t : locations.tracks)
        (t.cmt.find("Access") != std::string::npos ? access.tracks : kept).push_back(std::move(t));
    locations.tracks = std::move(kept);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int tripRun(const std::string& networkfile, const std::string& polygon, const std::string& gpxdir,
    const std::string& originfile, bool doNetwork)
{
    Output statout = createOutput(gpxdir, "statout.csv");
    if (cannotCreate(statout, "statout.csv"))
        return -1;
    Output triproutes = createOutput(gpxdir, "triproutes.csv");
    if (cannotCreate(triproutes, "triproutes.csv"))
        return -1;
    Output log = createOutput(gpxdir, "logfile.txt");
    if (cannotCreate(log, "logfile.txt"))
        return -1;
    Layer locations, intercepts, network, access;
    initLayer(network);
    if (!referenceLayer(polygon, locations) || !referenceLayer(originfile, intercepts) ||
        (doNetwork && !referenceLayer(networkfile, network)))
        return -1;
    splitAccessPolygons(locations, access);

    const auto started = std::chrono::steady_clock::now();
    listGpxFiles(gpxdir);
    sendBatchMessage(port::cformat("BATCH phase %d of %d, %.1f seconds so far.", 1, 1, secondsSince(started)));
    freeBatchLayers();
    for (const std::string& name : folderFiles) {
        const std::string path = port::joinPath(gpxdir, name);
        Layer layer;
        if (!port::equalsNoCase(path, polygon) && readGpx(path, layer))
            batchLayers.push_back(std::move(layer));
    }
    AnalyzeTrips(
        {log.get(), statout.get(), triproutes.get()}, doNetwork, {locations, intercepts, network, access}, batchLayers);
    freeBatchLayers();
    if (!reportsWritten({statout.get(), triproutes.get(), log.get()}))
        return -1;
    const std::string done = port::cformat("BATCH Complete.  Took %.1f seconds.", secondsSince(started));
    logPrintf("%s", done.c_str());
    sendBatchMessage(done);
    return 0;
}

} // namespace

void sendBatchMessage(const std::string& text) { raise(EventId::returnMakeNimboMessage, text, 0.0); }

int RunBatchAnalysis(int16_t cmd, const std::string& networkfile, const std::string& polygon, const std::string& gpxdir,
    const std::string& originfile, bool doNetwork)
{
    switch (cmd) {
    case kBatchTrackStats: return trackStatistics(polygon, gpxdir);
    case kBatchShapefiles: return exportListedShapefiles(polygon, gpxdir, originfile);
    default: return tripRun(networkfile, polygon, gpxdir, originfile, doNetwork);
    }
}

} // namespace terrakit
