/*
 * Loads a race event from the download host and shows it as layers: a route and a checkpoint
 * overlay, one track layer per rider and a layer of markers at the riders' last positions.
 * loadSpotEvent removes the previous race, fetches the overlays and the event text, then reads the
 * riders' feeds one by one. Network work runs without sceneLock, which is taken for changes to the
 * shared layer lists and raceMarkers. Progress and rows go to the control window as posted texts.
 * The toggle and find functions then work on the loaded layers, which they recognise by fixed path
 * or by name.
 */
#include "terrakit/analysis/race_replay.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "terrakit/analysis/multi_playback.h"
#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/spot_feed.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/tiles/foreground_download.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/url_text.h"

namespace terrakit {

RaceServiceSettings raceService;
// Guarded by sceneLock. The markers and hidden lists run in parallel, so they must grow and be
// reset together.
RaceMarkers raceMarkers;

namespace {

constexpr size_t kRaceRowChars = 511;
constexpr size_t kRaceEventLineChars = 2047;
constexpr const char* kDefaultRiderColour = "60b6f9";
constexpr int kRouteWidth = 5;

std::string raceServiceBase()
{
    ServiceEndpoint site = networkSettings().downloadHost;
    bool tls = raceService.tls;
    // A default port follows the scheme, so port 80 of a plain host becomes 443 when
    // raceService.tls is on; a port of its own such as 8080 is kept.
    uint16_t port = site.port == defaultPortFor(site.tls) ? defaultPortFor(tls) : site.port;
    return std::string(tls ? "https://" : "http://") + hostTextOf(site.host, port, tls) + "/";
}

// remotePath is already escaped; false when nothing whole arrived.
bool fetchRaceFile(const std::string& remotePath, int maxBytes, std::string& body)
{
    std::string response;
    int result = GetURL(raceServiceBase() + remotePath, foregroundSlot(), response, maxBytes);
    body.clear();
    if (result <= 0)
        return false;
    // An empty body counts as a failure as well, so callers have at least one byte to parse after
    // true.
    return wholeOkBody(response, body) && !body.empty();
}

// Posted texts belong to the message; when no control window takes them they are freed here.
void postRaceText(win::UINT message, std::string text)
{
    auto* owned = new std::string(std::move(text));
    if (!postToControl(message, 0, reinterpret_cast<win::LPARAM>(owned)))
        delete owned;
}

void requestRaceRepaint() { postToControl(WM_REDRAW, 0, 0); }

// The lines keep their newline and are views into text, which must outlive them. "a\nb" gives
// "a\n" and "b"; empty text gives no lines.
std::vector<std::string_view> raceLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, next));
        text.remove_prefix(next);
    }
    return lines;
}

std::string_view raceLineWithoutEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The cast matters because isxdigit is undefined for negative values, which a plain char above 127
// can have.
bool isRaceHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isRaceFlagged(const Layer& layer) { return layer.spotFlag != 0; }

// The caller holds sceneLock, as for the other helpers whose names end in Locked.
void dropRaceOverlaysLocked()
{
    std::erase_if(gisLayers, [](Layer& layer) {
        if (!isRaceFlagged(layer))
            return false;
        freeLayer(layer);
        return true;
    });
}

void removeRaceLayersLocked()
{
    // The paths are copied first because removeLayer changes the list that the loop walks.
    std::vector<std::string> flagged;
    for (const Layer& layer : layers)
        if (isRaceFlagged(layer))
            flagged.push_back(layer.path);
    for (const std::string& path : flagged)
        removeLayer(path);
    for (Layer& rider : spotLayers)
        freeLayer(rider);
    spotLayers.clear();
    dropRaceOverlaysLocked();
    raceMarkers = {};
}

// A private folder for the two KML files, removed with everything in it.
class RaceScratchFolder {
public:
    RaceScratchFolder()
    {
        // mkdtemp replaces the X characters in place and creates the folder. On failure path_
        // stays empty, which openRaceOverlay checks before it fetches anything.
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "mapwright-race-XXXXXX").string();
        if (!error && mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~RaceScratchFolder()
    {
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do.
        std::error_code error;
        if (!path_.empty())
            std::filesystem::remove_all(path_, error);
    }
    // A copy would remove the folder while the other object still uses it.
    RaceScratchFolder(const RaceScratchFolder&) = delete;
    RaceScratchFolder& operator=(const RaceScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Opens a downloaded KML file as a race overlay keyed by its plain name; the layer or null.
Layer* openRaceOverlay(const RaceScratchFolder& folder, const std::string& remotePath, const char* name, bool paint)
{
    std::string body;
    // The download is finished before the lock below is taken, so a slow server doesn't hold up
    // other users of the scene.
    if (folder.path().empty() || !fetchRaceFile(remotePath, kRaceListBytes, body))
        return nullptr;
    std::string file = folder.path() + "/" + name;
    {
        std::ofstream out(file, std::ios::binary);
        out << body;
        if (!out)
            return nullptr;
    }
    EngineGuard lock(sceneLock);
    AddLayer(file, false, true, true);
    int index = findGisLayer(file.c_str());
    if (index < 0)
        return nullptr;
    Layer& overlay = gisLayers[static_cast<size_t>(index)];
    // The layer is found by its temporary file path once, then renamed, since the folder soon
    // disappears and later lookups such as toggleSpotCheckpoints use the plain name.
    overlay.path = name;
    overlay.spotFlag = 1;
    if (paint)
        requestRaceRepaint();
    return &overlay;
}

// Reads one rider's feed into a layer; false when the rider is skipped.
bool loadRider(const std::string& prefixPart, const RaceRider& rider, Layer& layer)
{
    std::string feedPart;
    // The address uses the feed name as the event file gives it, while the layer gets the display
    // form, which has no slashes or percent signs.
    if (!raceUrlPart(rider.feedName + ".spot", feedPart))
        return false;
    std::string feed;
    if (!fetchRaceFile("pathmark/spot/" + prefixPart + "/" + feedPart, kRiderFeedBytes, feed))
        return false;
    initLayer(layer);
    std::string name = riderDisplayName(rider.feedName);
    if (readTrack_SPOT(std::string_view(feed), name + ".spot", layer) != kOk || layer.tracks.empty())
        return false;
    layer.path = name + ".spot";
    layer.name = name;
    layer.tracks.front().list.color = riderColour(rider.colour);
    computeLayerBounds(layer);
    computeLayerStats(layer);
    // The flag marks the layer as part of a race.
    layer.spotFlag = 1;
    // A feed without points is refused, so the caller may take the last point of the first track
    // unchecked.
    return !layer.tracks.front().list.points.empty();
}

// Takes the time from points before the start: with startTime 1000 a point at 999 gets time 0 and
// one at 1000 stays. Negative times are left alone.
void hideBeforeStart(Track& track, int64_t startTime)
{
    for (TrackPoint& point : track.list.points) {
        if (point.time < 0 || point.time >= startTime)
            continue;
        if (point.isWalked()) {
            point.easting = -point.easting;
            point.northing = -point.northing;
        }
        point.time = 0;
    }
}

// Refills the marker layer from raceMarkers, which keeps the hidden markers too so that they can
// come back. The bounds are computed again because the set of waypoints has changed.
void rebuildPositionsLayerLocked()
{
    int index = findLayerByPath(kRacePositionsPath);
    if (index < 0)
        return;
    Layer& positions = layers[static_cast<size_t>(index)];
    positions.waypoints.clear();
    for (size_t i = 0; i < raceMarkers.markers.size(); ++i)
        if (!raceMarkers.hidden[i])
            positions.waypoints.push_back(raceMarkers.markers[i]);
    computeLayerBounds(positions);
}

bool toggleRaceLayerLocked(std::vector<Layer>& list, int index)
{
    // The lookups give a negative index when the layer isn't loaded; the caller then reports
    // false.
    if (index < 0)
        return false;
    Layer& layer = list[static_cast<size_t>(index)];
    layer.enabled = layer.enabled ? 0 : 1;
    return true;
}

} // namespace

// Reads the text line by line, with expect saying what the next line means. "starttime:" announces
// a number on the following line, and "riders:" starts rows that run until a line with "event:" or
// "starttime:". Lines outside these sections are ignored.
RaceEvent parseRaceEvent(std::string_view text)
{
    RaceEvent event;
    enum class Expect { anything, startTime, riders } expect = Expect::anything;
    for (std::string_view raw : raceLines(text)) {
        std::string_view line = raceLineWithoutEnd(raw.substr(0, kRaceEventLineChars));
        if (expect == Expect::startTime) {
            std::string number(line);
            char* end = nullptr;
            long long value = std::strtoll(number.c_str(), &end, 10);
            // If no digits were read, hasStartTime stays false and loadSpotEvent keeps the
            // playback's present start time.
            if (end != number.c_str()) {
                event.hasStartTime = true;
                event.startTime = value;
            }
            expect = Expect::anything;
            continue;
        }
        if (line.find("starttime:") != std::string_view::npos) {
            expect = Expect::startTime;
            continue;
        }
        if (line.find("riders:") != std::string_view::npos) {
            expect = Expect::riders;
            continue;
        }
        if (expect != Expect::riders)
            continue;
        if (line.find("event:") != std::string_view::npos) {
            expect = Expect::anything;
            continue;
        }
        size_t comma = line.find(',');
        RaceRider rider;
        rider.feedName = std::string(line.substr(0, comma));
        // The colour ends at the next comma, so "r1,ff0000,x" gives ff0000. A colour that isn't
        // six characters long becomes the default here; six characters that aren't all hex are
        // caught by riderColour.
        std::string_view colour = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
        colour = colour.substr(0, colour.find(','));
        rider.colour = colour.size() == 6 ? std::string(colour) : kDefaultRiderColour;
        if (!rider.feedName.empty())
            event.riders.push_back(std::move(rider));
    }
    return event;
}

// Makes a name fit for a layer path: each percent sign with the two characters after it becomes
// one dash, as does a slash or backslash. "A%20B" gives "A-B".
std::string riderDisplayName(std::string_view feedName)
{
    std::string name;
    for (size_t i = 0; i < feedName.size(); ++i) {
        char c = feedName[i];
        if (c == '%') {
            name += '-';
            i += 2;
        } else if (c == '/' || c == '\\') {
            name += '-';
        } else {
            name += c;
        }
    }
    return name;
}

// Encodes one path segment. Escapes already present are kept, so "a%20b" stays as it is, while "a
// b" becomes "a%20b" and "50%" becomes "50%25". A raw slash becomes %2F and can't start a new
// segment. Empty, "." and ".." are refused, with out left empty.
bool raceUrlPart(std::string_view name, std::string& out)
{
    out.clear();
    if (name.empty() || name == "." || name == "..")
        return false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        bool escape = c == '%' && i + 2 < name.size() && isRaceHexDigit(name[i + 1]) && isRaceHexDigit(name[i + 2]);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || escape) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return true;
}

std::string riderElapsedText(int64_t pointTime, int64_t now)
{
    if (pointTime <= 0)
        return printDuration(0);
    std::string text = printDuration(now - pointTime);
    // Cuts the seconds off when the text ends in a colon and two characters, so "1:23:45" becomes
    // "1:23".
    if (text.size() > 3 && text[text.size() - 3] == ':')
        text.resize(text.size() - 3);
    return text;
}

int32_t riderColour(std::string_view hex)
{
    unsigned value = 0;
    for (char c : hex.substr(0, 6)) {
        // The default colour consists of hex digits only, so this call can't recurse again.
        if (!isRaceHexDigit(c))
            return riderColour(kDefaultRiderColour);
        value = value * 16 +
            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                    ? c - '0'
                    : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    unsigned red = (value >> 16) & 0xFF, green = (value >> 8) & 0xFF, blue = value & 0xFF;
    // Red goes into the lowest byte: "60b6f9" becomes 0xF9B660.
    return static_cast<int32_t>((blue << 16) | (green << 8) | red);
}

// A prefix containing "eventlist" asks for the event list, any other for the active list. The
// result is 0 even when the download fails, which is only logged.
int loadSpotEventList(const std::string& prefix)
{
    const char* remote =
        prefix.find("eventlist") != std::string::npos ? "pathmark/spot/eventlist.csv" : "pathmark/spot/activelist.csv";
    std::string list;
    if (!fetchRaceFile(remote, kRaceListBytes, list)) {
        logPrintf("LoadSpotEventList: Can't read the event list %s\n", remote);
        return 0;
    }
    for (std::string_view line : raceLines(list))
        for (size_t at = 0; at < line.size(); at += kRaceRowChars)
            postRaceText(WM_SPOTEVENT, std::string(line.substr(at, kRaceRowChars)));
    return 0;
}

// Returns 0 once at least one rider is shown, otherwise -1. The previous race is removed before
// anything is fetched, so it doesn't come back when the new one fails to load.
int loadSpotEvent(const std::string& prefix)
{
    std::string prefixPart;
    if (!raceUrlPart(prefix, prefixPart)) {
        logPrintf("LoadSpotEvent: Refused the event name \"%s\"\n", prefix.c_str());
        return -1;
    }
    // The escaped event name is both folder and file stem: event x has its files under
    // pathmark/spot/x/ as x.kml, xcheck.kml and x.csv.
    std::string base = "pathmark/spot/" + prefixPart + "/" + prefixPart;
    {
        EngineGuard lock(sceneLock);
        removeRaceLayersLocked();
    }
    {
        // The block ends the folder's life as soon as both overlays have been read from it.
        RaceScratchFolder folder;
        if (Layer* route = openRaceOverlay(folder, base + ".kml", kRaceRouteName, false)) {
            EngineGuard lock(sceneLock);
            if (!route->tracks.empty()) {
                PointList& list = route->tracks.front().list;
                list.hasTime = 0;
                list.width = kRouteWidth;
                list.color = defaultColors[2].load();
            }
        }
        openRaceOverlay(folder, base + "check.kml", kRaceCheckpointsName, true);
    }

    std::string eventText;
    if (!fetchRaceFile(base + ".csv", kRaceListBytes, eventText))
        return -1;
    RaceEvent event = parseRaceEvent(eventText);
    if (event.hasStartTime)
        playback.raceStartTime = static_cast<double>(event.startTime);
    auto startTime = static_cast<int64_t>(playback.raceStartTime);

    Layer positions;
    initLayer(positions);
    RaceMarkers markers;
    // Set back to 0 after the loop, so the loop must be left by break or by running out, not by a
    // return.
    foregroundDownload().expectedSize = kRiderFeedBytes;
    for (const RaceRider& rider : event.riders) {
        // Counts the riders shown, not the rows read, so skipped riders don't use up the limit.
        if (markers.markers.size() >= kMaxRiders) {
            logPrintf("LoadSpotEvent: Only the first %zu riders are shown\n", kMaxRiders);
            break;
        }
        Layer layer;
        if (!loadRider(prefixPart, rider, layer))
            continue;
        Track& track = layer.tracks.front();
        // Copied before hideBeforeStart, which may set the last point's time to 0; the marker and
        // the texts below need the real one.
        TrackPoint last = track.list.points.back();
        hideBeforeStart(track, startTime);

        Waypoint marker;
        initWaypoint(marker);
        marker.name.assign(
            layer.name + " - " + riderElapsedText(last.time, static_cast<int64_t>(std::time(nullptr))) + " ago");
        marker.symbol.assign("Radio Tower");
        marker.position = last;
        marker.id = nextWaypointId++;
        markers.markers.push_back(marker);
        markers.hidden.push_back(0);

        // A last point without a usable time is passed on as -1.
        postRaceText(WM_SPOTRACER, layer.name + "," + timeToText(last.time > 0 ? last.time : -1) + "\n");
        // The lock lasts only for this append and is released before the next rider's feed is
        // fetched.
        EngineGuard lock(sceneLock);
        spotLayers.push_back(std::move(layer));
    }
    foregroundDownload().expectedSize = 0;
    if (markers.markers.empty())
        return -1;

    // Copied, not moved, because raceMarkers takes the same list further down.
    positions.waypoints = markers.markers;
    positions.path = kRacePositionsPath;
    positions.fileName = kRacePositionsPath;
    positions.spotFlag = 1;
    computeLayerBounds(positions);
    computeLayerStats(positions);
    {
        EngineGuard lock(sceneLock);
        raceMarkers = std::move(markers);
        layers.push_back(std::move(positions));
    }
    // Posted only after the layers and markers are in place, so whoever receives it can already
    // look riders up.
    postRaceText(WM_SPOTRACER, "done");
    requestRaceRepaint();
    return 0;
}

// These two drop the result for callers that have no use for it.
void LoadSpotEventList(const std::string& prefix) { loadSpotEventList(prefix); }
void LoadSpotEvent(const std::string& prefix) { loadSpotEvent(prefix); }

bool toggleSpotPositions()
{
    EngineGuard lock(sceneLock);
    return toggleRaceLayerLocked(layers, findLayerByPath(kRacePositionsPath));
}

bool toggleSpotCheckpoints()
{
    EngineGuard lock(sceneLock);
    return toggleRaceLayerLocked(gisLayers, findGisLayer(kRaceCheckpointsName));
}

// Matches any part of a name, so "Ann" also switches "Anna", and each match flips from its own
// state. Marker and track are flipped separately, by the marker's name and the layer's name.
void toggleSpotRider(const std::string& text)
{
    EngineGuard lock(sceneLock);
    for (size_t i = 0; i < raceMarkers.markers.size(); ++i)
        if (raceMarkers.markers[i].name.view().find(text) != std::string_view::npos)
            raceMarkers.hidden[i] = raceMarkers.hidden[i] ? 0 : 1;
    rebuildPositionsLayerLocked();
    for (Layer& rider : spotLayers)
        if (rider.name.find(text) != std::string::npos)
            rider.enabled = rider.enabled ? 0 : 1;
}

// Searches only the marker layer, so a hidden rider isn't found. With several matches the last one
// wins; without one, position keeps its value.
bool findSpotRider(const std::string& text, TrackPoint& position)
{
    EngineGuard lock(sceneLock);
    int index = findLayerByPath(kRacePositionsPath);
    if (index < 0)
        return false;
    bool found = false;
    for (const Waypoint& marker : layers[static_cast<size_t>(index)].waypoints) {
        if (marker.name.view().find(text) != std::string_view::npos) {
            position = marker.position;
            found = true;
        }
    }
    return found;
}

void clearSpotLayers()
{
    EngineGuard lock(sceneLock);
    playback.multiPlaySpotMode = false;
    // The marker layer is looked for among the ordinary layers first, and only if it isn't there
    // is its path removed from the GIS layers.
    if (findLayerByPath(kRacePositionsPath) >= 0)
        removeLayer(kRacePositionsPath);
    else
        removeGisLayer(kRacePositionsPath);
    dropRaceOverlaysLocked();
    raceMarkers = {};
}

} // namespace terrakit
