/*
 * Gathers tracks or waypoints from the TCX, FIT and GPX files of a folder into the caller's layer.
 * ImportDeviceFolder lists the files, drops those that lead out of the volume, passes over old
 * ones where the mode asks for it and hands the rest to importDeviceFile. That reads each file
 * into a layer of its own and merges it only when the reader succeeds. The shared gpsJob.dataKind
 * decides whether waypoints or tracks are taken, and progress is published through xferProgress.
 */
#include "terrakit/devices/device_folder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/formats/fit_reader.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/model/file_results.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

// The suffix must be in lower case, as only the name's letters are lowered: "RIDE.FIT" ends with
// ".fit". The size check keeps the iterator from starting before the name.
bool deviceNameEndsWith(const std::string& name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
        [](char wanted, char c) { return std::tolower(static_cast<unsigned char>(c)) == wanted; });
}

int64_t firstPointTime(const Track& track)
{
    return track.list.points.empty() ? kNoTime : track.list.points.front().time;
}

// Seconds since the file was last written; both instants are on the file clock, so the age does
// not depend on the local zone. A file whose time cannot be read counts as new.
int64_t deviceFileAge(const fs::path& path)
{
    std::error_code ec;
    auto written = fs::last_write_time(path, ec);
    if (ec)
        return 0;
    // A file dated in the future gets a negative age and so counts as new.
    return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - written).count();
}

// The regular files of the folder ending in the extension (any letter case), sorted by name so
// that the order does not depend on the directory.
std::vector<fs::path> deviceFilesWithExtension(const fs::path& folder, std::string_view extension)
{
    std::vector<fs::path> found;
    std::error_code ec;
    // Errors end the listing instead of throwing: an unreadable folder gives an empty list, a
    // later error keeps what was found.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate code, so that one unreadable entry is skipped without ending the loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        if (deviceNameEndsWith(it->path().filename().string(), extension))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// Resolves links and ".." in both paths, then compares them part by part, so /media/dev does not
// admit /media/dev2. A path that cannot be resolved counts as outside.
bool staysInsideVolume(const std::string& path, const std::string& volumeRoot)
{
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(volumeRoot, ec);
    if (ec)
        return false;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    auto r = resolved.begin();
    for (auto b = root.begin(); b != root.end(); ++b, ++r) {
        if (r == resolved.end() || *r != *b)
            return false;
    }
    return true;
}

int importDeviceFile(const std::string& folder, const std::string& fileName, Layer& layer)
{
    const std::string path = (fs::path(folder) / fileName).string();
    // A reader that fails halfway leaves the caller's layer untouched.
    Layer read;
    initLayer(read);
    // Stands for a name with none of the three endings.
    int result = kFailed;
    if (deviceNameEndsWith(fileName, ".gpx"))
        result = readTrack_GPX(path, read);
    else if (deviceNameEndsWith(fileName, ".tcx"))
        result = readTrack_CRS(path, read);
    else if (deviceNameEndsWith(fileName, ".fit"))
        result = ReadFitFile(path, read);
    if (result < 0)
        return result;

    // Only one kind is merged; the file's other kind is dropped.
    if (gpsJob.dataKind == 0) {
        for (Waypoint& w : read.waypoints)
            layer.waypoints.push_back(std::move(w));
        return 0;
    }
    if (read.tracks.empty())
        return 0;
    for (Track& t : read.tracks)
        t.sourceFile = path;
    // The first track's start places the whole file, whose tracks stay together in their order.
    // Starting at 200, it goes between tracks starting at 100 and 300, and after one that also
    // starts at 200.
    const int64_t newStart = firstPointTime(read.tracks.front());
    auto at = std::find_if(
        layer.tracks.begin(), layer.tracks.end(), [&](const Track& t) { return firstPointTime(t) > newStart; });
    layer.tracks.insert(at, std::make_move_iterator(read.tracks.begin()), std::make_move_iterator(read.tracks.end()));
    return 0;
}

// Returns -1 when no file is left to consider, otherwise the number read or passed over as too
// old. Of three files, one too old and one unreadable, it returns 2.
int ImportDeviceFolder(const std::string& folder, Layer& layer, int mode, bool fitWindow, const std::string& volumeRoot)
{
    logPrintf("Looking for TCX/GPX/FIT files in %s\n", folder.c_str());
    static constexpr std::string_view kExtensions[] = {".tcx", ".fit", ".gpx"};
    std::vector<fs::path> files;
    for (std::string_view extension : kExtensions) {
        std::vector<fs::path> some = deviceFilesWithExtension(folder, extension);
        files.insert(files.end(), some.begin(), some.end());
    }
    // Done before the total is taken, so refused files do not count towards progress. An empty
    // root turns the check off.
    if (!volumeRoot.empty()) {
        std::erase_if(files, [&](const fs::path& file) {
            if (staysInsideVolume(file.string(), volumeRoot))
                return false;
            logPrintf("File '%s' leads out of the volume %s: not read\n", file.string().c_str(), volumeRoot.c_str());
            return true;
        });
    }
    if (files.empty())
        return -1;

    const int64_t window = mode == 2 ? kDeviceWindowTwoWeeks : kDeviceWindowDay;
    const int total = static_cast<int>(files.size());
    int done = 0;
    for (const fs::path& file : files) {
        const bool isFit = deviceNameEndsWith(file.filename().string(), ".fit");
        // Modes 1 and 2 apply the window to every file, other modes only to FIT files and only
        // with fitWindow.
        const bool windowed = mode == 1 || mode == 2 || (isFit && fitWindow);
        if (windowed && deviceFileAge(file) > window)
            ++done;
        else if (importDeviceFile(folder, file.filename().string(), layer) == 0)
            ++done;
        // With one of four files done this is 25, or the cap if that is lower.
        xferProgress.store(static_cast<int16_t>(std::min(done * 100 / total, kLastFolderProgress)));
    }
    // Failed files do not raise done, so the loop alone may stop short of the final value.
    xferProgress.store(kLastFolderProgress);
    return done;
}

} // namespace terrakit
