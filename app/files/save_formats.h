#pragma once
// The file types the save dialogs offer, one row per format: its caption and pattern, the loaded
// file's extension that proposes it, and the dialogs that offer it. Adding a format the engine
// writes is a row here; each dialog's list is built from the rows in their order.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace mapwright {

// The save dialogs that offer a format.
enum SaveDialogs : unsigned {
    kSaveAsDialog = 1u << 0,       // File > Save As of a loaded file
    kSegmentDialog = 1u << 1,      // the work track's segment saved under a new name
    kMergeDialog = 1u << 2,        // the merge of the selected files
    kWaypointFileDialog = 1u << 3, // the new file the waypoint dialog puts a waypoint in
};

// The filter text of a dialog: "caption|pattern" for each format it offers.
std::string SaveFilterOf(SaveDialogs dialog);
// The filter text of a dialog that offers the formats of these extensions (".gpx"), in this order.
std::string SaveFilterOf(std::initializer_list<std::string_view> extensions);
// The 1-based entry of Save As that a loaded file with this extension (".gpx") proposes.
std::optional<int> SaveAsEntryOfExtension(const std::string& extension);

} // namespace mapwright
