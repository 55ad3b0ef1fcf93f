/*
 * Builds the filter texts of the save dialogs from one constant table and finds which Save As
 * entry a loaded file proposes. A compile-time check ties the rows to the capabilities the file
 * engine declares. The filter text and the proposed entry number both come from walking the table
 * in the same order, so the number matches the entry's position in the Save As list. Nothing here
 * changes at run time.
 */
#include "app/files/save_formats.h"

#include <string_view>

#include "platform/port/file_formats.h"

#include "app/files/filter_text.h"

namespace mapwright {
namespace {

constexpr unsigned kEveryDialog = kSaveAsDialog | kSegmentDialog | kMergeDialog | kWaypointFileDialog;
constexpr unsigned kWholeFileDialogs = kSaveAsDialog | kMergeDialog;

struct SaveFormat {
    const char* caption;
    const char* pattern;
    // Null for a format that is written but never proposed, as SVG is; its row still takes a place
    // in the dialogs' numbering.
    const char* ownExtension; // a loaded file with this extension proposes this entry
    unsigned dialogs;
};

// Each dialog lists its formats in this order.
constexpr SaveFormat kSaveFormats[] = {
    {"GPS eXchange Format (*.gpx)", "*.gpx", ".gpx", kEveryDialog},
    {"Google Earth (*.kml)", "*.kml", ".kml", kEveryDialog},
    {"ESRI Shapefile (*.shp)", "*.shp", ".shp", kWholeFileDialogs | kWaypointFileDialog},
    {"Garmin Course file (*.crs)", "*.crs", ".crs", kEveryDialog},
    {"Garmin Training Center History (*.tcx)", "*.tcx", ".tcx", kEveryDialog},
    {"Comma Separated (Excel) (*.csv)", "*.csv", ".csv", kWholeFileDialogs},
    {"eXplorist Tracks (*.log)", "*.log", ".log", kEveryDialog},
    {"eXplorist Waypoints (*.upt)", "*.upt", ".upt", kEveryDialog},
    {"UTM Text file (*.txt)", "*.txt", ".txt", kEveryDialog},
    {"MapTech TrackFile (*.txf)", "*.txf", ".txf", kEveryDialog},
    {"MapTech Waypoint File (*.mxf)", "*.mxf", ".mxf", kEveryDialog},
    {"SVG XML file (*.svg)", "*.svg", nullptr, kWholeFileDialogs},
    {"Pathmark SPOT (*.spot)", "*.spot", ".spot", kSaveAsDialog},
};

// Each entry's pattern ("*.gpx") names a format the engine writes (platform/port/file_formats.h).
constexpr bool everyEntryIsAFormatTheEngineWrites()
{
    for (const SaveFormat& format : kSaveFormats) {
        // Dropping the leading asterisk turns "*.gpx" into ".gpx", so a pattern must be one
        // asterisk and one extension; a list such as "*.a;*.b" would not be looked up properly.
        const unsigned can = port::CapabilitiesOfExtension(std::string_view(format.pattern).substr(1));
        // Either capability is enough: a format may be saved as the file's own or only exported.
        if ((can & (port::kSavesAsOwnFile | port::kSavesAsExport)) == 0)
            return false;
    }
    return true;
}
static_assert(everyEntryIsAFormatTheEngineWrites(), "a save dialog offers a format the engine does not write");

} // namespace

std::string SaveFilterOf(SaveDialogs dialog)
{
    std::string filter;
    for (const SaveFormat& format : kSaveFormats)
        if ((format.dialogs & dialog) != 0)
            AddFilterEntry(filter, format.caption, format.pattern);
    return filter;
}

// The outer loop runs over the extensions, so the caller's order decides, not the table's. The
// rows' dialog bits are not consulted. An extension without a row adds nothing.
std::string SaveFilterOf(std::initializer_list<std::string_view> extensions)
{
    std::string filter;
    for (std::string_view extension : extensions)
        for (const SaveFormat& format : kSaveFormats)
            if (std::string_view(format.pattern).substr(1) == extension)
                AddFilterEntry(filter, format.caption, format.pattern);
    return filter;
}

std::optional<int> SaveAsEntryOfExtension(const std::string& extension)
{
    int entry = 0;
    for (const SaveFormat& format : kSaveFormats) {
        if ((format.dialogs & kSaveAsDialog) == 0)
            continue;
        // Counted before the comparison, which makes the result 1-based: ".gpx" gives 1 and ".csv"
        // gives 6. A row without an own extension is counted too, so ".spot" after SVG gives 13.
        // The comparison is case-sensitive.
        ++entry;
        if (format.ownExtension && extension == format.ownExtension)
            return entry;
    }
    return std::nullopt;
}

} // namespace mapwright
