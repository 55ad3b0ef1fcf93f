#include "terrakit/formats/nmea_log.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/port/text_encoding.h"

#include "terrakit/core/log.h"
#include "terrakit/formats/nmea_sentence.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/text_mode_output.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kLogReaderName = "readTrack_LOG";
constexpr size_t kMagellanTextLength = 20;
// A longer layer name is cut to this many characters in a track file's name field.
constexpr size_t kLogNameLength = 23;

enum class LogSentence { kOther, kFix, kRecommended, kMagellanTrack, kMagellanWaypoint };

LogSentence logSentenceKind(std::string_view first)
{
    if (nmeaHasType(first, "GGA"))
        return LogSentence::kFix;
    if (nmeaHasType(first, "RMC"))
        return LogSentence::kRecommended;
    if (first == "$PMGNTRK")
        return LogSentence::kMagellanTrack;
    if (first == "$PMGNWPL")
        return LogSentence::kMagellanWaypoint;
    return LogSentence::kOther;
}

// Calls each(line) for every line, cut to the longest sentence and without its line end.
template <typename Each>
void forEachLogLine(std::string_view text, Each&& each)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.size() > kMaxNmeaSentence)
            line = line.substr(0, kMaxNmeaSentence);
        each(line);
    }
}

// An empty or unreadable field reads as 0, as an empty field of a receiver's sentence means.
double logNumber(const std::vector<std::string_view>& f, size_t i)
{
    return i < f.size() ? nmeaNumber(f[i]).value_or(0.0) : 0.0;
}

char logLetter(const std::vector<std::string_view>& f, size_t i)
{
    return i < f.size() && !f[i].empty() ? f[i].front() : '\0';
}

double logCoordinate(const std::vector<std::string_view>& f, size_t value, size_t hemisphere)
{
    const double degrees = nmeaDegrees(logNumber(f, value));
    const char h = logLetter(f, hemisphere);
    return h == 'S' || h == 'W' ? -degrees : degrees;
}

// A date some loggers append to a sentence that has no date field of its own: the last field
// from `from` on that reads as a date.
std::optional<int64_t> trailingDate(const std::vector<std::string_view>& f, size_t from)
{
    for (size_t i = f.size(); i-- > from;)
        if (auto date = nmeaDateSeconds(f[i]))
            return date;
    return std::nullopt;
}

struct LogFix {
    double secondsOfDay = 0;
    double lat = 0, lon = 0;
    double ele = kNoElevation;
    std::optional<int64_t> date;
    bool onlyAltitude = false; // a GGA: may complete the point of the same time
};

LogFix parseLogFix(LogSentence kind, const std::vector<std::string_view>& f)
{
    LogFix fix;
    switch (kind) {
    case LogSentence::kFix:
        fix.secondsOfDay = nmeaSecondsOfDay(logNumber(f, 1));
        fix.lat = logCoordinate(f, 2, 3);
        fix.lon = logCoordinate(f, 4, 5);
        fix.ele = nmeaAltitudeMetres(logNumber(f, 9), logLetter(f, 10));
        fix.date = trailingDate(f, 11);
        fix.onlyAltitude = true;
        break;
    case LogSentence::kRecommended:
        fix.secondsOfDay = nmeaSecondsOfDay(logNumber(f, 1));
        fix.lat = logCoordinate(f, 3, 4);
        fix.lon = logCoordinate(f, 5, 6);
        fix.date = f.size() > 9 ? nmeaDateSeconds(f[9]) : std::nullopt;
        if (!fix.date)
            fix.date = trailingDate(f, 10);
        break;
    default: // a Magellan track point: the date is the last field, after an optional name
        fix.lat = logCoordinate(f, 1, 2);
        fix.lon = logCoordinate(f, 3, 4);
        fix.ele = nmeaAltitudeMetres(logNumber(f, 5), logLetter(f, 6));
        fix.secondsOfDay = nmeaSecondsOfDay(logNumber(f, 7));
        if (f.size() > 9)
            fix.date = nmeaDateSeconds(f.back());
        break;
    }
    return fix;
}

class LogTrackBuilder {
public:
    explicit LogTrackBuilder(PointList& list) : list_(list) { }

    void add(const LogFix& fix)
    {
        TrackPoint* last = list_.points.empty() ? nullptr : &list_.points.back();
        if (fix.onlyAltitude && last && fix.secondsOfDay == lastSecondsOfDay_) {
            last->ele = fix.ele;
            return;
        }
        if (fix.date)
            lastDate_ = fix.date;
        int64_t time = kNoTime;
        if (lastDate_) {
            time = *lastDate_ + static_cast<int64_t>(std::floor(fix.secondsOfDay));
            list_.hasTime = 1;
        }
        if (last && fix.secondsOfDay == lastSecondsOfDay_ && fix.lat == last->lat && fix.lon == last->lon) {
            last->time = time;
            return;
        }
        TrackPoint& p = appendNoSamplePoint(list_);
        p.lat = fix.lat;
        p.lon = fix.lon;
        p.ele = fix.ele;
        p.time = time;
        lastSecondsOfDay_ = fix.secondsOfDay;
    }

private:
    PointList& list_;
    double lastSecondsOfDay_ = -1;
    std::optional<int64_t> lastDate_;
};

void addLogWaypoint(const std::vector<std::string_view>& f, Layer& layer)
{
    Waypoint& w = appendItem(layer.waypoints);
    initWaypoint(w);
    w.name = f.size() > 7 ? f[7] : std::string_view("");
    w.cmt = f.size() > 8 ? f[8] : std::string_view("");
    logPrintf("name = %s, comment = %s\n", w.name.c_str(), w.cmt.c_str());
    w.position.ele = nmeaAltitudeMetres(logNumber(f, 5), logLetter(f, 6));
    const double lat = logCoordinate(f, 1, 2), lon = logCoordinate(f, 3, 4);
    logPrintf("lat = %f,lon = %f\n", lat, lon);
    setPointPosition(w.position, lat, lon);
    w.position.time = kNoTime;
}

int fillLogLayer(std::string_view text, const std::string& path, Layer& layer)
{
    initLayer(layer);
    layer.path = path;
    size_t trackSentences = 0, waypointSentences = 0;
    forEachLogLine(text, [&](std::string_view line) {
        const LogSentence kind = logSentenceKind(line.substr(0, line.find(',')));
        if (kind == LogSentence::kMagellanWaypoint)
            ++waypointSentences;
        else if (kind != LogSentence::kOther)
            ++trackSentences;
    });
    Track track;
    initTrack(track);
    track.list.hasEle = 1;
    reservePoints(track.list, trackSentences);
    layer.waypoints.reserve(waypointSentences);
    LogTrackBuilder builder(track.list);
    forEachLogLine(text, [&](std::string_view line) {
        const std::vector<std::string_view> fields = nmeaFields(line);
        const LogSentence kind = logSentenceKind(fields.front());
        if (kind == LogSentence::kMagellanWaypoint)
            addLogWaypoint(fields, layer);
        else if (kind != LogSentence::kOther)
            builder.add(parseLogFix(kind, fields));
    });
    setUtmPositions(track.list.points);
    const bool hasPoints = !track.list.points.empty();
    if (hasPoints) {
        layer.stats.numPoints = track.list.count();
        layer.tracks.push_back(std::move(track));
    }
    return hasPoints || !layer.waypoints.empty() ? kOk : kFailed;
}

int readLogTrackFile(const std::string& path, Layer& layer) { return readTrack_LOG(path, layer); }
int writeLogTrackFile(const std::string& path, const Layer& layer) { return writeTrack_LOG(layer, path); }
int writeUptWaypointFile(const std::string& path, const Layer& layer) { return writeWaypoints_UPT(layer, path); }

const FormatRegistration logFormat{".log", {.read = readLogTrackFile, .write = writeLogTrackFile}};
const FormatRegistration uptFormat{".upt", {.read = readLogTrackFile, .write = writeUptWaypointFile}};

// Latitude, hemisphere, longitude, hemisphere and the elevation as Magellan sentences give them;
// a point without an elevation leaves its field empty and a negative one keeps its sign.
std::string magellanPosition(const TrackPoint& p)
{
    double lat = 0, lon = 0;
    utmToWgs84LatLon(p.northing, p.easting, p.zone, lat, lon);
    const NmeaCoordinate la = nmeaCoordinate(lat, true), lo = nmeaCoordinate(lon, false);
    char text[96];
    std::snprintf(text, sizeof text, "%.3f,%c,%.3f,%c,", la.value, la.hemisphere, lo.value, lo.hemisphere);
    std::string position = text;
    if (p.ele != kNoElevation && std::isfinite(p.ele)) {
        const double ele = std::round(p.ele);
        std::snprintf(text, sizeof text, "%05.0f", ele == 0 ? 0.0 : ele);
        position += text;
    }
    return position;
}

// The time of day ("hhmmss.ss") and the date ("ddmmyy") fields of a track sentence; both empty
// for a point without a time, which the file then does not give one.
std::string magellanTimeFields(const TrackPoint& p)
{
    UtcFields utc;
    if (p.time == kNoTime || !utcFieldsOf(p.time, utc))
        return ",A,";
    constexpr int kHundredths = 100;
    const int hundredths =
        std::clamp(static_cast<int>(std::floor(static_cast<double>(p.fraction) * kHundredths)), 0, kHundredths - 1);
    char text[48];
    std::snprintf(text, sizeof text, "%02d%02d%02d.%02d,A,", utc.hour, utc.minute, utc.second, hundredths);
    return text;
}

std::string magellanDateField(const TrackPoint& p)
{
    UtcFields utc;
    if (p.time == kNoTime || !utcFieldsOf(p.time, utc))
        return "";
    constexpr int kCentury = 100;
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", utc.day, utc.month, static_cast<int>(utc.year % kCentury));
    return text;
}

// The name field of a track's sentences: the track's own name, else the layer's.
std::string magellanTrackName(const Layer& layer, const Track& track)
{
    const std::string& name = track.name.empty() ? layer.name : track.name;
    return nmeaFieldText(name, name.size() > kMagellanTextLength ? kLogNameLength : name.size());
}

} // namespace

int readLogDocument(std::string_view text, const std::string& path, Layer& layer)
{
    return fillFromText(kLogReaderName, path, text, [&](std::string_view t) { return fillLogLayer(t, path, layer); });
}

int readTrack_LOG(const std::string& path, Layer& layer)
{
    return readWholeTextFile(kLogReaderName, path, [&](std::string_view t) { return fillLogLayer(t, path, layer); });
}

int writeWaypoints_UPT(const Layer& layer, const std::string& path)
{
    TextModeFile out;
    if (!out.create("writeWaypoints_UPT", path)) {
        logPrintf("Error writing to file\n");
        return kFailed;
    }
    out.text("$PMGNFMT,%WPL,LAT,HEMI,LON,HEMI,ALT,UNIT,NAME,MSG,ICON,%META,ASCII\n");
    int index = 0;
    for (const Waypoint& w : layer.waypoints) {
        logPrintf("Point %d\n", index++);
        out.text("$PMGNWPL," + magellanPosition(w.position) + ",M," + nmeaFieldText(w.name, kMagellanTextLength) + "," +
            nmeaFieldText(w.cmt, kMagellanTextLength) + ",e\n");
    }
    if (out.finish() != kOk) {
        logPrintf("Error writing to file\n");
        return kFailed;
    }
    return kOk;
}

int writeTrack_LOG(const Layer& layer, const std::string& path)
{
    if (layer.tracks.empty())
        return kNoTrackToWrite;
    TextModeFile out;
    if (!out.create("writeTrack_LOG", path)) {
        logPrintf("Error writing to file\n");
        return kFailed;
    }
    logPrintf("Writing Track\n");
    int index = 0;
    // Every track goes into the file, each point with its own time and date.
    for (const Track& track : layer.tracks) {
        const std::string name = magellanTrackName(layer, track);
        for (const TrackPoint& p : track.list.points) {
            if (p.isDeleted())
                continue;
            logPrintf("Point %d\n", index++);
            const std::string body =
                "$PMGNTRK," + magellanPosition(p) + ",M," + magellanTimeFields(p) + name + "," + magellanDateField(p);
            std::string line = nmeaFramed(body);
            line.resize(line.size() - 2); // the file writes its own line ends
            out.text(line + "\n");
        }
    }
    out.text("$PMGNCMD,END*3D\n");
    if (out.finish() != kOk) {
        logPrintf("Error writing to file\n");
        return kFailed;
    }
    return kOk;
}

} // namespace terrakit
