#pragma once
// The engine's data model: track points, point lists, tracks, waypoints and layers.
//
// Ownership: a Layer owns its tracks, waypoints and photo list by value. Copies are whole
// (duplicateLayer); a copy shares the point arrays read-only and the first change through either
// side gives that side its own array (PointArray). Moving a layer (as the lists do when they grow
// or shift) keeps every array where it is, so pointers to track points stay valid. Every array is
// freed once, by the last of its holders, so nothing can be freed twice or leak.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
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
    uint8_t hasSpeed;   // 1 = speed holds a speed the file recorded
    uint8_t reserved1;
    float speed;    // metres per second, as recorded (not derived from the positions)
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
    // Whether a walk over points (a track's length, statistics, profile, writers, the picks among
    // waypoints) takes this point: one with an easting of 0 or more, neither flagged deleted nor
    // without a number for its position.
    bool isWalked() const { return easting >= 0; }
};

static_assert(sizeof(TrackPoint) == 72);
static_assert(offsetof(TrackPoint, easting) == 0);
static_assert(offsetof(TrackPoint, northing) == 8);
static_assert(offsetof(TrackPoint, zone) == 16);
static_assert(offsetof(TrackPoint, newSegment) == 17);
static_assert(offsetof(TrackPoint, hasSpeed) == 18);
static_assert(offsetof(TrackPoint, reserved1) == 19);
static_assert(offsetof(TrackPoint, speed) == 20);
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
    FixedText(std::string_view text) { assign(text); } // NOLINT: any text converts, cut to fit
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

// A text of at most N-1 bytes of UTF-8 held in as much room as it needs: up to 15 bytes inside the
// object (most names and symbols), a longer one in a block of its own. Longer texts are cut at
// the last whole character that fits, as with FixedText, whose interface it keeps; c_str() is
// always zero-terminated.
template <size_t N>
class CompactText {
public:
    CompactText() noexcept { setInline(0); }
    CompactText(std::string_view text) // NOLINT: any text converts, cut to fit
    {
        setInline(0);
        assign(text);
    }
    CompactText(const CompactText& other) : CompactText(other.view()) { }
    CompactText(CompactText&& other) noexcept { takeFrom(other); }
    ~CompactText() { release(); }
    CompactText& operator=(const CompactText& other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept
    {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    CompactText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }

    // The text may be a part of this one's own.
    void assign(std::string_view text);
    const char* c_str() const { return onHeap() ? heapBlock() : bytes_; }
    std::string_view view() const { return std::string_view(c_str(), size()); }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); } // NOLINT
    bool empty() const { return size() == 0; }
    size_t size() const { return onHeap() ? heapSize() : kInlineBytes - static_cast<unsigned char>(bytes_[kTag]); }
    static constexpr size_t capacity() { return N - 1; }
    bool operator==(const CompactText& o) const { return view() == o.view(); }

private:
    // bytes_[kTag] holds kInlineBytes minus the length of an inline text, so that a text of the
    // full kInlineBytes ends in a zero there; kOnHeap marks a block, whose address and length
    // stand at the start.
    static constexpr size_t kInlineBytes = 15;
    static constexpr size_t kTag = kInlineBytes;
    static constexpr unsigned char kOnHeap = 0xFF;
    static_assert(N - 1 <= UINT32_MAX);

    bool onHeap() const { return static_cast<unsigned char>(bytes_[kTag]) == kOnHeap; }
    const char* heapBlock() const
    {
        const char* block = nullptr;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }
    size_t heapSize() const
    {
        uint32_t length = 0;
        std::memcpy(&length, bytes_ + sizeof(char*), sizeof length);
        return length;
    }
    void setInline(size_t length)
    {
        bytes_[length] = '\0';
        bytes_[kTag] = static_cast<char>(kInlineBytes - length);
    }
    void release() noexcept
    {
        if (onHeap())
            delete[] heapBlock();
        setInline(0);
    }
    void takeFrom(CompactText& other) noexcept
    {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.setInline(0);
    }

    char bytes_[kInlineBytes + 1]{};
};

template <size_t N>
void CompactText<N>::assign(std::string_view text)
{
    text = port::utf8Prefix(text, N - 1);
    const size_t length = text.size();
    if (length <= kInlineBytes) {
        char copy[kInlineBytes];
        if (length != 0)
            std::memcpy(copy, text.data(), length);
        release();
        if (length != 0)
            std::memcpy(bytes_, copy, length);
        setInline(length);
        return;
    }
    char* block = new char[length + 1];
    std::memcpy(block, text.data(), length);
    block[length] = '\0';
    release();
    const auto stored = static_cast<uint32_t>(length);
    std::memcpy(bytes_, &block, sizeof block);
    std::memcpy(bytes_ + sizeof block, &stored, sizeof stored);
    bytes_[kTag] = static_cast<char>(kOnHeap);
}

// The texts of a waypoint: the 254-byte limit is what the formats and receivers rely on.
using WaypointText = CompactText<255>;
static_assert(sizeof(WaypointText) == 16);

// The points of a track: a std::vector<TrackPoint> that several holders (the layer, a writer's
// snapshot, an event) can hold read-only at once. Copying shares the array; the first change
// through a holder whose array is shared gives that holder its own copy first, so the others keep
// what they were given. Reading never copies; any non-const access counts as a change, and a
// change may move the holder's points, like a vector that grows: references and pointers taken
// before it are not valid after it. The holder that made an array, or last changed it, owns it:
// when the owner moves to a copy, the pointers the selection keeps into the array follow it.
//
// Holders of one array may live on different threads; one holder is used by one thread at a
// time (the layer's under sceneLock).
class PointArray {
public:
    using Vector = std::vector<TrackPoint>;
    using value_type = TrackPoint;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = TrackPoint&;
    using const_reference = const TrackPoint&;
    using iterator = Vector::iterator;
    using const_iterator = Vector::const_iterator;
    using reverse_iterator = Vector::reverse_iterator;
    using const_reverse_iterator = Vector::const_reverse_iterator;

    PointArray() noexcept = default;
    PointArray(const PointArray& other) noexcept;
    PointArray(PointArray&& other) noexcept;
    explicit PointArray(Vector points);
    PointArray(std::initializer_list<TrackPoint> points) : PointArray(Vector(points)) { }
    ~PointArray();
    PointArray& operator=(const PointArray& other) noexcept;
    PointArray& operator=(PointArray&& other) noexcept;
    PointArray& operator=(Vector points);
    PointArray& operator=(std::initializer_list<TrackPoint> points) { return *this = Vector(points); }

    // Reading: the shared points as they stand.
    const Vector& view() const { return block_ ? block_->points : kNoPoints; }
    operator const Vector&() const { return view(); } // NOLINT
    // Changing: this holder's own points (copied first when they are shared).
    Vector& edit();
    // Binds only where a changeable vector is asked for; a const one binds to the reading side.
    template <typename V, std::enable_if_t<std::is_same_v<V, Vector>, int> = 0>
    operator V&() // NOLINT
    {
        return edit();
    }
    // True when another holder holds the same array.
    bool shared() const { return block_ && block_->holders.load(std::memory_order_acquire) > 1; }
    // How often the array was handed out for a change: what was worked out from the points and
    // kept is still theirs while this (and the array's place) stays the same.
    uint64_t changes() const { return block_ ? block_->changes : 0; }

    size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    size_t capacity() const { return view().capacity(); }
    const TrackPoint* data() const { return view().data(); }
    const TrackPoint& operator[](size_t i) const { return view()[i]; }
    const TrackPoint& at(size_t i) const { return view().at(i); }
    const TrackPoint& front() const { return view().front(); }
    const TrackPoint& back() const { return view().back(); }
    const_iterator begin() const { return view().begin(); }
    const_iterator end() const { return view().end(); }
    const_iterator cbegin() const { return view().cbegin(); }
    const_iterator cend() const { return view().cend(); }
    const_reverse_iterator rbegin() const { return view().rbegin(); }
    const_reverse_iterator rend() const { return view().rend(); }
    const_reverse_iterator crbegin() const { return view().crbegin(); }
    const_reverse_iterator crend() const { return view().crend(); }

    TrackPoint* data() { return edit().data(); }
    TrackPoint& operator[](size_t i) { return edit()[i]; }
    TrackPoint& at(size_t i) { return edit().at(i); }
    TrackPoint& front() { return edit().front(); }
    TrackPoint& back() { return edit().back(); }
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    reverse_iterator rbegin() { return edit().rbegin(); }
    reverse_iterator rend() { return edit().rend(); }

    void push_back(const TrackPoint& p) { edit().push_back(p); }
    template <typename... Args>
    TrackPoint& emplace_back(Args&&... args)
    {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { edit().pop_back(); }
    template <typename... Args>
    iterator insert(Args&&... args)
    {
        return edit().insert(std::forward<Args>(args)...);
    }
    template <typename... Args>
    iterator erase(Args&&... args)
    {
        return edit().erase(std::forward<Args>(args)...);
    }
    // A shared array is let go of rather than copied and then overwritten.
    template <typename... Args>
    void assign(Args&&... args)
    {
        letGoIfShared();
        edit().assign(std::forward<Args>(args)...);
    }
    void assign(std::initializer_list<TrackPoint> points)
    {
        letGoIfShared();
        edit().assign(points);
    }
    void clear()
    {
        letGoIfShared();
        if (block_) {
            block_->points.clear();
            ++block_->changes;
        }
    }
    void resize(size_t n) { edit().resize(n); }
    void resize(size_t n, const TrackPoint& p) { edit().resize(n, p); }
    void reserve(size_t n) { edit().reserve(n); }
    void shrink_to_fit() { edit().shrink_to_fit(); }

private:
    struct Block {
        Vector points;
        std::atomic<long> holders{1};
        std::atomic<const PointArray*> owner{nullptr};
        uint64_t changes = 0; // changed only by the owner, as the points are
    };

    static const Vector kNoPoints;

    void release() noexcept;
    void letGoIfShared() noexcept;
    void makeOwn();

    Block* block_ = nullptr;
};

inline PointArray::Vector& PointArray::edit()
{
    if (!block_ || block_->holders.load(std::memory_order_acquire) != 1 ||
        block_->owner.load(std::memory_order_relaxed) != this)
        makeOwn();
    ++block_->changes;
    return block_->points;
}

// The point block of a track with its display settings.
struct PointList {
    PointArray points; // zero-filled when allocated
    double length = 0; // metres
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
    // The modified flag the host was last told of in the layer's summary; kNeverTold until the
    // host has had one.
    static constexpr uint8_t kNeverTold = 0xFF;
    uint8_t modifiedTold = kNeverTold;
    // Why the file was read only in part (it ended early); empty when it was read whole. Saving
    // over such a file asks first, since it would replace the file with what was read.
    std::string readProblem;
    uint8_t mergeFlag = 0;
    std::string picDirectory;
    std::string picHTMLDirectory;
    int32_t picOffset = 0;
    std::vector<PhotoRecord> photos;
    LayerStatistics stats;

    Layer() = default;
    Layer(Layer&&) noexcept = default;
    Layer& operator=(Layer&&) noexcept = default;
    // A copy shares the point arrays until one side changes them; spelled duplicateLayer where
    // the engine means it.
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
// The copy: the target gets its own tracks and waypoints, and points of its own as soon as either
// side changes them.
void duplicateLayer(const Layer& source, Layer& target);
// Releases what the layer holds beyond its texts (points, tracks, waypoints, photos, folders).
void freeLayer(Layer& layer);

// Records living outside the lists from start-up until the engine stops.
extern Layer gpsLayer;
extern Layer searchResultsLayer;
extern Track workTrack;
extern Track liveTrack;

} // namespace terrakit
