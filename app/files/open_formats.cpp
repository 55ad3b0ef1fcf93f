#include "app/files/open_formats.h"

#include <string_view>

#include "platform/port/file_formats.h"

#include "app/files/filter_text.h"

namespace mapwright {
namespace {

constexpr unsigned kOpenAndNew = kOpenDialog | kNewDialog;

struct OpenFormat {
    const char* extension;
    // Shown by the dialogs with captions; none for a row only the file browser's pattern takes.
    const char* caption;
    unsigned dialogs;
};

// Each dialog lists its formats in this order. A format may have a row per caption (the plain
// text files, read as NMEA or as UTM text); its pattern stands once in a pattern list.
constexpr OpenFormat kOpenFormats[] = {
    {".gpx", "GPS eXchange Format (*.gpx)", kOpenAndNew | kFileBrowser | kOverlayDialog},
    {".kml", "Google Earth (*.kml)", kOpenAndNew | kFileBrowser | kOverlayDialog},
    {".kmz", "Google Earth (*.kmz)", kOpenDialog | kFileBrowser},
    {".fit", "Garmin FIT file (*.fit)", kOpenDialog | kFileBrowser},
    {".crs", "Garmin Course file (*.crs)", kOpenAndNew | kFileBrowser},
    {".tcx", "Garmin Training Center History (*.tcx)", kOpenAndNew | kFileBrowser},
    {".mwv", "Mapwright View File (*.mwv)", kOpenDialog},
    {".log", "Explorist Track File (*.log)", kOpenAndNew | kOverlayDialog},
    {".upt", "Explorist Waypoint File (*.upt)", kOpenAndNew | kFileBrowser | kOverlayDialog},
    {".shp", "ESRI Shapefile (*.shp)", kOpenAndNew | kFileBrowser},
    {".txt", "NMEA (Timex) file (*.txt)", kOpenDialog | kFileBrowser | kOverlayDialog},
    {".txt", "UTM Text file (*.txt)", kOpenDialog | kOverlayDialog},
    {".txf", "MapTech TrackFile (*.txf)", kOpenAndNew | kFileBrowser | kOverlayDialog},
    {".mxf", "MapTech WaypointFile (*.mxf)", kOpenAndNew | kFileBrowser | kOverlayDialog},
    {".tgf", nullptr, kFileBrowser},
    // The SPOT feed is offered by no dialog: it opens from the command line or a drop.
    {".spot", nullptr, 0},
};

constexpr unsigned kCaptionedDialogs = kOpenDialog | kNewDialog | kOverlayDialog;

constexpr bool hasOpenRow(std::string_view extension)
{
    for (const OpenFormat& format : kOpenFormats)
        if (extension == format.extension)
            return true;
    return false;
}

// Every row is of a format that opens, with a caption where a dialog shows one; every format that
// opens has a row, which says where it is offered (perhaps nowhere).
constexpr bool openRowsMatchTheFormats()
{
    for (const OpenFormat& format : kOpenFormats) {
        if ((port::CapabilitiesOfExtension(format.extension) & port::kOpens) == 0)
            return false;
        if ((format.dialogs & kCaptionedDialogs) != 0 && format.caption == nullptr)
            return false;
    }
    for (const port::FileFormatRow& row : port::kFileFormats)
        if (row.can(port::kOpens) && !hasOpenRow(row.extension))
            return false;
    return true;
}
static_assert(openRowsMatchTheFormats(), "a format that opens has no open row, or a row is of no format that opens");

} // namespace

std::string OpenFilterOf(OpenDialogs dialog)
{
    std::string filter;
    for (const OpenFormat& format : kOpenFormats)
        if ((format.dialogs & dialog) != 0)
            AddFilterEntry(filter, format.caption, std::string("*") + format.extension);
    return filter;
}

std::string OpenPatternOf(OpenDialogs dialog)
{
    std::string patterns;
    for (const OpenFormat& format : kOpenFormats) {
        const std::string pattern = std::string("*") + format.extension;
        if ((format.dialogs & dialog) == 0 || (";" + patterns + ";").find(";" + pattern + ";") != std::string::npos)
            continue;
        if (!patterns.empty())
            patterns += ";";
        patterns += pattern;
    }
    return patterns;
}

} // namespace mapwright
