#pragma once
// The file types the open dialogs and the file browser offer, one row per caption of a format that
// opens (platform/port/file_formats.h): its extension, its caption and the dialogs that offer it.
// A format that opens is a row here or does not compile; each dialog's list is built from the rows
// in their order.
#include <string>

namespace mapwright {

// The places that offer a format to open.
enum OpenDialogs : unsigned {
    kOpenDialog = 1u << 0,    // File > Open
    kNewDialog = 1u << 1,     // File > New, an empty file of the format then opened
    kFileBrowser = 1u << 2,   // the lower pane's file browser, by its pattern
    kOverlayDialog = 1u << 3, // the GIS layers' own file and the batch analyses' track files
};

// The filter text of a dialog: "caption|pattern" for each row it offers.
std::string OpenFilterOf(OpenDialogs dialog);
// The pattern list of a dialog: "*.gpx;*.kml", each extension once.
std::string OpenPatternOf(OpenDialogs dialog);

} // namespace mapwright
