#pragma once
// The numbered keys and lists of the settings file: the loaded-file list's columns
// ([ListViewNew]), the files open at exit ([Active Tracks]), the calibrated user maps ([User
// Maps]), the custom WMS servers ([CustomWMS]) and the 26 colours ([Colors]).
// An open-ended list ends at its first absent key; the writer deletes the key after its last
// entry, so a longer list left by an earlier save ends at the same place.
#include <string>
#include <vector>

namespace mapwright {

class CSetting;

// What the loaded-file list shows when the settings are written: its rows' keys in list order
// and the width of each header in list order (twips). Without it the files are written in table
// order with the widths kept in ListColumns.
struct ShownFileList {
    std::vector<std::string> rowKeys;
    std::vector<float> headerWidths;
};

// Reads [ListViewNew] into ListColumns and [CustomWMS] into WmsServers and WmsServerCount.
void GetSettingsLists(const CSetting& store);
// The writers, one section each, so the settings file keeps its order of sections.
void SaveListColumns(CSetting& store, const ShownFileList* shown = nullptr);
void SaveActiveTracks(CSetting& store, const ShownFileList* shown = nullptr);
void SaveUserMaps(CSetting& store);
void SaveCustomWms(CSetting& store);

// The files of [Active Tracks] in order with their shown flag, up to the first absent key.
struct SavedTrack {
    std::string path;
    bool enabled = true;
};
std::vector<SavedTrack> ReadActiveTracks(const CSetting& store);
// The user maps of [User Maps] into UserMaps and UserMapCount.
void ReadUserMaps(const CSetting& store);

void ReadColors(const CSetting& store);
void WriteColors(CSetting& store);

} // namespace mapwright
