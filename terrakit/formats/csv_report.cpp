/*
 * Exports a layer as CSV text and provides the quoting for text fields. The writer registered for
 * ".csv" creates the file, puts an optional power summary and the column header first, then writes
 * the rows of each non-empty track, and last a waypoint section with its own header. Rows take
 * latitude and longitude from the UTM position, and share the helpers that format times and
 * elevations.
 */
#include "terrakit/formats/csv_report.h"

#include <cinttypes>
#include <cmath>
#include <ctime>

#include "platform/port/numbers.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/formats/text_mode_output.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

// A rounded factor: 100 m is written as 328.0 ft, where the exact conversion gives 328.1.
constexpr double kCsvFeetPerMetre = 3.28;

// The point's time as the C library's ctime text without its line end; "0" when it has none.
std::string csvTimeText(int64_t time)
{
    if (time == kNoTime)
        return "0";
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    char text[64];
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so it must not be returned.
    if (!localtime_r(&t, &local) || std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local) == 0)
        return "0";
    return text;
}

// The elevation column's text in the units chosen; empty for a point without an elevation, which
// a report must not show as a height of -1 m (or -3.3 ft).
std::string csvElevation(double ele)
{
    if (ele == kNoElevation || !std::isfinite(ele))
        return {};
    return port::cformat("%.1f", displaySettings.unitSystem.load() == UnitsStatute ? ele * kCsvFeetPerMetre : ele);
}

// The list must not be empty, since its first point is read for the start time; writeTrack_CSV
// skips empty tracks. Distance and elapsed time start again with each track.
void writeCsvPoints(TextModeFile& out, const PointList& list)
{
    double lat = 0, lon = 0, distance = 0;
    const int64_t first = list.points.front().time;
    const TrackPoint* previous = nullptr;
    for (const TrackPoint& p : list.points) {
        if (p.isWalked())
            UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, p.zone, lat, lon);
        // Added before the row is printed, so a row includes the leg leading to it: legs of 5 m
        // and 7 m give 0.00, 5.00 and 12.00.
        if (previous)
            distance += pointDistance(p, *previous);
        previous = &p;
        out.printf("%f,%f,%d%c,%.2f,%.2f,%s,%s,%" PRId64 ",%d,%.2f,%u,%u\n", lat, lon, p.zone, utmZoneLetter(lat),
            p.easting, p.northing, csvElevation(p.ele).c_str(), csvTimeText(p.time).c_str(), p.time - first, p.power,
            distance, unsigned{p.hr}, unsigned{p.cad});
    }
}

void writeCsvWaypoints(TextModeFile& out, const Layer& layer)
{
    out.text("\nWaypoints:\nLat,Lon,Zone,Easting,Northing,Elevation,Time,Name,Comment,Desc,Symbol,Type\n");
    std::string repaired;
    const auto text = [&](std::string_view value) { return csvTextField(TextModeFile::asUtf8(value, repaired)); };
    for (const Waypoint& w : layer.waypoints) {
        const TrackPoint& p = w.position;
        if (!p.isWalked())
            continue;
        double lat = 0, lon = 0;
        UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, p.zone, lat, lon);
        out.printf("%f,%f,%d%c,%.2f,%.2f,%s,%s,", p.lat, p.lon, p.zone, utmZoneLetter(lat), p.easting, p.northing,
            csvElevation(p.ele).c_str(), csvTimeText(p.time).c_str());
        // Goes through text() rather than printf, so a percent sign in a name is never taken as a
        // format.
        out.text(
            text(w.name) + "," + text(w.cmt) + "," + text(w.desc) + "," + text(w.symbol) + "," + text(w.type) + "\n");
    }
}

const FormatRegistration csvFormat{".csv", {.write = writeTrack_CSV}};

} // namespace

// For example, =A1 becomes "'=A1", and 5" pipe becomes "5"" pipe".
std::string csvTextField(std::string_view text)
{
    std::string out = "\"";
    if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' || text.front() == '@'))
        out += '\'';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csvNameField(std::string_view text)
{
    // Plain names return here unquoted; Hill, north goes on to become "Hill, north".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

int writeTrack_CSV(const std::string& path, const Layer& layer)
{
    TextModeFile out;
    if (!out.create("writeTrack_CSV", path))
        return kFailed;
    if (!layer.tracks.empty()) {
        // The first track alone decides whether the whole file gets the power summary.
        const bool power = layer.tracks.front().list.hasPower != 0;
        if (power)
            out.printf("GOVSS,AvePower,LAP,IWF,total distance\n%f,%f,%f,%f,%f\n", layer.stats.govss,
                layer.stats.avePower, layer.stats.lap, layer.stats.iwf, layer.stats.length);
        out.text("Lat,Lon,Zone,Easting,Northing,Elevation,Time,Elapsed Time (seconds),Power,Distance(meters),HR,Cad\n");
        if (power)
            out.text("\n");
        for (const Track& track : layer.tracks)
            if (!track.list.points.empty())
                writeCsvPoints(out, track.list);
    }
    if (!layer.waypoints.empty())
        writeCsvWaypoints(out, layer);
    return out.finish();
}

} // namespace terrakit
