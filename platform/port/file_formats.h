#pragma once
// The track and waypoint file formats by extension, each with what it can do, as a driver states
// its capabilities: a file of it opens; a layer saved in it becomes that file; or it is written as
// an export, which leaves the layer its own file. Beside that, what a file of the format keeps of
// a layer: a save to a format that keeps less than the layer holds names what goes and asks
// first. The engine opens and saves by these rows (its format registry ties each extension to its
// reader and writer), and the program judges a save target by them, so the two never differ on
// which file a layer is after a save. A new format is a row here beside its registration in the
// engine.
#include <cstddef>
#include <iterator>
#include <string_view>

namespace port {

enum FormatCapability : unsigned {
    kOpens = 1u << 0,
    kSavesAsOwnFile = 1u << 1,
    kSavesAsExport = 1u << 2,
};

// What a file of a format keeps of a layer. The sensor values are those of track points: a format
// that keeps no tracks keeps none of them.
enum HeldData : unsigned {
    kHoldsTracks = 1u << 0,
    kHoldsWaypoints = 1u << 1,
    kHoldsHeartRate = 1u << 2,
    kHoldsCadence = 1u << 3,
    kHoldsPower = 1u << 4,
    kHoldsTemperature = 1u << 5,
    // The waypoints of a layer that has any, else its tracks: never both.
    kHoldsWaypointsOrTracks = 1u << 6,
};
inline constexpr unsigned kHoldsEverything =
    kHoldsTracks | kHoldsWaypoints | kHoldsHeartRate | kHoldsCadence | kHoldsPower | kHoldsTemperature;

struct FileFormatRow {
    const char* extension;
    unsigned capabilities;
    // What a file saved as the format keeps (HeldData); nothing for a format never saved as a
    // layer's own file.
    unsigned holds = 0;
    constexpr bool can(FormatCapability capability) const { return (capabilities & capability) != 0; }
    constexpr bool keeps(HeldData data) const { return (holds & data) != 0; }
};

// clang-format off
inline constexpr FileFormatRow kFileFormats[] = {
    // The view-parameter file: applied to the view, not loaded.
    {.extension = ".mwv", .capabilities = kOpens},
    {.extension = ".gpx", .capabilities = kOpens | kSavesAsOwnFile,
        .holds = kHoldsTracks | kHoldsWaypoints | kHoldsHeartRate | kHoldsCadence | kHoldsTemperature},
    {.extension = ".spot", .capabilities = kOpens | kSavesAsOwnFile,
        .holds = kHoldsTracks | kHoldsWaypoints | kHoldsWaypointsOrTracks},
    {.extension = ".fit", .capabilities = kOpens},
    // Writes trail networks only: a layer without one is refused, and the user told why. The
    // network keeps whole points.
    {.extension = ".tgf", .capabilities = kOpens | kSavesAsOwnFile, .holds = kHoldsEverything},
    // An archive whose document the KML reader reads.
    {.extension = ".kmz", .capabilities = kOpens},
    {.extension = ".kml", .capabilities = kOpens | kSavesAsOwnFile, .holds = kHoldsTracks | kHoldsWaypoints},
    {.extension = ".crs", .capabilities = kOpens | kSavesAsOwnFile,
        .holds = kHoldsTracks | kHoldsHeartRate | kHoldsCadence | kHoldsPower},
    {.extension = ".tcx", .capabilities = kOpens | kSavesAsOwnFile,
        .holds = kHoldsTracks | kHoldsHeartRate | kHoldsCadence | kHoldsPower},
    // Saved under its own name, a shapefile set is written again; under another it is an export.
    {.extension = ".shp", .capabilities = kOpens | kSavesAsExport, .holds = kHoldsTracks | kHoldsWaypoints},
    {.extension = ".txf", .capabilities = kOpens | kSavesAsOwnFile, .holds = kHoldsTracks},
    {.extension = ".mxf", .capabilities = kOpens | kSavesAsOwnFile, .holds = kHoldsWaypoints},
    {.extension = ".txt", .capabilities = kOpens | kSavesAsOwnFile, .holds = kHoldsTracks},
    {.extension = ".log", .capabilities = kOpens | kSavesAsOwnFile, .holds = kHoldsTracks},
    {.extension = ".upt", .capabilities = kOpens | kSavesAsOwnFile, .holds = kHoldsWaypoints},
    {.extension = ".svg", .capabilities = kSavesAsExport},
    {.extension = ".csv", .capabilities = kSavesAsExport},
    // The marker script.
    {.extension = ".js", .capabilities = kSavesAsExport},
};
// clang-format on

// No extension ends another, so a path is of one format whatever the order of the rows.
constexpr bool NoExtensionEndsAnother()
{
    for (size_t a = 0; a < std::size(kFileFormats); ++a)
        for (size_t b = 0; b < std::size(kFileFormats); ++b)
            if (a != b && std::string_view(kFileFormats[a].extension).ends_with(kFileFormats[b].extension))
                return false;
    return true;
}
static_assert(NoExtensionEndsAnother(), "a file format's extension ends another's");

// A format a layer is saved as states what its file keeps, so that a save never drops data unasked.
constexpr bool EveryOwnFileFormatStatesWhatItKeeps()
{
    for (const FileFormatRow& row : kFileFormats)
        if (row.can(kSavesAsOwnFile) && row.holds == 0)
            return false;
    return true;
}
static_assert(EveryOwnFileFormatStatesWhatItKeeps(), "a format saved as a layer's file states nothing it keeps");

// A layer saved as its own file is that file from then on: the next run opens it, and Reload reads
// it. A format that does not open is written as an export, which leaves the layer its own file.
constexpr bool EveryOwnFileFormatOpens()
{
    for (const FileFormatRow& row : kFileFormats)
        if (row.can(kSavesAsOwnFile) && !row.can(kOpens))
            return false;
    return true;
}
static_assert(EveryOwnFileFormatOpens(), "a format saved as a layer's file does not open");

// The row of the extension that ends the path (letter case ignored); none when no row's does.
const FileFormatRow* FileFormatOf(std::string_view path);

// The SPOT board feed: a name ending in spot-board or spot-board.gpx, written by the SPOT writer.
bool isSpotBoardTarget(std::string_view path);
// Save targets written as an export that never become the loaded file's path: the formats a save
// writes as an export (kSavesAsExport), and the SPOT board feed. The engine's save and the program's windows judge a target
// by this alike.
bool isExportOnlyTarget(std::string_view path);

// What the format of an extension (".gpx", as written in the rows) can do; nothing for an
// extension no row has.
constexpr unsigned CapabilitiesOfExtension(std::string_view extension)
{
    for (const FileFormatRow& row : kFileFormats)
        if (extension == row.extension)
            return row.capabilities;
    return 0;
}

// What a file of an extension's format keeps (HeldData); nothing for an extension no row has.
constexpr unsigned HoldsOfExtension(std::string_view extension)
{
    for (const FileFormatRow& row : kFileFormats)
        if (extension == row.extension)
            return row.holds;
    return 0;
}

} // namespace port
