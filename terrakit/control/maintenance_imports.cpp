// The maintenance commands that read files from outside: a GPS logger through GPSBabel, and the
// race folder of the speed-zone check.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"
#include "platform/serial/serial_port.h"

#include "terrakit/analysis/folder_scan.h"
#include "terrakit/analysis/outside_program.h"
#include "terrakit/analysis/penalty_report.h"
#include "terrakit/control/maintenance_commands.h"
#include "terrakit/control/maintenance_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/formats/kml_reader.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/map_settings.h"

namespace terrakit {
namespace {

// The number is handed back along with the path, because splitLoggerTracks builds the names of the
// split files from it. With "minihomer-1.gpx" and "minihomer-2.gpx" present, the result is
// "minihomer-3.gpx" and number is 3.
std::string firstFreeLoggerFile(const std::string& folder, int& number)
{
    for (number = 1;; ++number) {
        std::string path = port::joinPath(folder, port::cformat("minihomer-%d.gpx", number));
        std::error_code error;
        // The error-code form does not throw: a path that cannot be examined counts as absent and
        // ends the search.
        if (!std::filesystem::exists(path, error))
            return path;
    }
}

std::vector<std::string> gpsBabelArguments(const std::string& device, const std::string& output)
{
    // GPSBabel works through its arguments in order, so the track filter must stand between the
    // input and the output. It merges the tracks into one before splitting that at the gaps, and
    // erase=0 leaves the log on the device.
    return {"-t", "-i", "miniHomer,erase=0,no-output=0", "-f", device, "-x", "track,merge,split=3m", "-o",
        "gpx,suppresswhite=0,logpoint=0,humminbirdextensions=0,garminextensions=0", "-F", output};
}

bool opened(const std::string& path)
{
    // A non-negative result is not taken as proof: the file counts as opened only when the layer
    // list holds its path afterwards.
    if (AddLayer(path, true, false, false) < 0)
        return false;
    EngineGuard lock(sceneLock);
    return findLayerByPath(path.c_str()) >= 0;
}

// GPSBabel splits a log at gaps of 3 minutes: every track after the first goes to a file of its
// own, opened beside the first, which keeps only its first track.
void splitLoggerTracks(const std::string& path, const std::string& folder, int number)
{
    // The tracks are copied out under the lock and written after it is released, since opening a
    // part can add to the layer list and invalidate the reference to the whole layer.
    std::vector<Layer> parts;
    {
        EngineGuard lock(sceneLock);
        const int index = findLayerByPath(path.c_str());
        if (index < 0)
            return;
        const Layer& whole = layers[static_cast<size_t>(index)];
        for (size_t t = 1; t < whole.tracks.size(); ++t) {
            // Each part starts as a duplicate of the whole layer, so it keeps the other layer
            // data, and then has its tracks replaced by the single one.
            Layer part;
            duplicateLayer(whole, part);
            part.tracks = {whole.tracks[t]};
            parts.push_back(std::move(part));
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        // A log of three tracks saved as number 4 gives "minihomer-4-1.gpx" for the second track
        // and "minihomer-4-2.gpx" for the third.
        const std::string partPath =
            port::joinPath(folder, port::cformat("minihomer-%d-%d.gpx", number, static_cast<int>(i + 1)));
        if (writeTrack_GPX(partPath, parts[i]) != kOk || !opened(partPath))
            hostMessageBox(
                port::cformat("Error reading \"%s\" -- a split file from original GPS Babel GPX.", partPath.c_str()),
                MB_ICONERROR);
    }
    if (parts.empty())
        return;
    EngineGuard lock(sceneLock);
    // The index found earlier may be stale, because the lock was released while the parts were
    // opened, so the layer is looked up again.
    const int index = findLayerByPath(path.c_str());
    if (index < 0)
        return;
    Layer& first = layers[static_cast<size_t>(index)];
    first.tracks.resize(1);
    refreshLayer(first);
}

// The targets outlive a single check, so whatever an earlier run left in them is freed and reset
// before reading.
bool readReference(int (*reader)(const std::string&, Layer&), const std::string& path, Layer& into)
{
    freeLayer(into);
    into = Layer{};
    initLayer(into);
    into.path = path;
    if (reader(path, into) == kOk)
        return true;
    hostMessageBox(port::cformat("Error reading \"%s\"!", path.c_str()), MB_ICONERROR);
    return false;
}

} // namespace

double importGpsLogger(double port)
{
    const std::string folder = mapSettings.defaultTracksDir;
    int number = 0;
    const std::string output = firstFreeLoggerFile(folder, number);
    const std::string device = serial::serialDevicePath(static_cast<int>(port));
    auto process = startProcess(maintenanceSettings.gpsBabelPath, gpsBabelArguments(device, output));
    if (!process) {
        hostMessageBox(
            "Error starting gpsbabel process.  Make sure gpsbabel.exe exists and is in the correct location.",
            MB_ICONERROR);
        return 0;
    }
    const ProcessEnd end = waitForProcess(*process, maintenanceSettings.gpsBabelTimeLimit);
    // A timeout is only logged; whether the output file opens decides the result.
    if (end.timedOut)
        logPrintf(
            "GPS logger import: %s did not finish in time and was stopped\n", maintenanceSettings.gpsBabelPath.c_str());
    if (!opened(output)) {
        hostMessageBox(port::cformat("Error reading \"%s\".  GPSBabel did not produce a GPS file.  Possible causes: "
                                     "wrong COM port selected, no track on unit, unknown GPS error.",
                           output.c_str()),
            MB_ICONERROR);
        return -1;
    }
    splitLoggerTracks(output, folder, number);
    return 0;
}

double checkSpeedZones(const std::string& folder)
{
    // The first reference that fails ends the check, so the user sees one message and the later
    // ones are not read.
    if (!readReference(readTrack_GPX, port::joinPath(folder, "vcp.gpx"), vcpLayer) ||
        !readReference(readTrack_GPX, port::joinPath(folder, "speedzones.gpx"), speedZonesLayer) ||
        !readReference(readTrack_KML, port::joinPath(folder, "route.kml"), penaltyRouteLayer))
        return -1;
    listGpxFiles(folder);
    // Iterates over a copy, so a change to the shared list during the loop cannot disturb it.
    const std::vector<std::string> riders = folderFiles;
    for (const std::string& name : riders) {
        // The match is on any part of the name and is case-sensitive, so a rider's file called
        // "vcp-anna.gpx" would be skipped too.
        if (name.find("speedzones") != std::string::npos || name.find("vcp") != std::string::npos)
            continue;
        const std::string path = port::joinPath(folder, name);
        Layer rider;
        initLayer(rider);
        rider.path = path;
        // One unreadable rider costs only that rider's report; the loop goes on and the command
        // still returns 0.
        if (readTrack_GPX(path, rider) != kOk) {
            hostMessageBox(port::cformat("Warning, reading \"%s\" failed.", path.c_str()), MB_ICONERROR);
            continue;
        }
        computeLayerStats(rider);
        if (const std::string failure = writePenaltyReport(rider, folder); !failure.empty())
            hostMessageBox(failure, MB_ICONERROR);
        freeLayer(rider);
    }
    return 0;
}

} // namespace terrakit
