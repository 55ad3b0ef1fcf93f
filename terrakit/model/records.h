#pragma once
// The engine's data model: track points, point lists, tracks, waypoints and layers.
//
// Ownership: a Layer owns its tracks, waypoints and photo list by value. Copies are deep and
// explicit (duplicateLayer); moving a layer (as the lists do when they grow or shift) keeps every
// array where it is, so pointers to track points stay valid. No array is ever shared between two
// owners, so nothing can be freed twice or leak.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port/text_encoding.h"

namespace terrakit {

// Heart rate, cadence, temperature and power values that mean "no sample". Readers write 255 for
// a missing heart rate where older code wrote 0; both count as none everywhere.
inline constexpr uint8_t kNoHeartRate = 0;
inline constexpr uint8_t kNoHeartRateAlt = 255;
inline constexpr uint8_t kNoCadence = 255;
inline constexpr float kNoTemperature = -500.0f;
inline constexpr int16_t kNoPower = -1;
inline constexpr double kNoElevation = -1.0;
inline constexpr int64_t kNoTime = -1;
// 1989-12-31 00:00:00 UTC in seconds since 1970: Garmin receivers and FIT files count from it.
inline constexpr int64_t kGarminEpoch = 631065600;

// One sample of a track, 72 bytes little-endian: this layout is also the on-disk form of points
// in the trail graph file, so every offset and pad byte is fixed. TrackPoint{} is all zero.
struct TrackPoint {
    double easting;     // metres; negative = flagged deleted
    double northing;    // metres, no false northing (south is negative)
    uint8_t zone;       // UTM zone 1-60
    uint8_t newSegment; // 1 = starts a new segment
    uint8_t reserved1[6];
    double ele;     // metres; -1 = none
    int64_t time;   // seconds since 1970 UTC; -1 = none
    float fraction; // fractional second, 0 to under 1
    uint8_t hr;     // beats per minute; 0 (or 255) = none
    uint8_t cad;    // revolutions per minute; 255 = none
    uint8_t reserved2[2];
    float temp;    // degrees Celsius; -500 = none
    int16_t power; // watts; -1 = none
    uint8_t reserved3[2];
    double lat; // degrees
    double lon; // degrees

    bool isDeleted() const { return easting < 0; }
};

static_assert(sizeof(TrackPoint) == 72);
static_assert(offsetof(TrackPoint, easting) == 0);
static_assert(offsetof(TrackPoint, northing) == 8);
static_assert(offsetof(TrackPoint, zone) == 16);
static_assert(offsetof(TrackPoint, newSegment) == 17);
static_assert(offsetof(TrackPoint, reserved1) == 18);
static_assert(offsetof(TrackPoint, ele) == 24);
static_assert(offsetof(TrackPoint, time) == 32);
static_assert(offsetof(TrackPoint, fraction) == 40);
static_assert(offsetof(TrackPoint, hr) == 44);
static_assert(offsetof(TrackPoint, cad) == 45);
static_assert(offsetof(TrackPoint, reserved2) == 46);
static_assert(offsetof(TrackPoint, temp) == 48);
static_assert(offsetof(TrackPoint, power) == 52);
static_assert(offsetof(TrackPoint, reserved3) == 54);
static_assert(offsetof(TrackPoint, lat) == 56);
static_assert(offsetof(TrackPoint, lon) == 64);
static_assert(std::is_trivially_copyable_v<TrackPoint>);

inline bool hasHeartRate(const TrackPoint& p) { return p.hr != kNoHeartRate && p.hr != kNoHeartRateAlt; }
inline bool hasCadence(const TrackPoint& p) { return p.cad != kNoCadence; }
inline bool hasPower(const TrackPoint& p) { return p.power >= 0; }
inline bool hasTemperature(const TrackPoint& p) { return p.temp > kNoTemperature; }

// A fixed text field of N bytes: at most N-1 bytes of UTF-8 and a terminating zero. Longer
// texts are cut at the last whole character that fits.
template <size_t N>
class FixedText {
public:
    FixedText() { data_[0] = '\0'; }
    FixedText(std::string_view text) { assign(text); } // NOLINT: converts like the old char arrays
    FixedText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }

    void assign(std::string_view text);
    const char* c_str() const { return data_.data(); }
    std::string_view view() const { return std::string_view(data_.data()); }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); } // NOLINT
    bool empty() const { return data_[0] == '\0'; }
    size_t size() const { return view().size(); }
    static constexpr size_t capacity() { return N - 1; }
    bool operator==(const FixedText& o) const { return view() == o.view(); }

private:
    std::array<char, N> data_{};
};

template <size_t N>
void FixedText<N>::assign(std::string_view text)
{
    size_t length = port::utf8Prefix(text, N - 1).size();
    std::memcpy(data_.data(), text.data(), length);
    data_[length] = '\0';
}

using WaypointText = FixedText<255>;

// The point block of a track with its display settings.
struct PointList {
    std::vector<TrackPoint> points; // zero-filled when allocated
    double length = 0;              // metres
    double minEle = 0;
    double maxEle = 0;
    uint8_t hasEle = 0;
    uint8_t hasTime = 0;
    uint8_t hasHr = 0;
    uint8_t hasCad = 0;
    uint8_t hasPower = 0;
    uint8_t hasTemp = 0;
    uint8_t selected = 0;
    double climb = 0; // metres of climb of this track
    int32_t color = 0;
    int8_t width = 3;
    uint8_t alpha = 200;
    uint8_t pattern = 0;   // 0 Solid, 1 Dash, 2 Long Dash, 3 Dot, 4 Dash Dot
    uint8_t activeLog = 0; // the receiver's active log, not a saved track

    int32_t count() const { return static_cast<int32_t>(points.size()); }
    // Replaces the points with `n` zero-filled points.
    void allocate(size_t n) { points.assign(n, TrackPoint{}); }
};

struct Track {
    std::string name;
    std::string cmt;
    std::string desc;
    std::string src;
    std::string url;
    std::string urlname;
    std::string sourceFile;
    PointList list;
    uint8_t isRoute = 0;
    double north = 0, south = 0, east = 0, west = 0;
    // Seconds since 1970 from which the multi-track playback replays the track.
    double playbackStartTime = 0;
};

struct Waypoint {
    WaypointText name;
    WaypointText cmt;
    std::string desc;
    WaypointText url;
    WaypointText urlname;
    WaypointText type;
    WaypointText symbol; // "Photo" marks a photo waypoint
    TrackPoint position{};
    int32_t screenRect[4] = {0, 0, 0, 0}; // left, top, right, bottom
    int32_t id = 0;
    uint8_t popStep = 180;
    int16_t thumbWidth = 512;
    int16_t thumbHeight = 512;
    int16_t orientation = 0;

    bool isPhoto() const { return symbol.view() == "Photo"; }
};

// One photograph of a layer's photo list: what its Exif block says, and where the photo tools
// placed it.
struct PhotoRecord {
    FixedText<20> dateText; // DateTimeOriginal, "YYYY:MM:DD hh:mm:ss"
    std::string link;       // the photo's path, or its address under the page's URL prefix
    std::string fileName;
    double easting = 0, northing = 0; // metres, WGS-84 UTM
    uint8_t zone = 0;
    double elevation = 0; // metres
    int64_t time = 0;     // the camera's clock reading counted as UTC; 0 when absent
    float bearing = 0;    // degrees, direction of travel at the photo
    double latitude = 0, longitude = 0;
    uint8_t hasGps = 0; // the file holds a GPS latitude
};

// A node of a trail-network graph; the network code fills it.
struct GraphNode;

struct LayerStatistics {
    int64_t totalTime = 0;
    int64_t movingTime = 0;
    int64_t stoppedTime = 0;
    int64_t upTime = 0, downTime = 0, flatTime = 0;
    int64_t pace = 0; // seconds per kilometre (per mile once converted)
    double upDist = 0, downDist = 0, flatDist = 0;
    double avgSpeed = 0; // metres per hour over the moving time
    double maxSpeed = 0; // metres per second
    double upGrade = 0, downGrade = 0;
    float maxGrade = 0, minGrade = 0;
    double length = 0;
    double climb = 0, descend = 0;
    int32_t numPoints = 0;
    double toughness = 0, effort = 0;
    double govss = 0, avePower = 0, lap = 0, iwf = 0;
    uint8_t maxHr = 0, minHr = 0;
    float minTemp = 0, maxTemp = 0;
    double maxPower = 0, minPower = 0;
    uint8_t maxCad = 0, minCad = 0;
};

struct Layer {
    int32_t id = 0;
    std::vector<Waypoint> waypoints;
    std::string path; // the layer's key
    std::string fileName;
    std::string date;
    std::string name;
    std::string author;
    std::string desc;
    std::string email;
    std::string url;
    std::string urlname;
    std::string keywords;
    int64_t time = 0; // metadata time; 0 (none given) or -1 (unreadable) = none
    std::vector<Track> tracks;
    std::vector<std::shared_ptr<GraphNode>> nodes; // trail-network graph, owned by the network code
    uint8_t spotFlag = 0;
    uint8_t isGraph = 0;
    uint8_t selected = 0;
    int32_t color = 0;
    double north = 0, south = 0, east = 0, west = 0;
    double wrapNorth = 0, wrapSouth = 0, wrapEast = 0, wrapWest = 0;
    uint8_t enabled = 1;
    uint8_t modified = 0;
    uint8_t mergeFlag = 0;
    std::string picDirectory;
    std::string picHTMLDirectory;
    int32_t picOffset = 0;
    std::vector<PhotoRecord> photos;
    LayerStatistics stats;

    Layer() = default;
    Layer(Layer&&) noexcept = default;
    Layer& operator=(Layer&&) noexcept = default;
    // Copies are deep; spelled duplicateLayer where the engine means it.
    Layer(const Layer&) = default;
    Layer& operator=(const Layer&) = default;

    int32_t numWaypoints() const { return static_cast<int32_t>(waypoints.size()); }
    int32_t numTracks() const { return static_cast<int32_t>(tracks.size()); }
    int32_t numNodes() const { return static_cast<int32_t>(nodes.size()); }
};

// Process-wide id counters; ids are never reused within a run.
extern std::atomic<int32_t> nextLayerId;
extern std::atomic<int32_t> nextWaypointId;

// defaultColors slot 0 (the colour of new layers and tracks) and the others; the host sets them.
extern std::array<std::atomic<int32_t>, 26> defaultColors;

// Gives a freshly constructed layer its defaults (id, link, colour, statistics minima at zero).
void initLayer(Layer& layer);
// Gives a track its point-list defaults, route flag 0 and the colour of defaultColors slot 0.
void initTrack(Track& track);
// Gives a waypoint its defaults; the name is left as it is (every creator writes it).
void initWaypoint(Waypoint& waypoint);
// The deep copy: the target gets its own tracks, points and waypoints.
void duplicateLayer(const Layer& source, Layer& target);
// Releases what the layer holds beyond its texts (points, tracks, waypoints, photos, folders).
void freeLayer(Layer& layer);

// Records living outside the lists from start-up until the engine stops.
extern Layer gpsLayer;
extern Layer searchResultsLayer;
extern Track workTrack;
extern Track liveTrack;

} // namespace terrakit
