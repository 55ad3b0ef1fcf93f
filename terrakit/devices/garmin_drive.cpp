/*
 * Finds mounted volumes and either imports their track or waypoint files into a layer or writes
 * one GPX file into a volume's input folder. Both directions take folder names from the device
 * description and pass them through volumePath, which gives a real path or, as a refusal, an empty
 * string. The import tries the described folders, then a fixed list, and stops at the first volume
 * that gives files; the upload settles on one target before it asks the user or writes.
 * gpsJob.dataKind chooses tracks or waypoints and must be set before either call. The mount roots
 * and the description reader are shared settings, copied out under one mutex so that volumes are
 * walked without holding it.
 */
#include "terrakit/devices/garmin_drive.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <set>
#include <system_error>
#include <unistd.h>

#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/device_folder.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/devices/upload_losses.h"
#include "terrakit/formats/garmin_device_xml.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/model/point_editing.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

std::string volumeUserName()
{
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    if (const passwd* entry = getpwuid(geteuid()))
        return entry->pw_name;
    // With no name at all the default roots become /media/ and /run/media/ themselves, so the
    // folders directly in those count as volumes.
    return {};
}

std::vector<std::string> defaultMountRoots()
{
    const std::string user = volumeUserName();
    return {"/media/" + user, "/run/media/" + user};
}

std::mutex volumeSettingsMutex;
std::vector<std::string> volumeMountRoots = defaultMountRoots();
// Adapts readGarminDeviceXML to the reader type. The fields are copied back even when the result
// is an error, so a caller has to check the result before using the folders.
GarminDeviceReader garminDeviceReader = [](const std::string& path, GarminDeviceFolders& f) {
    DeviceFolders read{f.toDevice, f.fromDevice, f.both, f.fileKind};
    const int result = readGarminDeviceXML(path, read);
    f = {read.toDevice, read.fromDevice, read.both, read.kind};
    return result;
};

bool sameNameAnyCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because this form of std::equal reads as many characters of b
    // as a has. The casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The entry of folder named part, in its own letter case; part itself when none matches.
std::string entryAnyCase(const fs::path& folder, const std::string& part)
{
    std::error_code ec;
    if (fs::exists(folder / part, ec))
        return part;
    // Several entries may differ only in case. Sorting makes the choice independent of directory
    // order: for "garmin", "GARMIN" wins over "Garmin" because capitals sort first.
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (sameNameAnyCase(it->path().filename().string(), part))
            matches.push_back(it->path().filename().string());
    std::sort(matches.begin(), matches.end());
    return matches.empty() ? part : matches.front();
}

// The folders of one volume already read: the folder the description names is often one of the
// usual ones, and its files are read once.
using ReadFolders = std::set<std::string>;

// Gives -1 for a refused folder and 0 for one already read, so neither ends a search that waits
// for a result above 0.
int importVolumeFolder(const std::string& root, const std::string& relative, Layer& layer, ReadFolders& read)
{
    const std::string folder = volumePath(root, relative);
    if (folder.empty()) {
        logPrintf("Folder '%s' lies outside the volume %s: not read\n", relative.c_str(), root.c_str());
        return -1;
    }
    std::error_code ec;
    // The resolved path is the key, so two spellings of a folder, or a link to it, count as one.
    // If it cannot be resolved, the joined path serves as the key.
    const std::string resolved = fs::weakly_canonical(folder, ec).string();
    if (!read.insert(ec ? folder : resolved).second)
        return 0;
    // Mode 0 with the day window takes TCX and GPX files of any age but FIT files only from the
    // last 90,000 seconds, which is 25 hours.
    return ImportDeviceFolder(folder, layer, 0, true, root);
}

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

void logVolume(const std::string& root, const char* end)
{
    logPrintf("Found valid removable volume at %s named %s%s", root.c_str(), fs::path(root).filename().c_str(), end);
}

bool readDescription(const std::string& root, GarminDeviceFolders& folders)
{
    const std::string path = volumePath(root, "Garmin\\GarminDevice.xml");
    GarminDeviceReader reader;
    {
        // The reader is copied so that it runs after the lock is released; one that called
        // setGarminDeviceReader would otherwise deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(volumeSettingsMutex);
        reader = garminDeviceReader;
    }
    return !path.empty() && reader && reader(path, folders) == 0;
}

// The folders of one volume the description names, then those every Garmin volume has. True when
// one of them gave files.
bool importVolume(const std::string& root, Layer& layer)
{
    ReadFolders read;
    GarminDeviceFolders folders;
    if (readDescription(root, folders) && !folders.fromDevice.empty()) {
        // The host hears of the Garmin folder, and of those below that exist, before any file is
        // read.
        raise(EventId::returnRemoveableDrivePath, volumePath(root, "Garmin"));
        for (const char* known : {"Garmin\\GPX\\Archive", "Garmin\\History", "Garmin\\Activities"}) {
            const std::string folder = volumePath(root, known);
            if (isFolder(folder))
                raise(EventId::returnRemoveableDrivePath, folder);
        }
        int sum = 0;
        if (gpsJob.dataKind == 0)
            sum += importVolumeFolder(root, "Garmin\\GPX", layer, read);
        sum += importVolumeFolder(root, folders.fromDevice, layer, read);
        if (sum > 0)
            return true;
        for (const char* activities : {"Garmin\\Activities", "Garmin\\Activity"}) {
            sum += importVolumeFolder(root, activities, layer, read);
            if (sum > 0)
                return true;
        }
        if (!folders.both.empty() && importVolumeFolder(root, folders.both, layer, read) > 0)
            return true;
    }
    // The empty name stands for the volume root itself. Folders already read above return 0 here
    // and are passed over.
    for (const char* usual : {"", "Garmin\\History", "Garmin\\GPX\\Current", "Garmin\\GPX", "GPX"})
        if (importVolumeFolder(root, usual, layer, read) > 0)
            return true;
    return false;
}

// The file an upload writes: the layer's file name without its last four characters.
std::string uploadFileName(const Layer& layer, bool tracks)
{
    // For tracks "ride.gpx" stays "ride.gpx"; for waypoints it becomes "ride_wp.gpx", so the two
    // uploads of one layer do not overwrite each other.
    std::string name = fs::path(layer.fileName.empty() ? layer.path : layer.fileName).filename().string();
    name = name.substr(0, name.size() > 4 ? name.size() - 4 : 0);
    return name + (tracks ? ".gpx" : "_wp.gpx");
}

} // namespace

void setRemovableMountRoots(std::vector<std::string> roots)
{
    std::lock_guard<std::mutex> lock(volumeSettingsMutex);
    // An empty list brings the defaults back, worked out anew from the current user name.
    volumeMountRoots = roots.empty() ? defaultMountRoots() : std::move(roots);
}

std::vector<std::string> removableMountRoots()
{
    std::lock_guard<std::mutex> lock(volumeSettingsMutex);
    return volumeMountRoots;
}

std::vector<std::string> removableVolumes()
{
    std::vector<std::string> volumes;
    for (const std::string& root : removableMountRoots()) {
        std::vector<std::string> here;
        std::error_code ec;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            // A separate error code keeps one unreadable entry from ending the loop, which stops
            // on ec. A root that does not exist sets ec at once and adds no volumes.
            std::error_code typeError;
            if (it->is_directory(typeError))
                here.push_back(it->path().string());
        }
        // Sorted per root, not over the whole list, so that the order of the roots still decides
        // which volume comes first.
        std::sort(here.begin(), here.end());
        volumes.insert(volumes.end(), here.begin(), here.end());
    }
    return volumes;
}

void setGarminDeviceReader(GarminDeviceReader reader)
{
    std::lock_guard<std::mutex> lock(volumeSettingsMutex);
    garminDeviceReader = std::move(reader);
}

std::string volumePath(const std::string& root, const std::string& relative)
{
    if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\'))
        return {};
    if (relative.size() >= 2 && relative[1] == ':')
        return {};
    fs::path path(root);
    // With "Garmin\NewFiles", 15 characters long, the first part ends at 6 and the next starts at
    // 7; that one ends at 15, start becomes 16 and the loop stops. Doubled or trailing separators
    // give empty parts, which are skipped.
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return {};
        // Each part is looked up in the folder matched so far. A part without a match is kept as
        // written, which lets an upload name a file that does not exist yet.
        path /= entryAnyCase(path, part);
        // A link to nothing cannot be followed to see where it leads: it might be made later.
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(path, ec)) && !fs::exists(path, ec))
            return {};
    }
    // Links that do lead somewhere are judged here, once the whole path is joined.
    if (!staysInsideVolume(path.string(), root))
        return {};
    return path.string();
}

int FindGarminDrive(Layer& layer)
{
    bool sawVolume = false;
    for (const std::string& root : removableVolumes()) {
        sawVolume = true;
        logVolume(root, "\n");
        if (importVolume(root, layer))
            return 0;
    }
    if (sawVolume)
        hostMessageBox("No valid garmin USB devices found.  Removable drive(s) found, but no GPX/TCX files were found.",
            MB_OK | MB_ICONWARNING);
    else
        logPrintf("No Garmin volume found\n");
    return -1;
}

int WriteGarminDrive(const Layer& layer, bool asRoute)
{
    // The upload's own copy: naming its tracks, hiding the other kind and marking routes never
    // touch the layer the map draws.
    Layer copy = layer;
    const bool tracks = gpsJob.dataKind != 0;
    const std::string fileName = uploadFileName(copy, tracks);
    bool sawVolume = false;
    std::string target;
    for (const std::string& root : removableVolumes()) {
        sawVolume = true;
        logVolume(root, "");
        GarminDeviceFolders folders;
        const bool described = readDescription(root, folders);
        nameUnnamedTracks(copy);
        if (!described || folders.toDevice.empty())
            continue;
        // The file name goes through volumePath with the folder, so an existing file that is a
        // link out of the volume is refused too, and one differing only in case is reused.
        target = volumePath(root, folders.toDevice + "\\" + fileName);
        if (!target.empty())
            break;
        logPrintf(
            "Input folder '%s' lies outside the volume %s: not written\n", folders.toDevice.c_str(), root.c_str());
    }
    // An empty target means that no volume had both a readable description and an input folder
    // inside it.
    if (target.empty()) {
        if (sawVolume)
            hostMessageBox("No valid garmin USB devices found.  Removable drive(s) found, but none with requires "
                           "GarminDevice.xml file.",
                MB_OK | MB_ICONWARNING);
        else
            logPrintf("No Garmin volume found\n");
        return -1;
    }
    // The unit reads a GPX file: what it cannot keep of the tracks (a route keeps no sensor
    // values) is asked about first.
    if (tracks && !userAcceptsUploadLosses(copy, asRoute ? port::kHoldsTracks : port::HoldsOfExtension(".gpx")))
        return kGarminDriveUploadDeclined;
    // Only the chosen kind stays in the copy, since the writer is handed the whole layer. This
    // comes after the question, so a declined upload has written nothing.
    if (tracks) {
        copy.waypoints.clear();
        for (Track& track : copy.tracks)
            track.isRoute = asRoute ? 1 : 0;
    } else {
        copy.tracks.clear();
    }
    logPrintf("Writing %s\n", target.c_str());
    return writeTrack_GPX(target, copy);
}

} // namespace terrakit
