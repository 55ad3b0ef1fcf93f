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
#include "terrakit/model/writer_refusal.h"

namespace terrakit {
namespace {

constexpr const char* kLogReaderName = "readTrack_LOG";
// A longer layer name is cut to this many characters in a track file's name field.
constexpr size_t kLogNameLength = 23;

enum class LogSentence { kOther, kFix, kRecommended, kMagellanTrack, kMagellanWaypoint, kWaypoint };

LogSentence logSentenceKind(std::string_view first)
{
    if (nmeaHasType(first, "GGA"))
        return LogSentence::kFix;
    if (nmeaHasType(first, "RMC"))
        return LogSentence::kRecommended;
    if (nmeaHasType(first, "WPL"))
        return LogSentence::kWaypoint;
    if (first == "$PMGNTRK")
        return LogSentence::kMagellanTrack;
    if (first == "$PMGNWPL")
        return LogSentence::kMagellanWaypoint;
    return LogSentence::kOther;
}

bool isWaypointSentence(LogSentence kind)
{
    return kind == LogSentence::kMagellanWaypoint || kind == LogSentence::kWaypoint;
}

// The fields a sentence without a checksum must have to count as whole: one cut short loses its
// checksum, and its last field may have lost digits, so only a sentence that reaches past its
// last field used is taken.
size_t wholeSentenceFields(LogSentence kind)
{
    switch (kind) {
    case LogSentence::kFix: return 15;
    case LogSentence::kRecommended: return 12;
    case LogSentence::kMagellanTrack: return 10;
    case LogSentence::kMagellanWaypoint: return 10;
    case LogSentence::kWaypoint: return 6;
    default: return 0;
    }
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

std::optional<double> logNumber(const std::vector<std::string_view>& f, size_t i)
{
    return i < f.size() ? nmeaNumber(f[i]) : std::nullopt;
}

char logLetter(const std::vector<std::string_view>& f, size_t i)
{
    return i < f.size() && f[i].size() == 1 ? f[i].front() : '\0';
}

// An altitude field with its unit; no elevation when the field is empty.
double logAltitude(const std::vector<std::string_view>& f, size_t value, size_t unit)
{
    const std::optional<double> altitude = logNumber(f, value);
    return altitude ? nmeaAltitudeMetres(*altitude, logLetter(f, unit)) : kNoElevation;
}

// A ddmm.mmm field and its hemisphere letter as degrees; nullopt when either is missing, as in
// the sentences of a receiver without a fix.
std::optional<double> logCoordinate(
    const std::vector<std::string_view>& f, size_t value, size_t hemisphere, char positive, char negative)
{
    const std::optional<double> number = logNumber(f, value);
    const char h = logLetter(f, hemisphere);
    if (!number || *number < 0 || (h != positive && h != negative))
        return std::nullopt;
    const double degrees = nmeaDegrees(*number);
    return h == negative ? -degrees : degrees;
}

struct LogPosition {
    double lat = 0, lon = 0;
};

// Latitude and its letter at latField, longitude and its letter after them.
std::optional<LogPosition> logPosition(const std::vector<std::string_view>& f, size_t latField)
{
    const std::optional<double> lat = logCoordinate(f, latField, latField + 1, 'N', 'S');
    const std::optional<double> lon = logCoordinate(f, latField + 2, latField + 3, 'E', 'W');
    if (!lat || !lon)
        return std::nullopt;
    return LogPosition{*lat, *lon};
}

std::optional<double> logTimeOfDay(const std::vector<std::string_view>& f, size_t i)
{
    return i < f.size() ? nmeaTimeOfDay(f[i]) : std::nullopt;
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
    std::optional<double> secondsOfDay; // none when the field is empty or no time
    LogPosition position;
    double ele = kNoElevation;
    std::optional<int64_t> date;
    bool onlyAltitude = false; // a GGA: may complete the point of the same time
};

// Whether the receiver says it had a fix: GGA quality above 0, RMC and Magellan status A.
bool logHasFix(LogSentence kind, const std::vector<std::string_view>& f)
{
    switch (kind) {
    case LogSentence::kFix: return f.size() > 6 && !f[6].empty() && f[6] != "0";
    case LogSentence::kRecommended: return logLetter(f, 2) == 'A';
    default: return logLetter(f, 8) != 'V';
    }
}

// nullopt for a sentence of a receiver without a fix, or without a position.
std::optional<LogFix> parseLogFix(LogSentence kind, const std::vector<std::string_view>& f)
{
    if (!logHasFix(kind, f))
        return std::nullopt;
    const size_t latField = kind == LogSentence::kRecommended ? 3 : (kind == LogSentence::kFix ? 2 : 1);
    const std::optional<LogPosition> position = logPosition(f, latField);
    if (!position)
        return std::nullopt;
    LogFix fix;
    fix.position = *position;
    switch (kind) {
    case LogSentence::kFix:
        fix.secondsOfDay = logTimeOfDay(f, 1);
        fix.ele = logAltitude(f, 9, 10);
        fix.date = trailingDate(f, 11);
        fix.onlyAltitude = true;
        break;
    case LogSentence::kRecommended:
        fix.secondsOfDay = logTimeOfDay(f, 1);
        fix.date = f.size() > 9 ? nmeaDateSeconds(f[9]) : std::nullopt;
        if (!fix.date)
            fix.date = trailingDate(f, 10);
        break;
    default: // a Magellan track point: the date is the last field, after an optional name
        fix.ele = logAltitude(f, 5, 6);
        fix.secondsOfDay = logTimeOfDay(f, 7);
        if (f.size() > 9)
            fix.date = nmeaDateSeconds(f.back());
        break;
    }
    return fix;
}

// A fix without a time of day; times of day are never negative.
constexpr double kNoSecondsOfDay = -1;

class LogTrackBuilder {
public:
    explicit LogTrackBuilder(PointList& list) : list_(list) { }

    void add(const LogFix& fix)
    {
        TrackPoint* last = list_.points.empty() ? nullptr : &list_.points.back();
        // The sentences of one fix: the same time of day, or, without one, the same position.
        const bool samePosition = last && fix.position.lat == last->lat && fix.position.lon == last->lon;
        const double secondsOfDay = fix.secondsOfDay.value_or(kNoSecondsOfDay);
        const bool sameTime = last && secondsOfDay != kNoSecondsOfDay && secondsOfDay == lastSecondsOfDay_;
        const bool sameFix =
            sameTime || (samePosition && secondsOfDay == kNoSecondsOfDay && lastSecondsOfDay_ == kNoSecondsOfDay);
        if (fix.onlyAltitude && sameFix) {
            last->ele = fix.ele;
            return;
        }
        if (fix.date)
            lastDate_ = *fix.date;
        int64_t time = kNoTime;
        if (lastDate_ != kNoTime && fix.secondsOfDay) {
            time = lastDate_ + static_cast<int64_t>(std::floor(*fix.secondsOfDay));
            list_.hasTime = 1;
        }
        if (sameFix && samePosition) {
            last->time = time;
            return;
        }
        TrackPoint& p = appendNoSamplePoint(list_);
        p.lat = fix.position.lat;
        p.lon = fix.position.lon;
        p.ele = fix.ele;
        p.time = time;
        lastSecondsOfDay_ = secondsOfDay;
    }

private:
    PointList& list_;
    double lastSecondsOfDay_ = kNoSecondsOfDay; // of the last point's fix
    int64_t lastDate_ = kNoTime;                // the midnight of the last date a sentence gave
};

// A waypoint of a Magellan file (PMGNWPL: elevation, name and comment) or of a receiver (WPL:
// name only); nothing for one without a position.
void addLogWaypoint(LogSentence kind, const std::vector<std::string_view>& f, Layer& layer)
{
    const std::optional<LogPosition> position = logPosition(f, 1);
    if (!position)
        return;
    const bool magellan = kind == LogSentence::kMagellanWaypoint;
    const size_t nameField = magellan ? 7 : 5;
    Waypoint& w = appendItem(layer.waypoints);
    initWaypoint(w);
    w.name = f.size() > nameField ? f[nameField] : std::string_view("");
    w.cmt = magellan && f.size() > 8 ? f[8] : std::string_view("");
    logPrintf("name = %s, comment = %s\n", w.name.c_str(), w.cmt.c_str());
    w.position.ele = magellan ? logAltitude(f, 5, 6) : kNoElevation;
    logPrintf("lat = %f,lon = %f\n", position->lat, position->lon);
    setPointPosition(w.position, position->lat, position->lon);
    w.position.time = kNoTime;
}

// Sentences left out, counted for one log line.
struct LogSkipped {
    size_t wrongChecksum = 0, cutShort = 0, noFix = 0;
};

// The fields of a sentence to read, or nothing for one whose checksum is wrong or that was cut
// short.
std::optional<std::vector<std::string_view>> wholeSentence(std::string_view line, LogSentence kind, LogSkipped& skipped)
{
    const std::optional<bool> checksum = nmeaChecksumMatches(line);
    if (checksum && !*checksum) {
        ++skipped.wrongChecksum;
        return std::nullopt;
    }
    std::vector<std::string_view> fields = nmeaFields(line);
    if (!checksum && fields.size() < wholeSentenceFields(kind)) {
        ++skipped.cutShort;
        return std::nullopt;
    }
    return fields;
}

void logSkippedSentences(const LogSkipped& skipped, const std::string& path)
{
    if (skipped.wrongChecksum + skipped.cutShort + skipped.noFix == 0)
        return;
    logPrintf("readTrack_LOG: skipped in '%s': %zu sentences with a wrong checksum, %zu cut short, %zu "
              "without a fix\n",
        path.c_str(), skipped.wrongChecksum, skipped.cutShort, skipped.noFix);
}

int fillLogLayer(std::string_view text, const std::string& path, Layer& layer)
{
    initLayer(layer);
    layer.path = path;
    size_t trackSentences = 0, waypointSentences = 0;
    forEachLogLine(text, [&](std::string_view line) {
        const LogSentence kind = logSentenceKind(line.substr(0, line.find(',')));
        if (isWaypointSentence(kind))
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
    LogSkipped skipped;
    forEachLogLine(text, [&](std::string_view line) {
        const LogSentence kind = logSentenceKind(line.substr(0, line.find(',')));
        if (kind == LogSentence::kOther)
            return;
        const std::optional<std::vector<std::string_view>> fields = wholeSentence(line, kind, skipped);
        if (!fields)
            return;
        if (isWaypointSentence(kind)) {
            addLogWaypoint(kind, *fields, layer);
        } else if (const std::optional<LogFix> fix = parseLogFix(kind, *fields)) {
            builder.add(*fix);
        } else {
            ++skipped.noFix;
        }
    });
    logSkippedSentences(skipped, path);
    layer.tracks.push_back(std::move(track));
    dropOffEarthPositions(kLogReaderName, path, layer);
    PointList& list = layer.tracks.front().list;
    const bool hasPoints = !list.points.empty();
    if (hasPoints) {
        setUtmPositions(list.points);
        layer.stats.numPoints = list.count();
    } else {
        layer.tracks.clear();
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

std::string magellanTrackSentence(const Layer& layer, const Track& track, const TrackPoint& p)
{
    return "$PMGNTRK," + magellanPosition(p) + ",M," + magellanTimeFields(p) + magellanTrackName(layer, track) + "," +
        magellanDateField(p);
}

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
        return refuseToWrite(
            "writeTrack_LOG", path, "the file has no track, and a .log file holds tracks only", kNoTrackToWrite);
    TextModeFile out;
    if (!out.create("writeTrack_LOG", path)) {
        logPrintf("Error writing to file\n");
        return kFailed;
    }
    logPrintf("Writing Track\n");
    int index = 0;
    // Every track goes into the file, each point with its own time and date.
    for (const Track& track : layer.tracks) {
        for (const TrackPoint& p : track.list.points) {
            if (!p.isWalked())
                continue;
            logPrintf("Point %d\n", index++);
            std::string line = nmeaFramed(magellanTrackSentence(layer, track, p));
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
