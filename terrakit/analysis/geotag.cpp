/*
 * Places a layer's photos on the map, either by finding each capture time between two track points
 * or by the GPS position the photo already carries. loadLayerPhotos fills the layer's photo list
 * from its folder; placePhotos then works on a copy of that list and of the timed tracks, adds
 * waypoints, writes positions back through exiftool as asked, and clears the list at the end.
 * GeotagRun carries the user's choice, the counts and the time ranges from photo to photo.
 * sceneLock is held only for short stretches, never across a message box here, so the layer is
 * looked up by path again each time.
 */
#include "terrakit/analysis/geotag.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>

#include "platform/port/numbers.h"

#include "terrakit/analysis/exif_reader.h"
#include "terrakit/analysis/geotag_exiftool.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/angles.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/selection.h"

namespace terrakit {
namespace {

constexpr const char* kGeotagPhotoSymbol = "Photo";
constexpr const char* kGpsPlacementQuestion =
    "One or more photos already has EXIF GPS data.  Would you like to place photo waypoints using GPS track time "
    "placement instead? (otherwise the EXIF coordinates will be used)";
// Start value for the earliest times, so that the first smaller time replaces it; the examined
// flags tell whether real times were seen.
constexpr int64_t kNoEarliestTime = INT32_MAX;
constexpr const char* kNoCaptureDateBox =
    "None of the photos has a capture date (Exif DateTimeOriginal), so none can be placed by time on the track.";
constexpr const char* kNoCaptureDateProgress = "Error: none of the photos has a capture date.";
// What the closing report says of a photo that was not placed, or whose header was not written.
constexpr const char* kNoCaptureDate = "not placed: it has no capture date";
constexpr const char* kNoTrackTimes = "not placed: no track of the file has times";
constexpr const char* kOutsideTrackTime = "not placed: taken outside the track's time";
constexpr const char* kOutsideTrackTimeKeepsPosition =
    "not placed: taken outside the track's time; the GPS position it already carried is left as it was";
constexpr const char* kOwnPositionKept = "header left as it was: placed by the GPS position it already carried";
constexpr const char* kLineBreak = "\r\n";

// The state of one placement run.
struct GeotagRun {
    // Turns false only when the user answers the question by keeping the EXIF coordinates; that
    // also switches off the closing check of the time ranges.
    bool useGps = true;
    bool asked = false;
    bool useTrackTime = false;
    // Also set when a timed track was merely searched without a match, so false means that there
    // was nothing to place photos by.
    bool somethingPlaced = false;
    bool exiftoolErrorShown = false;
    int placed = 0;
    int headersWritten = 0;
    // One line for each photo that was not placed or not written, "<file>: <why>", in list order.
    std::vector<std::string> report;
    // Photo times are kept as the camera gave them and track times as they are; the offset is
    // taken off the former only when the two are compared.
    int64_t earliestPhoto = kNoEarliestTime, latestPhoto = 0;
    int64_t earliestTrackPoint = kNoEarliestTime, latestTrackPoint = 0;
    bool photoTimeExamined = false, trackTimeExamined = false;
};

// What the run reads of the layer: its time-stamped tracks (live points only) and its photos.
struct GeotagLayerCopy {
    std::vector<std::vector<TrackPoint>> timedTracks;
    std::vector<PhotoRecord> photos;
    // Subtracted from the camera's time to get the true time: with 3600, a photo stamped 13:00:00
    // counts as taken at 12:00:00.
    int32_t offset = 0;
};

// Copies under the lock so that the run can show boxes and start exiftool without holding it.
// False when no layer has this path.
bool copyLayerForGeotag(const std::string& layerPath, GeotagLayerCopy& copy)
{
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(layerPath.c_str());
    if (index < 0)
        return false;
    const Layer& layer = layers[static_cast<size_t>(index)];
    copy.photos = layer.photos;
    copy.offset = layer.picOffset;
    for (const Track& track : layer.tracks) {
        if (!track.list.hasTime)
            continue;
        std::vector<TrackPoint> live;
        std::copy_if(track.list.points.begin(), track.list.points.end(), std::back_inserter(live),
            [](const TrackPoint& p) { return !p.isDeleted(); });
        // Interpolation needs a pair of points, and placeByTrackTime calls back() on each list, so
        // shorter tracks are left out.
        if (live.size() >= 2)
            copy.timedTracks.push_back(std::move(live));
    }
    return true;
}

// Widens the range that checkTimeRanges later compares with the photos' times.
void noteTrackPointTime(GeotagRun& run, int64_t time)
{
    run.trackTimeExamined = true;
    run.earliestTrackPoint = std::min(run.earliestTrackPoint, time);
    run.latestTrackPoint = std::max(run.latestTrackPoint, time);
}

// Places the photo at its true time on the first track that passes it; a later pair of the same
// track that matches wins.
bool placeByTrackTime(
    const std::vector<std::vector<TrackPoint>>& tracks, int64_t trueTime, PhotoRecord& photo, GeotagRun& run)
{
    for (const std::vector<TrackPoint>& points : tracks) {
        // Set before anything matches: a photo outside the tracks' time must not end in the
        // message that the tracks have no time data.
        run.somethingPlaced = true;
        bool found = false;
        for (size_t j = 0; j + 1 < points.size(); ++j) {
            const TrackPoint& a = points[j];
            const TrackPoint& b = points[j + 1];
            noteTrackPointTime(run, a.time);
            // The pair's start is excluded and its end included, so a time that falls on a shared
            // point belongs to the pair ending there. It also makes b.time greater than a.time,
            // which keeps the division below from dividing by zero.
            if (!(a.time < trueTime && trueTime <= b.time))
                continue;
            // With a at 100 s, b at 110 s and a photo at 104 s, f is 0.4; eastings 500 and 510
            // then give 504.
            const double f = double(trueTime - a.time) / double(b.time - a.time);
            photo.easting = a.easting + f * (b.easting - a.easting);
            photo.northing = a.northing + f * (b.northing - a.northing);
            // One missing elevation makes the result missing too, as blending with the
            // kNoElevation mark would give a false height.
            photo.elevation =
                a.ele == kNoElevation || b.ele == kNoElevation ? kNoElevation : a.ele + f * (b.ele - a.ele);
            photo.zone = a.zone;
            double bearing = computeBearing(a, b);
            // The direction of travel between the two points, brought into the range from 0 up:
            // -90 becomes 270.
            photo.bearing = static_cast<float>(bearing < 0 ? bearing + 360 : bearing);
            // The position was interpolated in UTM; latitude and longitude are derived from it
            // because writeBackPosition hands those to exiftool.
            UTMToLatLong(kWgs84Ellipsoid, photo.northing, photo.easting, photo.zone, photo.latitude, photo.longitude);
            found = true;
        }
        // The loop notes the first point of each pair, so the last point of the track is added
        // here.
        noteTrackPointTime(run, points.back().time);
        if (found)
            return true;
    }
    return false;
}

void placeByOwnPosition(PhotoRecord& photo)
{
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, photo.latitude, photo.longitude, photo.northing, photo.easting, zone);
    photo.zone = static_cast<uint8_t>(zone);
}

// The photo's time is handed over through selection.pendingWaypointTime rather than as an
// argument. The former value is put back afterwards, so that a time already pending there is not
// lost. The lock is released around insertWaypoint.
void addPhotoWaypoint(const std::string& layerPath, const PhotoRecord& photo, int64_t trueTime)
{
    int64_t before = kNoTime;
    {
        EngineGuard lock(sceneLock);
        before = selection.pendingWaypointTime;
        selection.pendingWaypointTime = trueTime;
    }
    const std::string description = "Photo placed by Geosnap using track " + layerPath + ".";
    insertWaypoint(photo.easting, photo.northing, photo.elevation, photo.zone, photo.fileName.c_str(),
        photoWaypointComment(photo.bearing).c_str(), description.c_str(), "", photo.link.c_str(),
        photo.fileName.c_str(), kGeotagPhotoSymbol, layerPath, -1, false);
    EngineGuard lock(sceneLock);
    selection.pendingWaypointTime = before;
}

void reportPhoto(GeotagRun& run, const PhotoRecord& photo, const std::string& what)
{
    run.report.push_back(photo.fileName + ": " + what);
}

// localPath is the file on disk; photo.link cannot be used, as it may already have been turned
// into a web address.
void writeBackPosition(const PhotoRecord& photo, const std::string& localPath, GeotagRun& run)
{
    const ExiftoolWrite write = writePhotoPosition(photo.latitude, photo.longitude, photo.elevation, localPath);
    if (write.result == ExiftoolResult::Written) {
        ++run.headersWritten;
        return;
    }
    reportPhoto(run, photo, "header not written: " + write.reason);
    // Each failed photo gets its report line, but the box about a program that did not start
    // appears once per run.
    if (write.result != ExiftoolResult::NotStarted || run.exiftoolErrorShown)
        return;
    run.exiftoolErrorShown = true;
    hostMessageBox("Error starting exittool process.  Make sure " + exiftoolProgram() + " exists (Debian package " +
            kExiftoolPackage + ").",
        MB_ICONERROR);
}

// Uses gmtime_r because capture times are counted as UTC, so the machine's zone does not shift the
// text. Time 0 gives "1970-01-01 - 00:00:00" and then the suffix.
std::string geotagUtcText(int64_t time, const char* suffix)
{
    const time_t t = static_cast<time_t>(time);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d - %H:%M:%S", &parts);
    return std::string(text) + suffix;
}

// The offset the user gave moves no photo into the tracks' time: say which way it is off.
void checkTimeRanges(const GeotagRun& run, int32_t offset)
{
    // Without times on both sides the ranges still hold their start values and would compare as
    // nonsense.
    if (!run.photoTimeExamined || !run.trackTimeExamined)
        return;
    // With a latest photo at 10000, an offset of 3600 and a first track point at 7000, 6400 is
    // below 7000 and the box appears. One photo placed by time rules out both boxes, since its
    // true time lies within the noted track range.
    if (run.latestPhoto - offset < run.earliestTrackPoint)
        hostMessageBox("All of the picture times were BEFORE the GPS data, adjust the time offset to compensate.\n\n"
                       "Latest Picture: " +
                geotagUtcText(run.latestPhoto - offset, "") +
                "\nEarliest Trackpoint: " + geotagUtcText(run.earliestTrackPoint, " GMT"),
            MB_ICONERROR);
    if (run.earliestPhoto - offset > run.latestTrackPoint)
        hostMessageBox("All of the picture times were AFTER the GPS data, adjust the time offset to compensate.\n\n"
                       "Earliest Picture: " +
                geotagUtcText(run.earliestPhoto - offset, "") +
                "\nLatest Trackpoint: " + geotagUtcText(run.latestTrackPoint, " GMT"),
            MB_ICONERROR);
}

// The count of the run, then a line for each photo the user may want to act on.
std::string geotagClosingText(const GeotagRun& run, bool placeWaypoints, bool writeExif, int total)
{
    const char* form = nullptr;
    // Writing headers takes precedence when waypoints are placed as well, and the count is then of
    // headers written, not of photos placed. With neither asked for the text stays empty, and so
    // do the report lines.
    if (writeExif)
        form = "Geosnap complete.  Wrote headers for %d of %d photos";
    else if (placeWaypoints && run.useTrackTime)
        form = "Geosnap complete.  Computed positions for %d of %d photos";
    else if (placeWaypoints)
        form = "Geosnap complete.  Found positions for %d of %d photos";
    if (!form)
        return {};
    char count[128] = {};
    std::snprintf(count, sizeof count, form, writeExif ? run.headersWritten : run.placed, total);
    std::string text = count;
    for (const std::string& line : run.report)
        text += kLineBreak + line;
    return text;
}

// Why a photo that was to be placed by time was not.
void reportNotPlaced(GeotagRun& run, const PhotoRecord& photo, bool writeExif, bool timedTracks)
{
    // The order matters: a missing capture date is named first, since it would stop the photo even
    // if tracks with times existed. The kept position is mentioned only when headers were to be
    // written.
    if (photo.time == 0)
        reportPhoto(run, photo, kNoCaptureDate);
    else if (!timedTracks)
        reportPhoto(run, photo, kNoTrackTimes);
    else if (writeExif && photo.hasGps)
        reportPhoto(run, photo, kOutsideTrackTimeKeepsPosition);
    else
        reportPhoto(run, photo, kOutsideTrackTime);
}

bool hasJpegExtension(const std::filesystem::path& name, const char* extension)
{
    std::string ext = name.extension().string();
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative numbers,
    // which is undefined. extension must be given in lower case with its dot.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == extension;
}

// The regular files of the folder with this extension, by name.
std::vector<std::string> jpegNamesOf(const std::string& folder, const char* extension)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error code forms keep a folder that cannot be read from throwing: the list is then
    // empty, or holds the names found before the failure.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_directory(kind) || !hasJpegExtension(it->path().filename(), extension))
            continue;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A photo that holds neither a capture date nor a position: listed, so that the run can say why
// it was not placed.
PhotoRecord undatedPhoto(const std::string& name, const std::string& path)
{
    PhotoRecord photo;
    photo.fileName = name;
    photo.link = path;
    return photo;
}

bool isExiftoolOriginal(const std::string& name)
{
    constexpr std::string_view kOriginal = "_original";
    return name.size() > 10 && name.ends_with(kOriginal);
}

} // namespace

std::string photoWaypointComment(float bearing) { return "Bearing " + port::formatFixed(bearing, 1) + "\u00B0 TN."; }

// Without a prefix the local path stays the link. Otherwise exactly one slash is ensured when the
// prefix has none: "photos" and "photos/" both give "photos/a.jpg" for a.jpg.
std::string photoWaypointLink(const std::string& urlPrefix, const PhotoRecord& photo)
{
    if (urlPrefix.empty())
        return photo.link;
    return urlPrefix + (urlPrefix.ends_with('/') ? "" : "/") + photo.fileName;
}

// Reads the .jpg files by name, then the .jpeg files by name. A returned list holds a record for
// each file read, with or without a date; nothing is returned when no file has a readable Exif
// block.
std::optional<std::vector<PhotoRecord>> scanPhotoFolder(const std::string& folder)
{
    std::vector<std::string> names = jpegNamesOf(folder, ".jpg");
    const std::vector<std::string> jpegNames = jpegNamesOf(folder, ".jpeg");
    names.insert(names.end(), jpegNames.begin(), jpegNames.end());
    if (names.empty()) {
        hostMessageBox("No jpegs found in directory.", MB_ICONWARNING);
        return std::nullopt;
    }
    // The list grows with what it reads: files that appear while the folder is read still fit.
    std::vector<PhotoRecord> list;
    int read = 0;
    for (const std::string& name : names) {
        if (isExiftoolOriginal(name))
            continue;
        raise(EventId::updateStatusBar, "Loading " + name);
        const size_t before = list.size();
        if (readJpegExif(name, list, folder + "/" + name, false) == kExifRead)
            ++read;
        // readJpegExif adds a record only for a photo with a date or a latitude; the unchanged
        // size shows that it added none. A readable block without either still counts in read.
        if (list.size() == before)
            list.push_back(undatedPhoto(name, folder + "/" + name));
    }
    if (read == 0) {
        hostMessageBox("No proper EXIF headers in jpegs.", MB_ICONWARNING);
        return std::nullopt;
    }
    raise(EventId::updateStatusBar, std::string());
    return list;
}

int loadLayerPhotos(const std::string& layerPath)
{
    std::string folder;
    {
        EngineGuard lock(sceneLock);
        const int index = findLayerByPath(layerPath.c_str());
        if (index < 0)
            return -1;
        Layer& layer = layers[static_cast<size_t>(index)];
        // Cleared before the scan, so a failed scan leaves the layer without photos rather than
        // with the old list.
        layer.photos.clear();
        folder = layer.picDirectory;
    }
    if (folder.empty())
        return -1;
    std::optional<std::vector<PhotoRecord>> photos = scanPhotoFolder(folder);
    if (!photos)
        return -1;
    // The lock was released while the folder was read and boxes were shown, so the layer may have
    // gone or moved to another index; it is looked up anew.
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(layerPath.c_str());
    if (index < 0)
        return -1;
    layers[static_cast<size_t>(index)].photos = std::move(*photos);
    return 0;
}

// Takes each photo in turn: decides between its own position and its time, then adds the waypoint
// or writes the header. Gives 0 even when all photos fell outside the tracks' time; -1 means an
// unknown layer, no photos or nothing to place by.
int placePhotos(const std::string& layerPath, const std::string& urlPrefix, bool placeWaypoints, bool writeExif)
{
    GeotagLayerCopy copy;
    GeotagRun run;
    if (!copyLayerForGeotag(layerPath, copy) || copy.photos.empty()) {
        raise(EventId::geosnapProgress, std::string("Error: no time data."), int32_t(-1));
        return -1;
    }
    const int total = static_cast<int>(copy.photos.size());
    for (int n = 0; n < total; ++n) {
        PhotoRecord& photo = copy.photos[static_cast<size_t>(n)];
        char progress[512] = {};
        std::snprintf(
            progress, sizeof progress, "Proccessing photo %d of %d - %s", n + 1, total, photo.fileName.c_str());
        raise(EventId::geosnapProgress, std::string(progress), int32_t(100 * n / total));

        bool placed = false, byTime = false;
        if (photo.hasGps) {
            // Asked once, at the first photo with a position, and only when waypoints are wanted;
            // the answer holds for the rest of the run.
            if (run.useGps && !run.asked && placeWaypoints) {
                run.asked = true;
                if (hostMessageBox(kGpsPlacementQuestion, MB_YESNO | MB_ICONWARNING) == IDYES)
                    run.useTrackTime = true;
                else
                    run.useGps = false;
            }
            if (!placeWaypoints) {
                // Without waypoints, a photo's own position is of no use to the run, so it goes by
                // track time without a question.
                run.useTrackTime = true;
            } else if (!run.useTrackTime) {
                placed = true;
                run.somethingPlaced = true;
            }
            // Also fills the UTM fields of a photo that goes by time; a match on a track then
            // overwrites them.
            placeByOwnPosition(photo);
        }
        // A photo with a position comes here only when track time was chosen, so placed is still
        // false and byTime may replace it. One without a capture date stays unplaced and is
        // reported.
        if ((!photo.hasGps || run.useTrackTime) && photo.time != 0) {
            run.photoTimeExamined = true;
            run.earliestPhoto = std::min(run.earliestPhoto, photo.time);
            run.latestPhoto = std::max(run.latestPhoto, photo.time);
            byTime = placeByTrackTime(copy.timedTracks, photo.time - copy.offset, photo, run);
            placed = byTime;
        }
        if (!placed) {
            reportNotPlaced(run, photo, writeExif, !copy.timedTracks.empty());
            continue;
        }
        // The header already holds the position that was used, so there is nothing to write back.
        if (writeExif && !byTime)
            reportPhoto(run, photo, kOwnPositionKept);
        // Kept before link changes, as exiftool needs the file's path on disk.
        const std::string localPath = photo.link;
        photo.link = photoWaypointLink(urlPrefix, photo);
        ++run.placed;
        if (placeWaypoints)
            addPhotoWaypoint(layerPath, photo, photo.time - copy.offset);
        if (writeExif && byTime)
            writeBackPosition(photo, localPath, run);
    }

    // Reached when no timed track was searched and no photo was placed by its own position. The
    // layer keeps its photo list on this way out.
    if (!run.somethingPlaced) {
        // Photos without a capture date leave the tracks unexamined: the fault is theirs.
        const bool undated = !run.photoTimeExamined;
        if (run.useGps)
            hostMessageBox(
                undated ? kNoCaptureDateBox : "No time data found in tracks, can't place pictures!", MB_ICONERROR);
        raise(EventId::geosnapProgress, std::string(undated ? kNoCaptureDateProgress : "Error: no time data."),
            int32_t(-1));
        return -1;
    }
    if (run.useGps)
        checkTimeRanges(run, copy.offset);
    raise(EventId::geosnapProgress, geotagClosingText(run, placeWaypoints, writeExif, total), int32_t(-1));
    // The photos have been dealt with, so the list is emptied; a layer closed in the meantime is
    // passed over.
    EngineGuard lock(sceneLock);
    const int index = findLayerByPath(layerPath.c_str());
    if (index >= 0)
        layers[static_cast<size_t>(index)].photos.clear();
    return 0;
}

// Takes the photo waypoints out of the layer and empties its photo list. An unknown path changes
// nothing and gives 0 as well.
int unplacePhotos(const std::string& layerPath)
{
    {
        EngineGuard lock(sceneLock);
        const int index = findLayerByPath(layerPath.c_str());
        if (index < 0)
            return 0;
        Layer& layer = layers[static_cast<size_t>(index)];
        for (Waypoint& waypoint : layer.waypoints) {
            if (!waypoint.isPhoto())
                continue;
            waypoint.position.easting = -1;
            waypoint.symbol = "Waypoint";
        }
        layer.photos.clear();
    }
    // Called after the block above has released sceneLock.
    purgeDeleted();
    return 0;
}

} // namespace terrakit
