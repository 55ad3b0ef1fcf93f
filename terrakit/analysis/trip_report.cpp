/*
 * Turns the global trips records into two CSV tables through the writers in TripOutputs.
 * writeTripTables drives it: the statout header, one statout row per trip, then the itinerary
 * table. Trips and recordings are matched by index, so recordings must be in the order of trips
 * and at least as long. Header and rows are built by separate functions that must visit the same
 * polygons in the same order, or values land under the wrong headings.
 */
#include "terrakit/analysis/trip_report.h"

#include <algorithm>

#include "platform/port/numbers.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/formats/csv_report.h"
#include "terrakit/model/unit_texts.h"

namespace terrakit {
namespace {

constexpr double kMilesPerMetre = 0.621371192 / 1000;
constexpr double kNauticalPerMile = 0.868976242;
// Tied to the recording limit, so that each visit a trip may hold has its own group of columns.
constexpr int kVisitColumns = kMostVisitsPerPolygon;

std::string nameOf(const Layer& polygons, int index)
{
    // Covers the -1 that a TripRecord holds for an origin, exit or access that was never set.
    if (index < 0 || static_cast<size_t>(index) >= polygons.tracks.size())
        return "Unknown";
    return csvNameField(polygons.tracks[static_cast<size_t>(index)].name);
}

std::string durationText(int64_t seconds) { return printDuration(seconds, seconds >= 0); }

// The C library's local-time text without its line break.
std::string localTimeText(int64_t seconds)
{
    std::string text = timeToText(seconds);
    return text.empty() ? "Invalid" : text;
}

// "hh:mm:ss" of the local-time text.
std::string clockText(int64_t seconds)
{
    const std::string text = localTimeText(seconds);
    constexpr size_t kClockAt = 11, kClockLength = 8;
    // In "Www Mmm dd hh:mm:ss yyyy" the clock fills characters 11 to 18. A shorter text such as
    // "Invalid" is passed on whole.
    return text.size() >= kClockAt + kClockLength ? text.substr(kClockAt, kClockLength) : text;
}

// Takes metres per hour, not per second. 36000 gives "36.0" in kilometres, "22.4" in statute and
// "19.4" in nautical units.
std::string speedText(double metresPerHour)
{
    double shown = metresPerHour / 1000;
    switch (displaySettings.unitSystem.load()) {
    case UnitsStatute: shown = metresPerHour * kMilesPerMetre; break;
    case UnitsNautical: shown = metresPerHour * kMilesPerMetre * kNauticalPerMile; break;
    default: break;
    }
    return port::cformat("%.1f", shown);
}

// Header and rows both skip polygons by this test, which keeps their columns aligned.
bool hasPoints(const Track& polygon) { return !polygon.list.points.empty(); }

void writeStatoutHeader(port::SafeFileWriter* f, const Layer& locations, size_t count)
{
    writeLine(f, "tripID,accuracy (meters),origin,start time,exit origin,end time,trip time,access,");
    // Each polygon with points adds 23 columns: five visits of four cells, then three totals.
    for (size_t p = 0; p < count; ++p) {
        const Track& polygon = locations.tracks[p];
        if (!hasPoints(polygon))
            continue;
        const std::string& n = polygon.name;
        // The suffix is joined on before csvNameField, so name and suffix go through it as one
        // field.
        auto heading = [&](const std::string& text) { writeLine(f, csvNameField(text) + ","); };
        for (int k = 1; k <= kVisitColumns; ++k) {
            const std::string number = std::to_string(k);
            heading(n + "-duration-" + number);
            heading(n + "-mode-" + number);
            heading(n + "-dist-" + number + " (miles)");
            heading(n + "-stopped time-" + number);
        }
        for (const char* total : {"-total duration", "-total distance", "-total stopped time"})
            heading(n + total);
    }
    writeLine(f, "max speed (mph),stopped time,avg speed (mph),itinerary\n");
}

void writeStatoutRow(
    port::SafeFileWriter* f, const TripRecord& r, const std::string& file, const TripPolygons& polygons, size_t count)
{
    // One missing time makes start, end and trip time all "Invalid"; a trip time of 0 is "Invalid"
    // even when both ends are known.
    const bool timed = r.startTime > 0 && r.endTime > 0;
    const std::string start = timed ? localTimeText(r.startTime) : "Invalid";
    const std::string end = timed ? localTimeText(r.endTime) : "Invalid";
    const std::string tripTime = timed && r.tripTime != 0 ? durationText(r.tripTime) : "Invalid";
    writeLine(f,
        port::cformat("%s,%.1f,%s,%s,%s,%s,%s,", csvNameField(file).c_str(), r.accuracy,
            nameOf(polygons.intercepts, r.origin).c_str(), start.c_str(),
            nameOf(polygons.intercepts, r.exitOrigin).c_str(), end.c_str(), tripTime.c_str()));
    writeLine(f, nameOf(polygons.access, r.access) + ",");
    for (size_t p = 0; p < count; ++p) {
        if (!hasPoints(polygons.locations.tracks[p]))
            continue;
        // visits and the total vectors need an entry for each polygon below count, including the
        // skipped ones, as p indexes them directly.
        const auto& visits = r.visits[p];
        for (const RecordedVisit& v : visits)
            writeLine(f,
                port::cformat("%s,%s,%s,%s,", durationText(v.duration).c_str(), v.onFoot ? "foot" : "car",
                    distanceText(v.distance).c_str(), durationText(v.stopped).c_str()));
        // Pads to five visits: a polygon visited twice gets three fillers, so its totals stay in
        // their columns.
        for (size_t k = visits.size(); k < static_cast<size_t>(kVisitColumns); ++k)
            writeLine(f, "0,-,0,0,");
        writeLine(f,
            port::cformat("%s,%s,%s,", durationText(r.totalDuration[p]).c_str(),
                distanceText(r.totalDistance[p]).c_str(), durationText(r.totalStopped[p]).c_str()));
    }
    // maxSpeed is in metres per second and needs the 3600; avgSpeed is already per hour.
    writeLine(f,
        port::cformat("%s,%s,%s,%s\n", speedText(r.maxSpeed * 3600.0).c_str(), durationText(r.stoppedTime).c_str(),
            speedText(r.avgSpeed).c_str(), csvNameField(r.itineraryText).c_str()));
}

size_t departedEntries(const TripRecord& r)
{
    return static_cast<size_t>(
        std::count_if(r.entries.begin(), r.entries.end(), [](const ItineraryEntry& e) { return e.departure != -1; }));
}

void writeTripRoutes(port::SafeFileWriter* f, const TripPolygons& polygons, const std::vector<Layer>& recordings)
{
    // The trip with the most departed entries sets the heading's width; rows of shorter trips
    // simply end earlier.
    size_t columns = 0;
    for (const TripRecord& r : trips)
        columns = std::max(columns, departedEntries(r));
    writeLine(f, "tripID,origin");
    for (size_t v = 1; v <= columns; ++v) {
        const int n = static_cast<int>(v);
        writeLine(f, port::cformat(",location %d,arrival time %d,departure time %d", n, n, n));
    }
    writeLine(f, "\n");
    for (size_t t = 0; t < trips.size(); ++t) {
        const TripRecord& r = trips[t];
        writeLine(f, csvNameField(recordings[t].fileName) + "," + nameOf(polygons.intercepts, r.origin));
        for (const ItineraryEntry& e : r.entries) {
            // Must be the same test as in departedEntries, or a row could outgrow the heading.
            if (e.departure == -1)
                continue;
            writeLine(f, "," + nameOf(polygons.locations, e.polygon) + "," + clockText(e.arrival));
            writeLine(f, "," + clockText(e.departure));
        }
        writeLine(f, "\n");
    }
}

} // namespace

void writeLine(port::SafeFileWriter* file, const std::string& text)
{
    if (file)
        file->write(text);
}

// 1609.344 metres give "1.000" in statute units and 1852 give "1.00" in nautical ones; any other
// setting means kilometres.
std::string distanceText(double metres)
{
    switch (displaySettings.unitSystem.load()) {
    case UnitsStatute: return port::cformat("%.3f", metres * kMilesPerMetre);
    case UnitsNautical: return port::cformat("%.2f", metres * kMilesPerMetre * kNauticalPerMile);
    default: return port::cformat("%.2f", metres / 1000);
    }
}

void writeTripTables(const TripOutputs& out, const TripPolygons& polygons, const std::vector<Layer>& recordings)
{
    // Polygons past the cap get no statout columns, since visits to them are not recorded.
    const size_t count = std::min(polygons.locations.tracks.size(), kMostLocationPolygons);
    writeStatoutHeader(out.statout, polygons.locations, count);
    for (size_t t = 0; t < trips.size(); ++t)
        writeStatoutRow(out.statout, trips[t], recordings[t].fileName, polygons, count);
    writeTripRoutes(out.triproutes, polygons, recordings);
}

} // namespace terrakit
