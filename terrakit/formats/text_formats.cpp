/*
 * Reads and writes three line-based point formats. Each reader cuts the text into line views,
 * parses a position from each line, fills a Layer and calls dropOffEarthPositions before it
 * chooses a result code. The ".txt" path first looks for NMEA sentences and may hand the whole
 * text to the log reader; the other two go straight to their fill function. The writers derive
 * latitude and longitude from the UTM fields and send their lines through a TextModeFile, in the
 * order create, text or printf, finish.
 */
#include "terrakit/formats/text_formats.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "terrakit/formats/nmea_log.h"
#include "terrakit/formats/nmea_sentence.h"
#include "terrakit/formats/number_text.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/text_mode_output.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {
namespace {

constexpr const char* kTxtReaderName = "readTrack_TXT";
constexpr const char* kTxfReaderName = "readTrack_TXF";
constexpr const char* kMxfReaderName = "readWaypoints_MXF";
// Lines up to this long name their point; longer ones are lists of coordinate pairs.
constexpr size_t kNamedLineLength = 100;
// Cuts the names of UTM lines only; names from latitude and longitude lines keep their length.
constexpr size_t kTxtNameLength = 50;

// The lines are views into text, so the caller's buffer must outlive them. Blank lines are kept
// because they end a ".txt" section: "a\n\nb\n" gives "a", "" and "b", with no extra line after
// the last feed.
std::vector<std::string_view> textLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without the npos test, end + 1 would wrap to 0 and the loop would take the same last
        // line forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

std::string_view skipTextSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// The number at the start of text, as the C library reads one; nullopt when there is none.
std::optional<double> leadingNumber(std::string_view& text)
{
    text = skipTextSpaces(text);
    std::string_view digits = text;
    // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // std::from_chars also reads "inf" and "nan", which are no coordinates.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    // Counted from text and not from digits, so that a skipped plus sign is removed too: "+12.5,3"
    // loses five characters and leaves ",3".
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

// Blanks before c are consumed even when the answer is false; c itself is consumed only on a
// match.
bool skipTextChar(std::string_view& text, char c)
{
    text = skipTextSpaces(text);
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

// Latitude and longitude at the start of a ".txf" or ".mxf" line, and the rest after their comma.
bool leadingLatLon(std::string_view& rest, double& lat, double& lon)
{
    const auto a = leadingNumber(rest);
    if (!a || !skipTextChar(rest, ','))
        return false;
    const auto b = leadingNumber(rest);
    if (!b)
        return false;
    lat = *a;
    lon = *b;
    return true;
}

// The ".mxf" reader allows empty quotes, since an empty comment still holds its place before the
// name; the ".txf" reader refuses them.
enum class EmptyQuotes { Refused, Allowed };

// The next quoted text; nullopt when there is none, or when it is empty and empty is refused.
std::optional<std::string_view> quotedText(std::string_view& rest, EmptyQuotes empty = EmptyQuotes::Refused)
{
    // The comma and the opening quote are consumed before the text is checked, so after a nullopt
    // rest may stand inside the field and a second call would not see the same field again.
    if (!skipTextChar(rest, ',') || !skipTextChar(rest, '"'))
        return std::nullopt;
    // There is no escape for a quote inside the text: the next quote ends it. quotableText keeps
    // the writers within this rule.
    const size_t end = rest.find('"');
    if ((end == 0 && empty == EmptyQuotes::Refused) || end == std::string_view::npos)
        return std::nullopt;
    const std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return text;
}

// A text written between quotes: a quote or a line end in it would end the field or the line.
std::string quotableText(std::string_view text)
{
    // Characters are replaced one for one, so the length stays the same: 5" pipe becomes 5' pipe.
    std::string out(text);
    for (char& c : out) {
        if (c == '"')
            c = '\'';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return out;
}

// The zone must already be checked, as it is narrowed to eight bits. The point gets both its UTM
// fields and the latitude and longitude worked out from them. Note that UTMToLatLong takes the
// northing before the easting.
TrackPoint utmTextPoint(int zone, double easting, double northing)
{
    TrackPoint p = noSamplePoint();
    p.zone = static_cast<uint8_t>(zone);
    p.easting = easting;
    p.northing = northing;
    UTMToLatLong(kWgs84Ellipsoid, northing, easting, zone, p.lat, p.lon);
    return p;
}

// The name stays empty when the line gives none; only symbol sections use it.
struct TextPoint {
    TrackPoint point;
    std::string name;
};

// A UTM line "12S,500000.00,3500000.00[,name]": false when it is not one.
bool readUtmLine(std::string_view line, TextPoint& out)
{
    // The comma must follow a zone of one or two digits and one letter: "5S," has it at index 2
    // and "12S," at index 3. A line without a comma gives npos and is refused as well.
    const size_t comma = line.find(',');
    if (comma != 2 && comma != 3)
        return false;
    int zone = 0;
    // Drops the character before the comma, which is not checked: "12S" leaves "12". All of what
    // remains must be digits of the zone, so "1xS" is refused below.
    const std::string_view zoneText = line.substr(0, comma - 1);
    const auto [end, error] = std::from_chars(zoneText.data(), zoneText.data() + zoneText.size(), zone);
    // A zone outside the grid has no position; the line is no point line.
    if (error != std::errc() || end != zoneText.data() + zoneText.size() || zone < 1 || zone > 60)
        return false;
    std::string_view rest = line.substr(comma + 1);
    const auto easting = leadingNumber(rest);
    if (!easting || !skipTextChar(rest, ','))
        return false;
    const auto northing = leadingNumber(rest);
    if (!northing)
        return false;
    // out is touched only from here on, so a refused line leaves it as it was.
    out.point = utmTextPoint(zone, *easting, *northing);
    out.name.clear();
    if (skipTextChar(rest, ',')) {
        rest = skipTextSpaces(rest);
        // The name ends at the first blank or tab, so "Base camp" gives "Base". Without a blank,
        // find_first_of returns npos and the minimum becomes kTxtNameLength.
        out.name = std::string(rest.substr(0, std::min(rest.find_first_of(" \t"), kTxtNameLength)));
    }
    return true;
}

// Gives 0 when the number cannot be represented: std::from_chars leaves value untouched on an
// error, as for "1e999".
double numberTextValue(std::string_view token)
{
    double value = 0;
    std::from_chars(token.data(), token.data() + token.size(), value);
    return std::isfinite(value) ? value : 0;
}

// The points of a latitude and longitude line: one with its name on a short line, one a pair
// on a long one. Empty when the line has no pair of numbers.
std::vector<TextPoint> readLatLonLine(std::string_view line)
{
    // Measured on the whole line, before anything up to "<coordinates>" is cut off below.
    const bool named = line.size() <= kNamedLineLength;
    if (const size_t at = line.find("<coordinates>"); at != std::string_view::npos)
        line = line.substr(at + 13);
    std::vector<std::string_view> tokens;
    // A token that is empty from the start is kept, unlike one of blanks, so that it still counts
    // as the field after a pair and gives an empty name.
    TokenCutter cutter(line, ",>");
    // GPSBabel's own csv puts a blank after each comma; a token of blanks alone is no number.
    for (std::string_view token; cutter.next(token);)
        if (const std::string_view trimmed = trimBlanks(token); !trimmed.empty() || token.empty())
            tokens.push_back(trimmed);
    std::vector<TextPoint> points;
    std::vector<double> pending;
    // Numbers are paired in order, latitude first, and other tokens are passed over. A long line
    // holding 48.1,11.5,48.2,11.6 gives two points; a number left without a partner at the end is
    // dropped.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!isNumberText(tokens[i]))
            continue;
        pending.push_back(numberTextValue(tokens[i]));
        if (pending.size() < 2)
            continue;
        TextPoint& p = points.emplace_back();
        p.point = noSamplePoint();
        setPointPosition(p.point, pending[0], pending[1]);
        pending.clear();
        // On a short line the token right after the pair is the name, whatever it holds, and
        // reading stops there: "48.5,11.25,Camp" gives one point named "Camp".
        if (named) {
            if (i + 1 < tokens.size())
                p.name = std::string(tokens[i + 1]);
            break;
        }
    }
    return points;
}

bool startsWithText(std::string_view line, std::string_view start) { return line.substr(0, start.size()) == start; }

int fillTxtLayer(std::string_view text, const std::string& path, Layer& layer)
{
    initLayer(layer);
    layer.path = path;
    // Only a text without a single byte has no lines; a lone line feed gives one blank line and
    // ends as kNothingInTextFile instead.
    const std::vector<std::string_view> lines = textLines(text);
    if (lines.empty())
        return kEmptyTextFile;
    // A first pass over all lines settles both questions for the whole file before any point is
    // read. For utm the last line that matches either test decides, where a comma at index 2 or 3
    // is taken as the end of a zone such as "5S" or "12S".
    bool sections = false, utm = false;
    for (std::string_view line : lines) {
        if (startsWithText(line, "BEGIN LINE") || startsWithText(line, "BEGIN SYMBOL"))
            sections = true;
        if (startsWithText(line, "<coordinat"))
            utm = false;
        else if ((line.size() > 2 && line[2] == ',') || (line.size() > 3 && line[3] == ','))
            utm = true;
    }
    // An empty result means that the line is no point line, which is how readSection finds the end
    // of a section.
    const auto pointsOf = [&](std::string_view line) {
        std::vector<TextPoint> points;
        if (utm) {
            if (TextPoint p; readUtmLine(line, p))
                points.push_back(std::move(p));
            return points;
        }
        return readLatLonLine(line);
    };
    // Reads the point lines from `at` on into a track or, for a symbol section, the waypoints.
    const auto readSection = [&](size_t at, bool symbols) {
        Track track;
        std::vector<Waypoint> waypoints;
        initTrack(track);
        for (; at < lines.size(); ++at) {
            std::vector<TextPoint> points = pointsOf(lines[at]);
            // "END LINE", a blank line or the next "BEGIN" all stop the section here. The index of
            // that line is returned, so the caller still gets to examine it as a possible new
            // header.
            if (points.empty())
                break;
            for (TextPoint& p : points) {
                if (!symbols) {
                    appendItem(track.list.points) = p.point;
                    continue;
                }
                Waypoint& w = appendItem(waypoints);
                initWaypoint(w);
                w.name = p.name;
                w.position = p.point;
            }
        }
        if (symbols)
            layer.waypoints = std::move(waypoints);
        else
            layer.tracks.push_back(std::move(track));
        return at;
    };
    // Without any header the points from the first line on form a single track, up to the first
    // line that holds none.
    if (!sections) {
        readSection(0, false);
    } else {
        for (size_t at = 0; at < lines.size();) {
            const bool line = startsWithText(lines[at], "BEGIN LINE");
            // readSection returns at least at + 1, so the loop moves forward even when a section
            // is empty.
            if (line || startsWithText(lines[at], "BEGIN SYMBOL"))
                at = readSection(at + 1, !line);
            else
                ++at;
        }
    }
    // Must come before the test below, so that the result is judged by the points that remain.
    dropOffEarthPositions(kTxtReaderName, path, layer);
    // readSection stores a track even when it found no points, so a file without sections always
    // has one track to test. Symbol sections add no track, and a file with only those gives kOk.
    return layer.tracks.size() == 1 && layer.tracks[0].list.points.empty() ? kNothingInTextFile : kOk;
}

int fillTxfLayer(std::string_view text, const std::string& path, Layer& layer)
{
    initLayer(layer);
    layer.path = path;
    // The name lasts from line to line: a point without a quoted name joins the current track.
    // Names A, A, B give two tracks, while A, B, A give three, because only the current name is
    // compared.
    std::string name;
    bool startTrack = true;
    for (std::string_view line : textLines(text)) {
        std::string_view rest = line;
        double lat = 0, lon = 0;
        // Lines that do not start with a pair are skipped without ending the track, unlike in a
        // ".txt" section.
        if (!leadingLatLon(rest, lat, lon))
            continue;
        if (const auto quoted = quotedText(rest); quoted && *quoted != name) {
            name = std::string(*quoted);
            startTrack = true;
        }
        // Set from the outset, so the first point opens a track even when it has no name, and
        // tracks.back() below always exists.
        if (startTrack) {
            Track& track = appendItem(layer.tracks);
            initTrack(track);
            track.name = name;
            startTrack = false;
        }
        setPointPosition(appendNoSamplePoint(layer.tracks.back().list), lat, lon);
    }
    dropOffEarthPositions(kTxfReaderName, path, layer);
    return layer.tracks.empty() ? kNothingInTextFile : kOk;
}

int fillMxfLayer(std::string_view text, const std::string& path, Layer& layer)
{
    initLayer(layer);
    layer.path = path;
    for (std::string_view line : textLines(text)) {
        std::string_view rest = line;
        double lat = 0, lon = 0;
        if (!leadingLatLon(rest, lat, lon))
            continue;
        // Taken before the waypoint is appended, so the count starts at 0.
        const std::string index = std::to_string(layer.waypoints.size());
        Waypoint& w = appendItem(layer.waypoints);
        initWaypoint(w);
        // An empty comment stays empty (the next field is still the name); a waypoint without a
        // name is named by its place in the file.
        const auto comment = quotedText(rest, EmptyQuotes::Allowed);
        // The name is the second quoted field, so it is looked for only after a comment was found.
        // As the third waypoint, 48.5,11.25 gets "2" for both texts, while 48.5,11.25, "", "A" ff
        // gets an empty comment and the name "A".
        const auto name = comment ? quotedText(rest, EmptyQuotes::Allowed) : std::nullopt;
        w.cmt = comment ? *comment : std::string_view(index);
        w.name = name && !name->empty() ? *name : std::string_view(index);
        w.position = noSamplePoint();
        setPointPosition(w.position, lat, lon);
    }
    dropOffEarthPositions(kMxfReaderName, path, layer);
    return layer.waypoints.empty() ? kNothingInTextFile : kOk;
}

// Works from zone, easting and northing and does not read p.lat and p.lon, so the writers' degrees
// follow the UTM fields.
void wgs84LatLonOf(const TrackPoint& p, double& lat, double& lon)
{
    UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, p.zone, lat, lon);
}

// Registers readTextFile rather than readTrack_TXT, so that a ".txt" of NMEA sentences can reach
// the log reader.
const FormatRegistration txtFormat{".txt", {.read = readTextFile, .write = writeTrack_TXT}};
const FormatRegistration txfFormat{".txf", {.read = readTrack_TXF, .write = writeTrack_TXF}};
const FormatRegistration mxfFormat{".mxf", {.read = readWaypoints_MXF, .write = writeWaypoints_MXF}};

} // namespace

int readTextDocument(std::string_view text, const std::string& path, Layer& layer)
{
    for (std::string_view line : textLines(text)) {
        if (startsWithText(line, "BEGIN LINE") || startsWithText(line, "BEGIN SYMBOL"))
            break;
        // Only the first field is tested, as that is where a sentence carries its type, as in
        // "$GPGGA". On a line without a comma the whole line is tested.
        if (nmeaHasType(line.substr(0, line.find(',')), "GGA"))
            return readLogDocument(text, path, layer);
    }
    return readTxtDocument(text, path, layer);
}

// Passes the file's text to readTextDocument, so a file and a text in memory are told apart by the
// same rule.
int readTextFile(const std::string& path, Layer& layer)
{
    return readWholeTextFile(
        kTxtReaderName, path, [&](std::string_view text) { return readTextDocument(text, path, layer); });
}

// For a text already in memory; readTrack_TXT takes a file, and both parse with fillTxtLayer.
// Neither looks for NMEA sentences.
int readTxtDocument(std::string_view text, const std::string& path, Layer& layer)
{
    return fillFromText(kTxtReaderName, path, text, [&](std::string_view t) { return fillTxtLayer(t, path, layer); });
}

int readTrack_TXT(const std::string& path, Layer& layer)
{
    return readWholeTextFile(kTxtReaderName, path, [&](std::string_view t) { return fillTxtLayer(t, path, layer); });
}

int readTxfDocument(std::string_view text, const std::string& path, Layer& layer)
{
    return fillFromText(kTxfReaderName, path, text, [&](std::string_view t) { return fillTxfLayer(t, path, layer); });
}

int readTrack_TXF(const std::string& path, Layer& layer)
{
    return readWholeTextFile(kTxfReaderName, path, [&](std::string_view t) { return fillTxfLayer(t, path, layer); });
}

int readMxfDocument(std::string_view text, const std::string& path, Layer& layer)
{
    return fillFromText(kMxfReaderName, path, text, [&](std::string_view t) { return fillMxfLayer(t, path, layer); });
}

int readWaypoints_MXF(const std::string& path, Layer& layer)
{
    return readWholeTextFile(kMxfReaderName, path, [&](std::string_view t) { return fillMxfLayer(t, path, layer); });
}

int writeTrack_TXT(const std::string& path, const Layer& layer)
{
    TextModeFile out;
    if (!out.create("writeTrack_TXT", path))
        return kFailed;
    for (const Track& track : layer.tracks) {
        // A track without points would leave an empty section in the file.
        if (track.list.points.empty())
            continue;
        out.text("BEGIN LINE\n");
        // A point for which isWalked() is false gets the letter of the last walked point before it
        // in the track, or 'N' when there was none. Such points are still written, and readUtmLine
        // needs some character in this place.
        char band = 'N';
        for (const TrackPoint& p : track.list.points) {
            if (p.isWalked()) {
                double lat = 0, lon = 0;
                wgs84LatLonOf(p, lat, lon);
                band = utmZoneLetter(lat);
            }
            // Gives the form readUtmLine expects, such as "12S,500000.00,3500000.00"; two decimals
            // keep centimetres.
            out.printf("%d%c,%.2f,%.2f\n", p.zone, band, p.easting, p.northing);
        }
        out.text("END LINE\n");
    }
    return out.finish();
}

int writeTrack_TXF(const std::string& path, const Layer& layer)
{
    TextModeFile out;
    if (!out.create("writeTrack_TXF", path))
        return kFailed;
    const std::string layerPath = quotableText(layer.path);
    std::string previous;
    for (size_t t = 0; t < layer.tracks.size(); ++t) {
        // The quoted text names the track: its own name, unless the track before has the same
        // (the two would be read as one), else the layer's path and the track's index.
        std::string name = quotableText(layer.tracks[t].name);
        // Two neighbouring tracks named "A" are written as "A" and, for index 1, the layer's path
        // followed by "-1". A third "A" may keep its name, since its neighbour is now called
        // something else.
        if (name.empty() || name == previous)
            name = layerPath + "-" + std::to_string(t);
        bool written = false;
        for (const TrackPoint& p : layer.tracks[t].list.points) {
            if (!p.isWalked())
                continue;
            double lat = 0, lon = 0;
            wgs84LatLonOf(p, lat, lon);
            // Six decimals of a degree are about 0.1 m of latitude. fillTxfLayer reads the pair
            // and the quoted name and ignores what follows.
            out.printf("%f,%f, \"%s\", ff\n", lat, lon, name.c_str());
            written = true;
        }
        // A track that wrote no line does not separate its neighbours in the file, so its name
        // must not replace the one to compare with.
        if (written)
            previous = name;
    }
    return out.finish();
}

int writeWaypoints_MXF(const std::string& path, const Layer& layer)
{
    TextModeFile out;
    if (!out.create("writeWaypoints_MXF", path))
        return kFailed;
    for (const Waypoint& w : layer.waypoints) {
        double lat = 0, lon = 0;
        wgs84LatLonOf(w.position, lat, lon);
        // The comment comes before the name, the order in which fillMxfLayer reads them. An empty
        // comment is read back as empty, but an empty name comes back as the waypoint's index. The
        // temporary strings live until printf has returned.
        out.printf("%f,%f, \"%s\", \"%s\" ff\n", lat, lon, quotableText(w.cmt).c_str(), quotableText(w.name).c_str());
    }
    return out.finish();
}

} // namespace terrakit
